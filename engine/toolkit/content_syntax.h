// The tokens of content streams: writing numbers, names, strings and
// matrices, and reading the tokens of short content held in memory (default
// appearance strings). Numbers never depend on the process locale
// (std::to_chars, std::from_chars).
#pragma once

#include "toolkit/content_geometry.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::toolkit::content {

// A number as a content stream needs it: values that are floats (everything
// MuPDF reads is) come out as the shortest text that reads back as that float;
// other doubles with twelve significant digits. Never an exponent, never a
// decimal comma; numbers too large for a PDF integer keep a decimal point.
void appendNumber(std::string& out, double value);
std::string number(double value);

// "/Name", with the characters that a name cannot hold written as #xx.
void appendName(std::string& out, std::string_view name);
// A literal string "( ... )" with ( ) \ escaped and non-printing bytes in octal.
void appendString(std::string& out, std::string_view bytes);
// "a b c d e f"
void appendMatrix(std::string& out, const Matrix& m);

// One token read from content.
struct Token {
    enum class Kind {
        End,       // nothing left
        Number,    // `number` holds its value
        Name,      // `text` holds the name without its slash, #xx decoded
        String,    // a literal or hexadecimal string (its bytes are not kept)
        Operator,  // any other run of regular characters: `text`
        Delimiter, // [ ] << >> { }: `text`
    };
    Kind kind = Kind::End;
    std::string text;
    double number = 0;
};

// Reads the token at text[at] (white space and comments before it skipped)
// and moves `at` past it. A run of regular characters that reads wholly as a
// number ("12", "-.5", "1.5e+1") is a number; a string is read to its
// balancing parenthesis or to the end of the text.
Token readToken(std::string_view text, std::size_t& at);

} // namespace qv::toolkit::content
