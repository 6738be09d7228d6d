// Writing the tokens of content streams: numbers, names, strings, matrices.
// Numbers never depend on the process locale (std::to_chars).
#pragma once

#include "toolkit/content_geometry.h"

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

} // namespace qv::toolkit::content
