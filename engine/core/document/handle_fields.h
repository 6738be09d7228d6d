// The handle's list of font descriptions added by the content edit engine
// (PdfDocHandle.addedFonts): created empty by every successful open, emptied
// by PdfDocFree. The form fields of the handle are form_defaults.h's.
//
//   FontEntryList* list = fontEntryListOf(handle->addedFonts);
//   list->entries.push_back(entry);   // a calloc'd PdfFontListEntry, owned by the list
#pragma once

#include "quorvel/fonts.h"

#include <vector>

namespace qv::core {

struct FontEntryList {
    std::vector<PdfFontListEntry*> entries;
};

inline FontEntryList* fontEntryListOf(void* field) { return static_cast<FontEntryList*>(field); }

// Releases one description (PdfFontListEntryFree, then the record) and clears the pointer.
void releaseFontEntry(PdfFontListEntry*& entry);
// Releases every description and the list, and clears the field.
void releaseFontEntryList(void*& field);

} // namespace qv::core
