// Globally unique identifiers (GUID, CLSID, IID) and their registry text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::com {

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::array<std::uint8_t, 8> Data4{};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using CLSID = GUID;
using IID = GUID;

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

// Accepts the braced form in either letter case; nothing for anything else.
constexpr std::optional<GUID> GuidFromString(std::string_view Text)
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
    GUID Id;
    Id.Data1 = static_cast<std::uint32_t>(*D1);
    Id.Data2 = static_cast<std::uint16_t>(*D2);
    Id.Data3 = static_cast<std::uint16_t>(*D3);
    Id.Data4[0] = static_cast<std::uint8_t>(*D4a >> 8);
    Id.Data4[1] = static_cast<std::uint8_t>(*D4a);
    for (int I = 0; I < 6; ++I)
        Id.Data4[2 + I] = static_cast<std::uint8_t>(*D4b >> (8 * (5 - I)));
    return Id;
}

// A GUID written as its registry text (checked when compiled, for constants).
constexpr GUID MakeGuid(std::string_view Text)
{
    const auto Id = GuidFromString(Text);
    if (!Id)
        throw std::invalid_argument("malformed GUID text");
    return *Id;
}

// The text with braces and upper-case digits, as StringFromGUID2 writes it.
std::string GuidToString(const GUID& Id);

inline constexpr IID IID_NULL{};
inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_IConnectionPointContainer = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
inline constexpr IID IID_IConnectionPoint = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");

} // namespace platform::com
