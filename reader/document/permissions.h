// Bits of a document's permission word that several parts of the reader
// test, under the reader's names for the engine's bits.
#pragma once

#include "quorvel/metadata.h"

#include <cstdint>

namespace kstv {

// Text may be copied (and selected).
inline constexpr std::uint32_t PermissionCopy = POWERDOC_PERMIT_COPY;
// The document's form fields may be filled.
inline constexpr std::uint32_t PermissionFillForms = POWERDOC_PERMIT_FILL_FORMS;
// The document may be assembled (pages rotated, inserted or deleted).
inline constexpr std::uint32_t PermissionAssemble = POWERDOC_PERMIT_ASSEMBLE;
// The document may be printed (either quality stands for the other).
inline constexpr std::uint32_t PermissionPrint = POWERDOC_PERMIT_PRINT;

} // namespace kstv
