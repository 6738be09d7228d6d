// Conversions between the programs' wide (UTF-16) and 8-bit (UTF-8) texts,
// with the shared codec (platform/unicode_text.h).
//
// The programs' texts keep the rules they had: a byte order mark at the start
// is dropped, malformed UTF-8 becomes U+FFFD, and a lone surrogate becomes
// "?" in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

std::string ToUtf8(std::u16string_view Text);
std::u16string ToUtf16(std::string_view Text);

} // namespace foundation
