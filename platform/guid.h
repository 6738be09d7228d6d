#pragma once
// GUIDs as the system writes them: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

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

    bool IsNull() const { return *this == Guid{}; }
    friend bool operator==(const Guid&, const Guid&) = default;
};

// The GUID of a text in braces with its hexadecimal digits in any letter case
// (CLSIDFromString); empty for any other text.
std::optional<Guid> ParseGuid(std::string_view Text);

// "{...}" with upper-case digits.
std::string FormatGuid(const Guid& Value);

} // namespace platform
