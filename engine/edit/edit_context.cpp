/*
 * Builds and tears down the context of an edited page and registers its records. A context is one
 * zeroed block reached through its page; its records come from the page's arena and are listed in
 * the page-wide element array and in a second array, for the ordinary elements that of their kind.
 * Release finds the separately allocated blocks through the kind arrays, so it reads them while
 * the arena still stands. A build that runs out of memory goes through the same release.
 */
#include "edit/edit_context.h"

#include "core/base/engine_heap.h"
#include "core/base/font_description.h"
#include "edit/change_lists.h"
#include "edit/edit_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qv::edit {
namespace {

// Frees a heap block after overwriting it.
void zeroFree(void* block, size_t size) noexcept
{
    if (!block)
        return;
    std::memset(block, 0, size);
    std::free(block);
}

// Must run before the arena is freed: the records read here lie in arena memory, while the blocks
// they point to were allocated on their own. An array whose first buffer could not be made has
// length 0, so its loop does nothing.
void releaseOwnedBlocks(PdfEditPage* page) noexcept
{
    const PdfEditPtrArray& forms = page->kinds[PDF_EDIT_KIND_FORM];
    for (uint32_t i = 0; i < forms.length; ++i) {
        auto* form = reinterpret_cast<PdfEditForm*>(forms.buffer[i]);
        if (!form)
            continue;
        // Sized by the heap, not by fields a caller may have changed.
        qv::core::PdfZeroFree(reinterpret_cast<void**>(&form->layerText), true, true);
        qv::core::PdfZeroFree(reinterpret_cast<void**>(&form->lines), true, true);
    }
    const PdfEditPtrArray& fonts = page->kinds[PDF_EDIT_KIND_FONT_REF];
    for (uint32_t i = 0; i < fonts.length; ++i) {
        auto* ref = reinterpret_cast<PdfEditFontRef*>(fonts.buffer[i]);
        if (!ref || !ref->fontEntry)
            continue;
        qv::core::PdfFontListEntryFree(ref->fontEntry);
        std::free(ref->fontEntry);
        ref->fontEntry = nullptr;
    }
    const PdfEditPtrArray& lines = page->kinds[PDF_EDIT_KIND_TEXT_LINE];
    for (uint32_t i = 0; i < lines.length; ++i) {
        auto* line = reinterpret_cast<PdfEditTextLine*>(lines.buffer[i]);
        if (!line)
            continue;
        ptrArrayRelease(&line->members);
        ptrArrayRelease(&line->sortedMembers);
        ptrArrayRelease(&line->chars);
    }
}

} // namespace

PdfEditPage* createEditContext(uint32_t pageCount, uint32_t pageNumber)
{
    auto* context = static_cast<EditContext*>(std::calloc(1, sizeof(EditContext)));
    if (!context)
        throw std::bad_alloc();
    PdfEditPage* page = &context->page;
    context->state = new (std::nothrow) EditState();
    // A failure only clears `ready`: the && skips the remaining allocations while the steps are
    // still set, and one check at the end undoes whatever was made.
    bool ready = context->state && arenaStart(page);
    page->pageCount = pageCount;
    page->pageNumber = pageNumber;

    page->elements.step = kElementsStep;
    ready = ready && PdfEditPtrArrayGrow(&page->elements);
    for (uint32_t kind = 0; kind < PDF_EDIT_KIND_ARRAY_COUNT; ++kind) {
        page->kinds[kind].step = kindArrayStep(kind);
        ready = ready && PdfEditPtrArrayGrow(&page->kinds[kind]);
    }
    page->changeList.step = kChangeListStep;
    page->changeList2.step = kChangeListStep;
    ready = ready && PdfEditPtrArrayGrow(&page->changeList) && PdfEditPtrArrayGrow(&page->changeList2);
    if (!ready) {
        releaseEditContext(page);
        throw std::bad_alloc();
    }
    return page;
}

void releaseEditContext(PdfEditPage* page) noexcept
{
    if (!page)
        return;
    EditContext* context = contextOf(page);
    // The state is null when its own allocation failed during creation.
    if (context->state)
        PdfEditFreeChangeCopies(page);
    releaseOwnedBlocks(page);
    // From here on the record pointers in the arrays are stale; the releases below free the
    // pointer buffers without following them.
    arenaRelease(page);
    ptrArrayRelease(&page->elements);
    for (PdfEditPtrArray& array : page->kinds)
        ptrArrayRelease(&array);
    ptrArrayRelease(&page->linesByTop);
    ptrArrayRelease(&page->changeList);
    ptrArrayRelease(&page->changeList2);
    delete context->state;
    zeroFree(context, sizeof *context);
}

// Room in both arrays and the record's memory are secured before any length changes, so a failure
// leaves no half-registered record; arena bytes already taken stay used until release. The
// positions are the lengths before the increment: with 2 records in `array`, the new one gets
// kindIndex 2 and the length becomes 3.
PdfEditElement* PdfEditNewRecord(PdfEditPage* page, uint32_t kind, uint32_t size, PdfEditPtrArray* array,
                                 PdfEditForm* form)
{
    if (!page || !array || size < sizeof(PdfEditElement))
        return nullptr;
    if (!PdfEditPtrArrayGrow(&page->elements))
        return nullptr;
    auto* record = static_cast<PdfEditElement*>(PdfEditArenaAlloc(page, size));
    if (!record || !PdfEditPtrArrayGrow(array))
        return nullptr;
    record->kind = static_cast<uint16_t>(kind);
    record->flags = PDF_EDIT_LIVE;
    record->kindIndex = array->length;
    record->size = size;
    array->buffer[array->length++] = record;
    record->index = page->elements.length;
    record->form = page->kinds[PDF_EDIT_KIND_FORM].length > 0 ? form : nullptr;
    page->elements.buffer[page->elements.length++] = record;
    return record;
}

PdfEditElement* PdfEditNewElement(PdfEditPage* page, uint32_t kind, PdfEditForm* form)
{
    if (!page || kind >= PDF_EDIT_KIND_ARRAY_COUNT || !PdfEditPtrArrayGrow(&page->elements))
        return nullptr;
    PdfEditElement* record = PdfEditNewRecord(page, kind, recordSize(kind), &page->kinds[kind], form);
    if (!record)
        return nullptr;
    switch (kind) {
    case PDF_EDIT_KIND_TEXT_OBJECT:
        reinterpret_cast<PdfEditTextObject*>(record)->textObjectFlags =
            PDF_EDIT_TEXT_ONE_BASELINE | PDF_EDIT_TEXT_OBJECT_ONE_FONT;
        break;
    case PDF_EDIT_KIND_TEXT: reinterpret_cast<PdfEditText*>(record)->textFlags = PDF_EDIT_TEXT_ONE_BASELINE; break;
    // Overwrites whatever `form` the caller passed for this kind.
    case PDF_EDIT_KIND_FORM: record->form = reinterpret_cast<PdfEditForm*>(record); break;
    case PDF_EDIT_KIND_TEXT_LINE: reinterpret_cast<PdfEditTextLine*>(record)->lineFlags = 1; break;
    default: break;
    }
    return record;
}

} // namespace qv::edit
