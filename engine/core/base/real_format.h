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

// A number as appearance content writes it: "%.16f", then trailing zeros and
// a trailing decimal point removed, then one space. 1.0 gives "1 ", 98.5
// gives "98.5 ". A value that is not finite is written as 0, one beyond the
// PDF real range (about 3.403e38) as the range's end.
std::string numberText(double value);

// numberText into `buffer` of `size` bytes (cleared first), without the space
// unless `trailingSpace`. A text too long for the buffer loses fraction digits
// only; when its integer part does not fit, the buffer stays empty. Returns
// the length written.
int32_t PdfFormatNumber(char* buffer, int32_t size, double value, bool trailingSpace);

} // namespace qv::core
