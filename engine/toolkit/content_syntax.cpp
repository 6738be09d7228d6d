#include "toolkit/content_syntax.h"

#include "toolkit/numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qv::toolkit::content {

void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value) || value == 0) {
        out.push_back('0');
        return;
    }
    // PDF readers keep reals as floats; beyond that range a value means nothing.
    constexpr double kLimit = static_cast<double>(3.0e38f);
    if (value > kLimit)
        value = kLimit;
    if (value < -kLimit)
        value = -kLimit;

    char buffer[80];
    char* end = buffer;
    float asFloat = static_cast<float>(value);
    if (static_cast<double>(asFloat) == value) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, asFloat, std::chars_format::fixed);
        end = result.ptr;
    } else {
        int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        int decimals = 11 - magnitude;
        if (decimals < 0)
            decimals = 0;
        if (decimals > 20)
            decimals = 20;
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        end = result.ptr;
        end = buffer + withoutTrailingZeros(std::string_view(buffer, static_cast<size_t>(end - buffer))).size();
    }
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    if (text == "-0" || text == "-0.0" || text.empty()) {
        out.push_back('0');
        return;
    }
    out.append(text);
    // An integer this large would overflow a PDF integer: keep it a real.
    if (std::fabs(value) >= 2147483647.0 && text.find('.') == std::string_view::npos)
        out.append(".0");
}

std::string number(double value)
{
    std::string s;
    appendNumber(s, value);
    return s;
}

void appendName(std::string& out, std::string_view name)
{
    static const char hex[] = "0123456789ABCDEF";
    out.push_back('/');
    for (unsigned char ch : name) {
        bool plain = ch > 32 && ch < 127 && ch != '#' && ch != '/' && ch != '(' && ch != ')' && ch != '<' &&
                     ch != '>' && ch != '[' && ch != ']' && ch != '{' && ch != '}' && ch != '%';
        if (plain) {
            out.push_back(static_cast<char>(ch));
        } else {
            out.push_back('#');
            out.push_back(hex[ch >> 4]);
            out.push_back(hex[ch & 15]);
        }
    }
}

void appendString(std::string& out, std::string_view bytes)
{
    out.push_back('(');
    for (unsigned char ch : bytes) {
        if (ch == '(' || ch == ')' || ch == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(ch));
        } else if (ch < 32 || ch >= 127) {
            out.push_back('\\');
            out.push_back(static_cast<char>('0' + ((ch >> 6) & 7)));
            out.push_back(static_cast<char>('0' + ((ch >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (ch & 7)));
        } else {
            out.push_back(static_cast<char>(ch));
        }
    }
    out.push_back(')');
}

void appendMatrix(std::string& out, const Matrix& m)
{
    appendNumber(out, m.a);
    out.push_back(' ');
    appendNumber(out, m.b);
    out.push_back(' ');
    appendNumber(out, m.c);
    out.push_back(' ');
    appendNumber(out, m.d);
    out.push_back(' ');
    appendNumber(out, m.e);
    out.push_back(' ');
    appendNumber(out, m.f);
}

} // namespace qv::toolkit::content
