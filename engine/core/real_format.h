// Formatting one real number into a fixed 8-bit buffer, independently of the
// process locale (appearance streams need a decimal point whatever the
// user's locale says).
#pragma once

#include <cstdint>
#include <string>

namespace qv::core {

// Formats `value` by `format` into `buffer`: at most size - 1 characters and a
// terminating zero. Returns the length of the text, or 0 (with an empty text
// in the buffer) when it does not fit or the format is not one real
// conversion: % [flags - + space 0 #] [width] [.precision] f, F, e, E, g or G,
// with any literal text around it ("%%" is a literal percent).
int32_t PdfFormatReal(char* buffer, int32_t size, const char* format, double value);

// A number as appearance templates write it: "%.16f", then trailing zeros and
// a trailing decimal point removed, then one space. 1.0 gives "1 ", 98.5
// gives "98.5 ".
std::string numberText(double value);

} // namespace qv::core
