/*
 * Expands ten stored blocks of 256 entries into one flat table that is indexed by code unit and
 * gives its folded form.
 */
#include "reader/document/case_folding.h"

#include <cstdint>

namespace kstv {

namespace {

constexpr char16_t FoldBlockBases[10] = {0x0000, 0x0100, 0x0200, 0x0300, 0x0400,
                                         0x0500, 0x1E00, 0x1F00, 0x2100, 0xFF00};

constexpr std::uint16_t FoldBlocks[10][256] = {
#include "reader/document/case_fold_table.inc"
};

} // namespace

CaseFoldTable BuildCaseFoldTable()
{
    CaseFoldTable Table{};
    for (std::size_t Block = 0; Block < 10; ++Block)
        for (unsigned Offset = 0; Offset < 256; ++Offset)
            Table[FoldBlockBases[Block] + Offset] = static_cast<char16_t>(FoldBlocks[Block][Offset]);
    // Entries are XOR differences: 0x0041 with 0x0020 gives 0x0061, and the zeros outside the
    // blocks leave a code unit as it is.
    for (std::size_t C = 0; C < Table.size(); ++C)
        Table[C] = static_cast<char16_t>(Table[C] ^ C);
    return Table;
}

const CaseFoldTable& CaseFoldTableOf()
{
    static const CaseFoldTable Table = BuildCaseFoldTable();
    return Table;
}

} // namespace kstv
