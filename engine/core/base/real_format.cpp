/*
 * Writes doubles as text on top of std::to_chars, which ignores the locale. In PdfFormatReal,
 * convert makes the digits and the callback adds sign and padding. numberText uses it for
 * content-stream numbers, and PdfFormatNumber fits that text into a buffer. The two buffer
 * functions differ when space is short: PdfFormatReal gives up, while PdfFormatNumber first tries
 * dropping fraction digits.
 */
#include "core/base/real_format.h"

#include "core/base/printf_conversion.h"
#include "toolkit/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

namespace qv::core {
namespace {

// The digits of one conversion, without sign handling of flags and padding.
bool convert(double value, const PrintfConversion& conv, int precision, std::string& digits)
{
    if (!std::isfinite(value)) {
        const bool upper = conv.type == 'F' || conv.type == 'E' || conv.type == 'G';
        digits = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        if (std::signbit(value))
            digits.insert(digits.begin(), '-');
        return true;
    }
    // Leaves space for the longest accepted precision plus the integer part, which for the largest
    // double has 309 digits, and for sign and point.
    char buf[kMaxPrintfWidth + 400];
    std::to_chars_result r{};
    switch (conv.type) {
    case 'f':
    case 'F': r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, precision); break;
    case 'e':
    case 'E': r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision); break;
    default:
        // The general form counts significant digits, and as in printf a precision of 0 means 1.
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision == 0 ? 1 : precision);
        break;
    }
    if (r.ec != std::errc())
        return false;
    digits.assign(buf, r.ptr);
    if (conv.alternate && digits.find('.') == std::string::npos && (conv.type == 'f' || conv.type == 'F'))
        digits += '.';
    // to_chars writes the exponent letter in lower case only.
    if (conv.type == 'E' || conv.type == 'G')
        for (char& ch : digits)
            if (ch == 'e')
                ch = 'E';
    return true;
}

} // namespace

int32_t PdfFormatReal(char* buffer, int32_t size, const char* format, double value)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    const std::optional<std::string> out =
        formatOneConversion(format, [&](const PrintfConversion& conv) -> std::optional<std::string> {
            if (conv.length == 'h' || !std::strchr("fFeEgG", conv.type))
                return std::nullopt;
            std::string digits;
            if (!convert(value, conv, conv.precision < 0 ? 6 : conv.precision, digits))
                return std::nullopt;
            std::string sign;
            // The minus is taken off so that zero padding can go between sign and digits:
            // "%+08.2f" of 3.14159 gives "+0003.14".
            if (!digits.empty() && digits[0] == '-') {
                sign = "-";
                digits.erase(0, 1);
            } else if (conv.plus) {
                sign = "+";
            } else if (conv.space) {
                sign = " ";
            }
            const size_t length = sign.size() + digits.size();
            const size_t pad = conv.width > 0 && static_cast<size_t>(conv.width) > length ? conv.width - length : 0;
            if (conv.leftAlign)
                return sign + digits + std::string(pad, ' ');
            // Infinity and not-a-number are padded with spaces even under the 0 flag.
            if (conv.zeroPad && std::isfinite(value))
                return sign + std::string(pad, '0') + digits;
            return std::string(pad, ' ') + sign + digits;
        });
    if (!out || out->size() + 1 > static_cast<size_t>(size))
        return 0;
    std::memcpy(buffer, out->data(), out->size());
    buffer[out->size()] = '\0';
    return static_cast<int32_t>(out->size());
}

std::string numberText(double value)
{
    // A content stream reads neither "nan" nor numbers beyond the PDF real
    // range: those are written as 0 and as the largest real.
    constexpr double kLargestReal = 3.403e38;
    if (!std::isfinite(value))
        value = 0;
    // The clamp also bounds the length: sign, 39 integer digits, point and 16 decimals make 57
    // characters, which fit the buffer below.
    value = std::clamp(value, -kLargestReal, kLargestReal);
    char buffer[80] = {};
    PdfFormatReal(buffer, sizeof buffer, "%.16f", value);
    std::string text(qv::toolkit::withoutTrailingZeros(buffer));
    // A tiny negative such as -1e-20 rounds to zero but keeps its minus.
    if (text == "-0")
        text = "0";
    return text + ' ';
}

int32_t PdfFormatNumber(char* buffer, int32_t size, double value, bool trailingSpace)
{
    if (!buffer || size <= 0)
        return 0;
    // Clearing everything supplies the terminator for the final copy and leaves an empty text on
    // the early returns.
    std::memset(buffer, 0, static_cast<size_t>(size));
    std::string text = numberText(value);
    if (!trailingSpace)
        text.pop_back();
    const size_t room = static_cast<size_t>(size) - 1;
    if (text.size() > room) {
        // Only fraction digits may go: cutting the integer part would write
        // another number.
        const size_t point = text.find('.');
        if (room <= (trailingSpace ? 1u : 0u))
            return 0;
        const size_t kept = room - (trailingSpace ? 1 : 0);
        // A point exactly at the cut is fine, since the integer part is then whole. Without
        // trailing space, 123.456 gives "123.4" for size 6 and "123" for size 4, but is refused
        // for size 3.
        if (point == std::string::npos || point > kept)
            return 0;
        // The cut truncates without rounding and takes the old space along. Trimming again turns a
        // remaining "10.0" into "10" before the space is put back.
        text.erase(kept);
        text = std::string(qv::toolkit::withoutTrailingZeros(text));
        if (trailingSpace)
            text += ' ';
    }
    std::memcpy(buffer, text.data(), text.size());
    return static_cast<int32_t>(text.size());
}

} // namespace qv::core
