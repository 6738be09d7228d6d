// Bits of a document's permission word that several parts of the reader test.
#pragma once

#include <cstdint>

namespace kstv {

// Bit 32: text may be copied (and selected).
inline constexpr std::uint32_t PermissionCopy = 32;
// Bit 128: the document's form fields may be filled.
inline constexpr std::uint32_t PermissionFillForms = 128;
// Bit 512: the document may be assembled (pages rotated, inserted or deleted).
inline constexpr std::uint32_t PermissionAssemble = 512;

} // namespace kstv
