/*
 * Packs five bytes into one 40-bit number and writes it as eight 5-bit symbols.
 */
#include "foundation/encode40.h"

namespace foundation {

std::string Encode40Bits(std::span<const std::uint8_t, 5> Group)
{
    std::uint64_t Bits = 0;
    for (const std::uint8_t Byte : Group)
        Bits = (Bits << 8) | Byte;
    std::string Text(8, '0');
    // Runs from the end because the lowest bits come off first.
    for (int i = 7; i >= 0; --i, Bits >>= 5)
        Text[std::size_t(i)] = Encode40Alphabet[Bits & 31];
    return Text;
}

} // namespace foundation
