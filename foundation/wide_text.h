// Conversions between the programs' wide (UTF-16) and 8-bit (UTF-8) texts.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

std::string ToUtf8(std::u16string_view Text);
std::u16string ToUtf16(std::string_view Text);

}  // namespace foundation
