// The page edit context inside the engine: the caller's PdfEditPage together
// with what only the engine keeps about it, and the making of its records.
//
//   PdfEditPage* page = createEditContext(pageCount, pageNumber);
//   auto* path = newElement<PdfEditPath>(page, PDF_EDIT_KIND_PATH, form);
//   releaseEditContext(page);
//
// The caller holds the PdfEditPage; the engine finds its own part from it
// (contextOf), so the caller can neither see nor change that part.
#pragma once

#include "quorvel/edit.h"

#include <cstdint>
#include <type_traits>
#include <unordered_set>

namespace qv::edit {

struct EditState {
    // The change-list entries that are engine copies of caller-built records:
    // the engine alone decides what it frees, whatever a caller does to the
    // copies' flags.
    std::unordered_set<PdfEditElement*> copies;
    // The change list was executed (or its preparation ran): the records'
    // positions and ordinals no longer describe the page's content, so the
    // context takes no further execution or extraction.
    bool executed = false;
};

struct EditContext {
    PdfEditPage page; // first: its address is the context's
    EditState* state;
};
static_assert(std::is_standard_layout_v<EditContext> && offsetof(EditContext, page) == 0,
              "a PdfEditPage address is its context's address");

inline EditContext* contextOf(PdfEditPage* page) { return reinterpret_cast<EditContext*>(page); }
inline EditState& stateOf(PdfEditPage* page) { return *contextOf(page)->state; }

// A new empty context: zero-filled, with the first arena chunk, the steps of
// every array and their first buffers. Throws std::bad_alloc.
PdfEditPage* createEditContext(uint32_t pageCount, uint32_t pageNumber);

// Frees everything the context holds and the context itself: the change
// lists' copies, the blocks records own (form layer texts and line arrays,
// font descriptions, text-line arrays, found through the kind arrays, which
// only the engine fills), the arena, every array. Memory is zeroed before it
// is freed.
void releaseEditContext(PdfEditPage* page) noexcept;

// Makes a record of `size` bytes: registered in `elements` and in `array`,
// live, with its kind, size and positions; `form` becomes its form when the
// context has a form record. Null when memory is exhausted.
PdfEditElement* PdfEditNewRecord(PdfEditPage* page, uint32_t kind, uint32_t size, PdfEditPtrArray* array,
                                 PdfEditForm* form);
// A record of kind 0 to 19 with its kind's size, in its kind's array, with
// the kind's first values (a form names itself; text objects, texts and
// lines start with their flags). Null for another kind or exhausted memory.
PdfEditElement* PdfEditNewElement(PdfEditPage* page, uint32_t kind, PdfEditForm* form);

template <class Record>
Record* newElement(PdfEditPage* page, uint32_t kind, PdfEditForm* form)
{
    return reinterpret_cast<Record*>(PdfEditNewElement(page, kind, form));
}

} // namespace qv::edit
