/*
 * Turns free text into a test name by dropping separators and capitalising the letter that follows
 * them.
 */
#include "support/row_name.h"

namespace kestrova::test {

namespace {

bool isAsciiLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string caseName(std::string_view words)
{
    std::string name;
    bool wordStart = true;
    for (char c : words) {
        if (!isAsciiLetterOrDigit(c) && c != '_') {
            wordStart = true;
            continue;
        }
        // Without the underscore "RC4 40" would become RC440; "40 bits" needs none, since only one
        // side is a digit.
        if (wordStart && !name.empty() && isAsciiDigit(name.back()) && isAsciiDigit(c))
            name += '_';
        name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        wordStart = false;
    }
    return name;
}

} // namespace kestrova::test
