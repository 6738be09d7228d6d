/*
 * Writes a double as text from a printf-like template, using std::to_chars so that the decimal
 * point does not depend on the locale. PdfFormatReal walks the template, reads flags, width and
 * precision into a Conversion, lets convert produce the bare digits, then adds sign and padding
 * itself. The result is built in a string and copied out only when it fits whole. numberText uses
 * this for numbers in content streams and falls back to another formatter when it fails.
 */
#include "core/real_format.h"

#include "toolkit/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace qv::core {
namespace {

// Limits width and precision alike and sizes the buffer in convert: the longest fixed result is a
// sign, 309 digits, a point and 4096 decimals, 4407 characters, below the 4496 there.
constexpr int kMaxWidth = 4096;

// Moves `p` past the digits. No digits is a success with 0, so "%.f" means precision 0, not the
// default 6. Checking the limit at each digit also keeps `out` from overflowing on long input.
bool readCount(const char*& p, int& out)
{
    out = 0;
    while (*p >= '0' && *p <= '9') {
        out = out * 10 + (*p - '0');
        if (out > kMaxWidth)
            return false;
        ++p;
    }
    return true;
}

struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    int precision = 6;
    char type = 0;
};

// The digits of one conversion, without sign handling of flags and padding.
bool convert(double value, const Conversion& conv, std::string& digits)
{
    // The sign bit is read directly because a NaN can carry one too; the caller takes the minus
    // off again like that of a number.
    if (!std::isfinite(value)) {
        const bool upper = conv.type == 'F' || conv.type == 'E' || conv.type == 'G';
        digits = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        if (std::signbit(value))
            digits.insert(digits.begin(), '-');
        return true;
    }
    char buf[kMaxWidth + 400];
    std::to_chars_result r{};
    switch (conv.type) {
    case 'f':
    case 'F':
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, conv.precision);
        break;
    case 'e':
    case 'E':
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, conv.precision);
        break;
    default:
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general,
                          conv.precision == 0 ? 1 : conv.precision);
        break;
    }
    if (r.ec != std::errc())
        return false;
    digits.assign(buf, r.ptr);
    // At precision 0 no point is written, so with '#' the value 3 becomes "3.".
    if (conv.alternate && digits.find('.') == std::string::npos && (conv.type == 'f' || conv.type == 'F'))
        digits += '.';
    if (conv.type == 'E' || conv.type == 'G')
        for (char& ch : digits)
            if (ch == 'e')
                ch = 'E';
    return true;
}

} // namespace

// Returns the length without the terminator, or 0 on failure. Exactly one conversion is required,
// since there is only one value to print.
int32_t PdfFormatReal(char* buffer, int32_t size, const char* format, double value)
{
    if (!buffer || size <= 0)
        return 0;
    // Done before the template is looked at, so each later failure leaves an empty string rather
    // than old contents.
    buffer[0] = '\0';
    if (!format)
        return 0;
    std::string out;
    bool converted = false;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        if (converted)
            return 0;
        Conversion conv;
        for (;; ++p) {
            if (*p == '-')
                conv.left = true;
            else if (*p == '+')
                conv.plus = true;
            else if (*p == ' ')
                conv.space = true;
            else if (*p == '0')
                conv.zero = true;
            else if (*p == '#')
                conv.alternate = true;
            else
                break;
        }
        if (!readCount(p, conv.width))
            return 0;
        if (*p == '.') {
            ++p;
            if (!readCount(p, conv.precision))
                return 0;
        }
        if (*p == 'l' || *p == 'L')
            ++p;
        // strchr also finds the terminating null, so a template ending inside a conversion needs
        // the second test; without it the loop would step past the end.
        if (!std::strchr("fFeEgG", *p) || *p == '\0')
            return 0;
        conv.type = *p;
        std::string digits;
        if (!convert(value, conv, digits))
            return 0;
        // The sign is split off so that zeros can go between it and the digits: "%08.2f" with
        // -3.14159 has length 5 and pad 3, giving "-0003.14".
        std::string sign;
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
        // Left alignment wins over zero padding, and infinities and NaNs are padded with blanks
        // even when '0' is given.
        if (conv.left)
            out += sign + digits + std::string(pad, ' ');
        else if (conv.zero && std::isfinite(value))
            out += sign + std::string(pad, '0') + digits;
        else
            out += std::string(pad, ' ') + sign + digits;
        converted = true;
    }
    // Text that does not fit with its terminator is refused, not cut, as a shortened number would
    // be a different number.
    if (!converted || out.size() + 1 > static_cast<size_t>(size))
        return 0;
    std::memcpy(buffer, out.data(), out.size());
    buffer[out.size()] = '\0';
    return static_cast<int32_t>(out.size());
}

std::string numberText(double value)
{
    char buffer[64] = {};
    std::string text;
    // At most 62 characters fit, 17 of them the point and decimals, which leaves 45 for sign and
    // whole digits: 1e44 still passes, 1e45 takes the other branch.
    if (std::isfinite(value) && PdfFormatReal(buffer, 63, "%.16f", value) > 0) {
        text = qv::toolkit::withoutTrailingZeros(buffer);
    } else {
        // Beyond what the template's buffer holds (or not a number at all):
        // still a number a content stream can read.
        text = qv::toolkit::formatNumber(value, 6);
    }
    // The blank keeps the number apart from whatever is appended next.
    return text + ' ';
}

} // namespace qv::core
