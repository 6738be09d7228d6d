#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace foundation {

// A random (version 4) GUID in its binary layout: Data1, Data2 and Data3 little-endian,
// then the eight bytes of Data4.
using GuidBytes = std::array<std::uint8_t, 16>;
GuidBytes NewGuidBytes();

// 32 characters of the identifier alphabet: the SHA-1 digest of two fresh GUIDs.
std::string NewUniqueId();

} // namespace foundation
