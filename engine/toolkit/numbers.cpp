/*
 * Formats and parses numbers with std::to_chars and std::from_chars. Formatting starts in
 * formatFixed, and formatNumber then shortens its result through withoutTrailingZeros. Parsing
 * starts in parseLeadingNumber, which reports how many characters it used; parseNumber accepts the
 * text only if nothing but white space follows.
 */
#include "toolkit/numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qv::toolkit {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    if (decimals < 0)
        decimals = 0;
    // The largest double has 309 integer digits; with sign and point that leaves room for 89
    // decimals. A result that does not fit comes back as "0".
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "0";
    return std::string(buf, end);
}

std::string formatNumber(double value, int maxDecimals)
{
    // The view points into formatFixed's temporary, so it must be copied within this statement.
    // -0.0000001 with 6 decimals goes "-0.000000", "-0", then "0".
    std::string s(withoutTrailingZeros(formatFixed(value, maxDecimals)));
    if (s == "-0" || s.empty())
        return "0";
    return s;
}

std::string formatInteger(long long value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot fail.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    (void)ec;
    return std::string(buf, end);
}

std::string_view withoutTrailingZeros(std::string_view text)
{
    const std::size_t point = text.rfind('.');
    if (point == std::string_view::npos)
        return text;
    std::size_t end = text.size();
    while (end > point + 1 && text[end - 1] == '0')
        --end;
    if (end == point + 1)
        end = point;
    return text.substr(0, end);
}

double parseLeadingNumber(std::string_view text, std::size_t* used)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // from_chars takes no sign of its own and no "inf"/"nan" that strtod would;
    // the engine reads only finite numbers, so a plain decimal is required.
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) {
        if (used)
            *used = 0;
        return 0.0;
    }
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars leaves value untouched here, but end is already past the number, so the used
    // count stays right. "1e-400" gives 0, "1e400" HUGE_VAL.
    if (ec == std::errc::result_out_of_range) {
        // strtod's answers: a negative exponent underflows to 0, anything else overflows.
        std::string_view digits(first, static_cast<std::size_t>(end - first));
        auto e = digits.find_first_of("eE");
        bool underflow = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = underflow ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        // A lone "." passes the digit test above but fails here.
        if (used)
            *used = 0;
        return 0.0;
    }
    if (used)
        *used = static_cast<std::size_t>(end - text.data());
    return negative ? -value : value;
}

std::optional<double> parseNumber(std::string_view text)
{
    std::size_t used = 0;
    double v = parseLeadingNumber(text, &used);
    // The count decides, not the value: "0" is a valid number too.
    if (used == 0)
        return std::nullopt;
    while (used < text.size() && isSpace(text[used]))
        ++used;
    if (used != text.size())
        return std::nullopt;
    return v;
}

} // namespace qv::toolkit
