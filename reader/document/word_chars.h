// The word characters of UTF-16 text (part of the reader's UniFast unit):
// the letters and decimal digits of about Unicode 3.0, 39,450 code units in
// 277 ranges. The underscore, the apostrophe and the hyphen are not among them.
#pragma once

namespace kstv {

bool IsWordChar(char16_t C);

} // namespace kstv
