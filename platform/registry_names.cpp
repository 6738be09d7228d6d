#include "platform/registry_names.h"

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace platform {

std::vector<std::string> SplitKeyPath(std::string_view Path)
{
    std::vector<std::string> Names;
    std::size_t Start = 0;
    while (Start <= Path.size()) {
        std::size_t End = Path.find('\\', Start);
        if (End == std::string_view::npos)
            End = Path.size();
        if (End > Start)
            Names.emplace_back(Path.substr(Start, End - Start));
        Start = End + 1;
    }
    return Names;
}

namespace {

// The process may run in the "C" locale; upper-casing beyond ASCII needs a
// UTF-8 character classification of its own.
locale_t Utf8Locale()
{
    static const locale_t Locale = [] {
        locale_t L = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return L;
    }();
    return Locale;
}

// Decodes one UTF-8 sequence at Text[At]; answers its length, 0 when malformed.
std::size_t DecodeUtf8(std::string_view Text, std::size_t At, char32_t& Code)
{
    const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Text[I]); };
    unsigned char Lead = Byte(At);
    std::size_t Length;
    char32_t Min;
    if (Lead < 0x80) {
        Code = Lead;
        return 1;
    } else if ((Lead & 0xE0) == 0xC0) {
        Length = 2, Code = Lead & 0x1F, Min = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
        Length = 3, Code = Lead & 0x0F, Min = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
        Length = 4, Code = Lead & 0x07, Min = 0x10000;
    } else {
        return 0;
    }
    if (At + Length > Text.size())
        return 0;
    for (std::size_t I = 1; I < Length; ++I) {
        if ((Byte(At + I) & 0xC0) != 0x80)
            return 0;
        Code = (Code << 6) | (Byte(At + I) & 0x3F);
    }
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return Length;
}

void EncodeUtf8(char32_t Code, std::string& Out)
{
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

}  // namespace

std::string FoldName(std::string_view Name)
{
    std::string Folded;
    Folded.reserve(Name.size());
    locale_t Locale = Utf8Locale();
    std::size_t At = 0;
    while (At < Name.size()) {
        char32_t Code;
        std::size_t Length = DecodeUtf8(Name, At, Code);
        if (Length == 0) {
            Folded += Name[At++];
            continue;
        }
        if (Code < 0x80) {
            Folded += static_cast<char>(Code >= 'a' && Code <= 'z' ? Code - 'a' + 'A' : Code);
        } else {
            char32_t Upper = Locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(Code), Locale))
                                    : Code;
            EncodeUtf8(Upper, Folded);
        }
        At += Length;
    }
    return Folded;
}

}  // namespace platform
