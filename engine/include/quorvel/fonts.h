// Font descriptions (PdfFontListEntry).
#pragma once

#include "quorvel/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The engine's description of one font. The field order is fixed; the string
// slots are pointer-sized and every field is naturally aligned (200 bytes).
//
// The five strings are owned by the description: each is a NUL-terminated
// heap copy (length + 1 bytes) or null, never an empty string.
// PdfFontListEntryFree releases them; the record itself belongs to its holder.
typedef struct PdfFontListEntry {
    uint32_t fontFlags;       // property, standard-14 and font-type bits
    uint32_t infoFlags;       // facts about the font's objects
    int32_t fontObjNum;       // object number of the font dictionary
    int32_t descriptorObjNum; // object number of the font descriptor; 0 when none
    char* name;               // the font's name
    char* name2;              // the font's name again (a second copy, not the family)
    char* descriptorFontName; // the descriptor's /FontName
    char* resourceName;       // key of the font in the resources' /Font dictionary
    char* filePath;           // UTF-8 path of the font file the font was created from
    // The toolkit's CID encoding code for a CID TrueType font created from a
    // file (0 = Identity-H). A plain code: never owned, never freed.
    int32_t cidEncoding;
    int32_t unitsPerEm; // units per em (16-bit value, zero-extended)
    double fontSize;    // size selected by a default-appearance string
    double maxWidth;    // glyph space (1/1000 em), as are the metrics below
    double missingWidth;
    double ascent;
    double descent;
    double bbox[4];       // x1, y1, x2, y2, normalised
    double extentTop;     // valid when infoFlags 0x4 is set
    double extentBottom;  // valid when infoFlags 0x4 is set
    double textMatrix[6]; // a, b, c, d, h, v in the toolkit's order
} PdfFontListEntry;

#ifdef __cplusplus
} // extern "C"
static_assert(offsetof(PdfFontListEntry, cidEncoding) == 56, "PdfFontListEntry layout");
static_assert(offsetof(PdfFontListEntry, fontSize) == 64, "PdfFontListEntry layout");
static_assert(offsetof(PdfFontListEntry, textMatrix) == 152, "PdfFontListEntry layout");
static_assert(sizeof(PdfFontListEntry) == 200, "PdfFontListEntry layout");
#endif
