#pragma once
// GUIDs as the system writes them: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
// One type for every identifier of that form: transfer jobs, classes,
// interfaces and type libraries (platform/com names it GUID, CLSID and IID).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Guid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    constexpr bool IsNull() const { return *this == Guid{}; }
    friend constexpr bool operator==(const Guid&, const Guid&) = default;
};

namespace detail {

constexpr std::optional<std::uint64_t> HexField(std::string_view Text)
{
    std::uint64_t Value = 0;
    for (const char C : Text) {
        int Digit = 0;
        if (C >= '0' && C <= '9')
            Digit = C - '0';
        else if (C >= 'a' && C <= 'f')
            Digit = C - 'a' + 10;
        else if (C >= 'A' && C <= 'F')
            Digit = C - 'A' + 10;
        else
            return std::nullopt;
        Value = Value << 4 | static_cast<std::uint64_t>(Digit);
    }
    return Value;
}

} // namespace detail

// The GUID of a text in braces with its hexadecimal digits in any letter case
// (CLSIDFromString); empty for any other text. Usable when compiling, for constants.
constexpr std::optional<Guid> ParseGuid(std::string_view Text)
{
    if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}' || Text[9] != '-' || Text[14] != '-' ||
        Text[19] != '-' || Text[24] != '-')
        return std::nullopt;
    const auto D1 = detail::HexField(Text.substr(1, 8));
    const auto D2 = detail::HexField(Text.substr(10, 4));
    const auto D3 = detail::HexField(Text.substr(15, 4));
    const auto D4a = detail::HexField(Text.substr(20, 4));
    const auto D4b = detail::HexField(Text.substr(25, 12));
    if (!D1 || !D2 || !D3 || !D4a || !D4b)
        return std::nullopt;
    Guid Id;
    Id.Data1 = static_cast<std::uint32_t>(*D1);
    Id.Data2 = static_cast<std::uint16_t>(*D2);
    Id.Data3 = static_cast<std::uint16_t>(*D3);
    Id.Data4[0] = static_cast<std::uint8_t>(*D4a >> 8);
    Id.Data4[1] = static_cast<std::uint8_t>(*D4a);
    for (int I = 0; I < 6; ++I)
        Id.Data4[2 + I] = static_cast<std::uint8_t>(*D4b >> (8 * (5 - I)));
    return Id;
}

// "{...}" with upper-case digits (StringFromGUID2).
std::string FormatGuid(const Guid& Value);

} // namespace platform
