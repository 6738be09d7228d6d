// The font description (PdfFontListEntry): filled from a toolkit font,
// copied, compared and emptied.
#pragma once

#include "quorvel/fonts.h"
#include "toolkit/fonts.h"

#include <cstdint>

namespace qv::core {

// fontFlags bits.
enum : uint32_t {
    kFontSimple = 0x1,
    kFontFixedWidth = 0x2,
    kFontSerif = 0x4,
    kFontSymbolic = 0x8,
    kFontItalic = 0x10,
    kFontAllCaps = 0x20,
    kFontForceBold = 0x40,
    kFontHorizontal = 0x80,
    kFontCFF = 0x100,
    kFontEmbedded = 0x200,
    kFontStandardFirst = 0x400, // << standard code 0..13 (Times-Roman .. ZapfDingbats)
    kFontStandardMask = 0xFFFC00,
    kFontTypeFirst = 0x1000000, // << font type 0..6 (Type1 .. CIDType2)
    kFontSubsetRequest = 0x80000000,
};

// infoFlags bits.
enum : uint32_t {
    kInfoFontIndirect = 0x1,
    kInfoDescriptorIndirect = 0x2,
    kInfoExtents = 0x4,
    kInfoStandardFont = 0x8,
};

// Zeroes the description and fills it from `font`. Returns 1, or 0 when a
// toolkit query of the main sequence failed (the description then holds what
// was stored before). A failed standard-code or type query sets no bit; a
// failed name query leaves that name null; a failure at the descriptor keeps
// what was stored and still returns 1.
int32_t PdfFontListEntryFill(PdfFontListEntry* entry, const qv::toolkit::FontDescription& font);

// Copies source into target (zeroed first, its old strings not freed) with
// fresh copies of the strings. False when either pointer is null.
bool PdfFontListEntryCopy(const PdfFontListEntry* source, PdfFontListEntry* target);

// Equal by the font part (flags, names, metrics, box, extents); with `full`
// also object numbers, info flags, resource name, file path, CID encoding,
// size and text matrix. Doubles within 1e-6 count as equal; strings compare
// byte for byte.
bool PdfFontListEntryEqual(const PdfFontListEntry* a, const PdfFontListEntry* b, uint8_t full);

// Frees the strings and zeroes the record (the record itself is the holder's).
void PdfFontListEntryFree(PdfFontListEntry* entry);

} // namespace qv::core
