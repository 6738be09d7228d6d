#include "platform/guid.h"

#include <cstdio>

namespace platform {

namespace {

int HexDigit(char C)
{
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

} // namespace

std::optional<Guid> ParseGuid(std::string_view Text)
{
    // {8-4-4-4-12}
    if (Text.size() != 38 || Text.front() != '{' || Text.back() != '}')
        return std::nullopt;
    std::array<std::uint8_t, 16> Bytes{};
    std::size_t Count = 0;
    for (std::size_t At = 1; At < 37; ++At) {
        if (At == 9 || At == 14 || At == 19 || At == 24) {
            if (Text[At] != '-')
                return std::nullopt;
            continue;
        }
        const int High = HexDigit(Text[At]);
        const int Low = HexDigit(Text[At + 1]);
        if (High < 0 || Low < 0)
            return std::nullopt;
        Bytes[Count++] = static_cast<std::uint8_t>(High * 16 + Low);
        ++At;
    }
    Guid Value;
    Value.Data1 =
        (std::uint32_t(Bytes[0]) << 24) | (std::uint32_t(Bytes[1]) << 16) | (std::uint32_t(Bytes[2]) << 8) | Bytes[3];
    Value.Data2 = static_cast<std::uint16_t>((Bytes[4] << 8) | Bytes[5]);
    Value.Data3 = static_cast<std::uint16_t>((Bytes[6] << 8) | Bytes[7]);
    for (std::size_t I = 0; I < 8; ++I)
        Value.Data4[I] = Bytes[8 + I];
    return Value;
}

std::string FormatGuid(const Guid& Value)
{
    char Text[39];
    std::snprintf(Text, sizeof Text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Value.Data1, Value.Data2,
                  Value.Data3, Value.Data4[0], Value.Data4[1], Value.Data4[2], Value.Data4[3], Value.Data4[4],
                  Value.Data4[5], Value.Data4[6], Value.Data4[7]);
    return Text;
}

} // namespace platform
