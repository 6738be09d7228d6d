#include "core/document/handle_fields.h"

#include "core/base/font_description.h"

#include <cstdlib>

namespace qv::core {

void releaseFontEntry(PdfFontListEntry*& entry)
{
    PdfFontListEntry* e = entry;
    entry = nullptr;
    if (!e)
        return;
    PdfFontListEntryFree(e);
    std::free(e);
}

void releaseFontEntryList(void*& field)
{
    FontEntryList* list = fontEntryListOf(field);
    if (!list) {
        field = nullptr;
        return;
    }
    // Entries go one by one, so that a failure leaves no freed entry listed.
    while (!list->entries.empty()) {
        PdfFontListEntry* e = list->entries.back();
        list->entries.pop_back();
        releaseFontEntry(e);
    }
    field = nullptr;
    delete list;
}

} // namespace qv::core
