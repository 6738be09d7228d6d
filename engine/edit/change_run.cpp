/*
 * Keeps what one run shares: the list cursor, the fonts loaded so far, the count of written
 * elements and the changes put off until the end. Elements go out through write() so that they are
 * counted, and advance() both moves the position and reloads the cursor, so its fields belong to
 * the entry reached.
 */
#include "edit/change_run.h"

#include "edit/edit_memory.h"
#include "edit/font_list.h"
#include "toolkit/element_builder.h"

namespace qv::edit {
namespace tk = qv::toolkit;

ChangeRun::ChangeRun(PdfDocHandle* handle_, const tk::Document& doc_, PdfEditPage* page_)
    : handle(handle_), doc(doc_), page(page_)
{}

void ChangeRun::write(tk::ContentWriter& w, const tk::Element& e)
{
    w.writeElement(e);
    ++page->writtenCount;
}

tk::Font ChangeRun::font(uint32_t objNum)
{
    auto known = fonts_.find(objNum);
    if (known != fonts_.end())
        return known->second;
    tk::Font loaded;
    if (objNum != 0 && objNum <= INT32_MAX && isUsableFontObject(doc, static_cast<int32_t>(objNum)))
        loaded = tk::ElementBuilder::fontFromObject(doc, doc.reference(static_cast<int>(objNum)));
    // A null font is stored too, so an unusable object is tested once per run and not at each use.
    fonts_.emplace(objNum, loaded);
    return loaded;
}

tk::Font ChangeRun::font(const PdfEditFontRef* ref)
{
    if (!ref || !ref->fontEntry)
        return nullptr;
    return font(ref->fontEntry->fontObjNum);
}

tk::Font ChangeRun::timesRoman()
{
    if (!timesRoman_)
        timesRoman_ = tk::ElementBuilder::standardFont(doc, "Times-Roman");
    return timesRoman_;
}

PdfEditElement* ChangeRun::entryAt(uint32_t position) const
{
    return cursor.listBuffer && position < cursor.listLength ? cursor.listBuffer[position] : nullptr;
}

void ChangeRun::advance(uint32_t count)
{
    // Added in 64 bits and cut to the list's length, so a large count cannot wrap back to an
    // earlier entry.
    const uint64_t next = uint64_t{cursor.position} + count;
    cursor.position = next > cursor.listLength ? cursor.listLength : static_cast<uint32_t>(next);
    PdfEditCursorLoad(&cursor);
}

bool ChangeRun::isContextForm(const PdfEditForm* form) const
{
    if (!form)
        return false;
    // Compared by address with the record in its own slot: a form that only carries the same
    // kindIndex, such as a caller-built one, is not accepted.
    return ptrArrayAt(page->kinds[PDF_EDIT_KIND_FORM], form->header.kindIndex) ==
           reinterpret_cast<const PdfEditElement*>(form);
}

int64_t ChangeRun::entryFormNumber() const
{
    if (!cursor.entry || !isContextForm(cursor.entry->form))
        return -1;
    return cursor.entry->form->formNumber;
}

PdfEditForm* ChangeRun::formAt(uint32_t n) const
{
    return reinterpret_cast<PdfEditForm*>(ptrArrayAt(page->kinds[PDF_EDIT_KIND_FORM], n));
}

void ChangeRun::applyDeferred()
{
    // Run in the order queued, so of two changes to one object the later stands.
    for (auto& change : deferred_)
        change();
    deferred_.clear();
}

} // namespace qv::edit
