// Case folding of UTF-16 text (part of the reader's UniFast unit).
//
// The folding table maps the upper-case and title-case letters of the blocks
// U+0000-05FF, U+1E00-1FFF, U+2100-21FF and U+FF00-FFFF to lower case as
// Unicode 3.0 knew them (627 code units change); every other code unit maps
// to itself. The table is read-only once built and may be read from any thread.
#pragma once

#include <array>

namespace kstv {

using CaseFoldTable = std::array<char16_t, 65536>;

// Builds the table from its stored blocks; CaseFoldTableOf() builds the
// process's one table on first use.
CaseFoldTable BuildCaseFoldTable();
const CaseFoldTable& CaseFoldTableOf();

inline char16_t CaseFold(char16_t C) { return CaseFoldTableOf()[C]; }

} // namespace kstv
