#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace foundation {

// The 32 symbols of the identifier text: digits and upper-case letters without
// I, L, O and U, so that no two symbols are easily mistaken for each other.
inline constexpr std::string_view Encode40Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Eight characters for the 40 bits of Group[0..4], most significant bits first.
std::string Encode40Bits(std::span<const std::uint8_t, 5> Group);

} // namespace foundation
