// The printf subset the engine's one-value formatters accept: literal text
// around exactly one conversion, "%%" for a literal percent. Each formatter
// decides which flags, length modifiers and types it takes; the syntax is
// read here once.
#pragma once

#include <optional>
#include <string>

namespace qv::core {

// One conversion: % [flags - + space 0 #] [width] [.precision] [h l L] type.
struct PrintfConversion {
    bool leftAlign = false; // -
    bool plus = false;      // +
    bool space = false;     // ' '
    bool zeroPad = false;   // 0
    bool alternate = false; // #
    int width = 0;
    int precision = -1; // -1: none given; "." alone gives 0
    char length = 0;    // 'h', 'l', 'L' or 0
    char type = 0;      // the conversion character, not yet checked
};

// Widths and precisions beyond this are refused rather than honoured: the
// result is cut to the capacity anyway, and a huge width is no real format.
inline constexpr int kMaxPrintfWidth = 4096;

// Reads the conversion that follows a '%' (not "%%") at p; on success p is
// left after its type character. False for a width or precision above
// kMaxPrintfWidth, a '*' width or a format that ends before the type.
bool parsePrintfConversion(const char*& p, PrintfConversion& conversion);

// Formats `format` with exactly one conversion: `render` gives the text of the
// conversion (nullopt refuses it). Nullopt for a null format, no conversion,
// a second conversion or one that does not parse or is refused.
template <class Render>
std::optional<std::string> formatOneConversion(const char* format, Render&& render)
{
    if (!format)
        return std::nullopt;
    std::string out;
    bool converted = false;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        PrintfConversion conversion;
        if (converted || !parsePrintfConversion(p, conversion))
            return std::nullopt;
        std::optional<std::string> text = render(conversion);
        if (!text)
            return std::nullopt;
        out += *text;
        converted = true;
    }
    if (!converted)
        return std::nullopt;
    return out;
}

} // namespace qv::core
