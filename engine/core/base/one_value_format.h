// Formatting of one integer into a fixed 8-bit buffer ("Quality %u").
#pragma once

#include <cstdint>

namespace qv::core {

// Formats `value` by `format` into `destination`, writing at most
// capacity - 1 characters and a terminating zero, and returns the number of
// characters written without the zero. The format must hold exactly one
// integer conversion: % [flags - # 0] [width] [.precision] [h|l] d, i, u, x, X
// or c ("%%" is a literal percent). Any other format (a text conversion, %n,
// a second conversion, none at all, '*' widths) writes an empty text and
// returns 0, so a format can never make this read or write beyond the value
// and the buffer.
int32_t PdfSprintf(char* destination, int32_t capacity, const char* format, int32_t value);

} // namespace qv::core
