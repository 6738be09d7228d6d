/*
 * Fills, prepares and empties the two change lists of a page. A list holds pointers: records
 * flagged as caller-built are copied when they are appended, and the copies belong to the page's
 * edit state, while page records are referred to in place. When a run is over, endChangeLists
 * frees the copies and leaves both lists empty for the next one. The marking and extraction steps
 * work on a filled list before its entries are walked.
 */
#include "edit/change_lists.h"

#include "core/base/engine_heap.h"
#include "core/base/geometry.h"
#include "edit/edit_context.h"
#include "edit/edit_memory.h"
#include "edit/record_sort.h"

#include <cstdlib>
#include <cstring>

namespace qv::edit {
namespace {

bool isImageFamily(uint32_t kind)
{
    return kind == PDF_EDIT_KIND_IMAGE || (kind >= PDF_EDIT_KIND_NEW_IMAGE && kind <= PDF_EDIT_KIND_IMAGE_OPERATION);
}

// The box of the unit square mapped through `m`.
PdfRect unitSquareBounds(const PdfMatrix& m)
{
    // All four corners are mapped, since under rotation or skew any of them can be the extreme
    // one. A quarter turn anticlockwise about the origin gives x from -1 to 0 and y from 0 to 1.
    const PdfPoint corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    PdfRect box{};
    for (int i = 0; i < 4; ++i) {
        PdfPoint p{};
        qv::core::PdfMatrixTransformPoint(&corners[i], &m, &p);
        // The first corner seeds the box; otherwise the zero start value would count as a point of
        // its own.
        if (i == 0 || p.x < box.x1)
            box.x1 = p.x;
        if (i == 0 || p.y < box.y1)
            box.y1 = p.y;
        if (i == 0 || p.x > box.x2)
            box.x2 = p.x;
        if (i == 0 || p.y > box.y2)
            box.y2 = p.y;
    }
    return box;
}

} // namespace

bool isChangeList(const PdfEditPage* page, const PdfEditChangeList* list)
{
    // Compares addresses, so a list that is not one of this page's two is refused even if its
    // contents are equal.
    return page && list && (list == &page->changeList || list == &page->changeList2);
}

// Callers should go on with the returned pointer: for a caller-built record it is the copy, and
// later changes to the original do not reach the list. Null means that nothing was added.
PdfEditElement* addToChangeList(PdfEditPage* page, PdfEditChangeList* list, PdfEditElement* record)
{
    if (!record || !isChangeList(page, list))
        return nullptr;
    PdfEditElement* stored = record;
    EditState& state = stateOf(page);
    if (record->flags & PDF_EDIT_CALLER_BUILT) {
        const uint32_t size = record->size;
        // The size comes from the caller. One smaller than its kind's record would let later reads
        // run past the copy, and one above the limit is refused before memory is allocated.
        if (size < recordSize(record->kind) || size > kMaxCopiedRecordSize)
            return nullptr;
        stored = static_cast<PdfEditElement*>(std::malloc(size));
        if (!stored)
            return nullptr;
        std::memcpy(stored, record, size);
        state.copies.insert(stored);
    }
    // If the append fails, the copy is taken out of the set before it is freed, so the set never
    // holds a dangling pointer.
    if (!ptrArrayAppend(list, stored)) {
        if (stored != record) {
            state.copies.erase(stored);
            std::free(stored);
        }
        return nullptr;
    }
    return stored;
}

PdfEditElement* PdfEditAddToChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list,
                                       PdfEditElement* record)
{
    if (!handle)
        return nullptr;
    return addToChangeList(page, list, record);
}

PdfEditElement* PdfEditInsertInChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list,
                                          uint32_t position, PdfEditElement* record)
{
    if (!handle || !record || !isChangeList(page, list))
        return nullptr;
    // A position at or past the end becomes an append, with the copying rules that go with it.
    if (position >= list->length)
        return addToChangeList(page, list, record);
    // Room for one more pointer must exist before the tail moves up. With 5 entries and position
    // 2, three pointers move to slots 3 to 5.
    if (!PdfEditPtrArrayGrow(list))
        return nullptr;
    std::memmove(list->buffer + position + 1, list->buffer + position,
                 (list->length - position) * sizeof(PdfEditElement*));
    list->buffer[position] = record;
    ++list->length;
    return record;
}

