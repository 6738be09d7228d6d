/*
 * Turns values into content stream text and splits such text back into tokens. The append
 * functions add to the end of the caller's string and leave the separator after their own output
 * to the caller, so operands can be strung together in one buffer. The token reader works on a
 * view and a position that it moves forward; the caller keeps that position between calls and
 * stops at the End kind. No state is held from one call to the next.
 */
#include "toolkit/content_syntax.h"

#include "toolkit/numbers.h"

#include <charconv>
#include <cmath>
#include <optional>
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
    // The clamp above keeps this conversion within float range; outside it the result would be
    // undefined.
    float asFloat = static_cast<float>(value);
    if (static_cast<double>(asFloat) == value) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, asFloat, std::chars_format::fixed);
        end = result.ptr;
    } else {
        int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // Aims at twelve significant digits: 123.456 has magnitude 2, so 9 decimals are printed.
        // From magnitude 11 up no decimals remain, which also keeps the text within the buffer.
        int decimals = 11 - magnitude;
        if (decimals < 0)
            decimals = 0;
        if (decimals > 20)
            decimals = 20;
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        end = result.ptr;
        // Only the length of the returned view is used, so it must be a prefix of the buffer.
        end = buffer + withoutTrailingZeros(std::string_view(buffer, static_cast<size_t>(end - buffer))).size();
    }
    std::string_view text(buffer, static_cast<size_t>(end - buffer));
    // With 20 decimals at most, a value like -1e-30 rounds to minus zero.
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
    // Unsigned, so that bytes from 128 up give table indexes 8 to 15 and not negative ones. A
    // space becomes #20.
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
            // Three digits every time: byte 1 before the character 2 gives \0012, which a reader
            // cannot take for a different escape.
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

// No separator follows the last number; callers add one together with the operator, as in " cm".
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

namespace {

bool isWhite(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\0'; }

bool isDelimiter(char ch)
{
    return ch == '(' || ch == ')' || ch == '<' || ch == '>' || ch == '[' || ch == ']' || ch == '{' || ch == '}' ||
           ch == '/' || ch == '%';
}

bool isRegular(char ch) { return !isWhite(ch) && !isDelimiter(ch); }

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Past the literal string that starts at text[at] ("("), nested parentheses
// and escapes included.
std::size_t skipLiteralString(std::string_view text, std::size_t at)
{
    int depth = 0;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '\\')
            ++at;
        else if (ch == '(')
            ++depth;
        else if (ch == ')' && --depth == 0)
            return at + 1;
    }
    // Reached when the parentheses do not balance. A backslash at the very end can leave `at` one
    // past the size, so the size is returned instead.
    return text.size();
}

} // namespace

Token readToken(std::string_view text, std::size_t& at)
{
    // Loops because white space and further comments may follow a comment.
    for (;;) {
        while (at < text.size() && isWhite(text[at]))
            ++at;
        if (at < text.size() && text[at] == '%') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
            continue;
        }
        break;
    }
    Token token;
    if (at >= text.size())
        return token;
    const char ch = text[at];
    if (ch == '/') {
        token.kind = Token::Kind::Name;
        for (++at; at < text.size() && isRegular(text[at]); ++at) {
            // A # without two hexadecimal digits after it stays as it is: "A#20B" gives "A B",
            // while "A#2" stays "A#2". Decoded characters are not tested, so a decoded space or
            // slash does not end the name.
            const int high = text[at] == '#' && at + 2 < text.size() ? hexValue(text[at + 1]) : -1;
            const int low = high >= 0 ? hexValue(text[at + 2]) : -1;
            if (low >= 0) {
                token.text += static_cast<char>(high * 16 + low);
                at += 2;
            } else {
                token.text += text[at];
            }
        }
        return token;
    }
    if (ch == '(') {
        token.kind = Token::Kind::String;
        at = skipLiteralString(text, at);
        return token;
    }
    // Tested before the single <, which would take the opening of a dictionary for a hexadecimal
    // string.
    if (ch == '<' && at + 1 < text.size() && text[at + 1] == '<') {
        token.kind = Token::Kind::Delimiter;
        token.text = "<<";
        at += 2;
        return token;
    }
    if (ch == '>' && at + 1 < text.size() && text[at + 1] == '>') {
        token.kind = Token::Kind::Delimiter;
        token.text = ">>";
        at += 2;
        return token;
    }
    if (ch == '<') {
        token.kind = Token::Kind::String;
        // Without a closing > the string runs to the end of the text.
        const std::size_t end = text.find('>', at + 1);
        at = end == std::string_view::npos ? text.size() : end + 1;
        return token;
    }
    if (isDelimiter(ch)) {
        // [ ] { }, and a stray ) or >.
        token.kind = Token::Kind::Delimiter;
        token.text = std::string(1, ch);
        ++at;
        return token;
    }
    // The character here is neither white nor a delimiter, so the run holds at least one and `at`
    // moves forward.
    const std::size_t start = at;
    while (at < text.size() && isRegular(text[at]))
        ++at;
    token.text = std::string(text.substr(start, at - start));
    if (const std::optional<double> value = parseNumber(token.text)) {
        token.kind = Token::Kind::Number;
        token.number = *value;
    } else {
        token.kind = Token::Kind::Operator;
    }
    return token;
}

} // namespace qv::toolkit::content
