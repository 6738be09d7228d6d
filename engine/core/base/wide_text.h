// UTF-16 text tests.
#pragma once

#include <cstdint>

namespace qv::core {

// 1 when `text` begins with `prefix`, code unit for code unit (case counts);
// 0 when either is null or empty or the text is shorter than the prefix.
int32_t PdfWideStartsWith(const char16_t* text, const char16_t* prefix);

} // namespace qv::core