int32_t PdfEditFreeChangeCopies(PdfEditPage* page) noexcept
{
    EditState& state = stateOf(page);
    // Both lists are cleared of pointers to the copies before any copy is freed. Entries that
    // refer to page records stay, and the lengths do not change.
    for (PdfEditChangeList* list : {&page->changeList, &page->changeList2}) {
        for (uint32_t i = 0; list->buffer && i < list->length; ++i)
            if (state.copies.count(list->buffer[i]))
                list->buffer[i] = nullptr;
    }
    for (PdfEditElement* copy : state.copies) {
        void* block = copy;
        qv::core::PdfZeroFree(&block, true, true);
    }
    state.copies.clear();
    return 1;
}

void PdfEditResetChangeList(PdfEditChangeList* list) noexcept
{
    // The step is set again after the release and before the growth, which uses it. The list ends
    // up empty, with a buffer ready if memory allows.
    ptrArrayRelease(list);
    list->step = kChangeListStep;
    PdfEditPtrArrayGrow(list);
}

void endChangeLists(PdfEditPage* page) noexcept
{
    // Has to come first: it looks for the copies through the list entries, which the resets drop.
    PdfEditFreeChangeCopies(page);
    PdfEditResetChangeList(&page->changeList);
    PdfEditResetChangeList(&page->changeList2);
}

int32_t PdfEditMarkTouchedForms(PdfDocHandle*, PdfEditPage* page, PdfEditChangeList* list)
{
    if (!page || !list)
        return 1;
    // Marks the enclosing form of each entry and then that form's parents up to the page, so a
    // walk can tell which nested forms contain a change.
    for (uint32_t i = 0; list->buffer && i < list->length; ++i) {
        const PdfEditElement* entry = list->buffer[i];
        // A form already marked stops the climb, which also ends any loop of parents.
        for (PdfEditForm* form = entry ? entry->form : nullptr; form && form->header.touched == 0; form = form->parent)
            form->header.touched = 1;
    }
    return 1;
}

int32_t PdfEditPrepareExtraction(PdfDocHandle*, PdfEditPage* page, PdfEditChangeList* list)
{
    if (!page || !list || !list->buffer || list->length == 0)
        return 0;
    const PdfEditElement* first = list->buffer[0];
    // The first entry alone decides whether this is an extraction list, and it is tested before
    // the sort below can move it.
    if (!first || first->kind != PDF_EDIT_KIND_IMAGE_EXTRACTION)
        return 0;
    bool firstBox = true;
    for (uint32_t i = 0; i < list->length; ++i) {
        PdfEditElement* entry = list->buffer[i];
        if (!entry || !isImageFamily(entry->kind))
            continue;
        auto* image = reinterpret_cast<PdfEditImage*>(entry);
        const PdfRect box = unitSquareBounds(image->ctm);
        // Extraction entries get their box from their matrix; other image records keep the box
        // they have.
        if (entry->kind == PDF_EDIT_KIND_IMAGE_EXTRACTION)
            image->bbox = box;
        // The first image replaces changeRect, so a rectangle left from earlier work does not
        // widen the result; later ones are merged into it.
        if (firstBox)
            page->changeRect = box;
        else
            qv::core::PdfRectUnion(&box, &page->changeRect);
        firstBox = false;
        qv::core::PdfRectUnion(&image->bbox, &page->changeRect);
    }
    page->changeRectCopy = page->changeRect;
    // Orders the entries by ascending index; null entries count as 0 and so come before higher
    // indexes.
    shellSort(list->buffer, list->length, [](const PdfEditElement* e) { return e ? e->index : 0u; });
    return 1;
}

} // namespace qv::edit
