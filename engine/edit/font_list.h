// The edit font list: font-list elements (kind 17) that a caller adds to a
// page edit context, and the document's fonts made from font files, which
// every edit context of the document shares (PdfDocHandle.addedFonts).
#pragma once

#include "quorvel/edit.h"
#include "toolkit/document.h"

#include <cstdint>

namespace qv::edit {

// Request bits of PdfFontListEntry.fontFlags in a font request.
enum : uint32_t {
    kRequestEmbed = 0x200,
    kRequestType1 = 0x1000000,
    kRequestTrueType = 0x2000000,
    kRequestCidType0 = 0x20000000,
    kRequestCidType2 = 0x40000000,
};

// A new font-list element of the context, with no enclosing form, whose
// description is filled as the request or source element asks
// (PdfEditAddToFontList). Null when a font cannot be made or described; the
// element then stays in the context with what its description held.
PdfEditFontRef* addToFontList(PdfDocHandle* handle, const qv::toolkit::Document& doc, PdfEditPage* page,
                              const PdfEditFontRef* request, int32_t fontObjNum);

// Whether a font made from the file at `utf8Path` is in the document's added fonts.
bool fontFileAdded(const PdfDocHandle* handle, const char* utf8Path);

// Whether object `objNum` of `doc` is a font dictionary the toolkit can load.
bool isUsableFontObject(const qv::toolkit::Document& doc, int32_t objNum);

} // namespace qv::edit
