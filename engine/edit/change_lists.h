// The context's two change lists: adding and inserting entries, the engine's
// copies of caller-built records, emptying, and the preparations the
// change-list exports share (touched forms, image-extraction requests).
#pragma once

#include "quorvel/edit.h"

#include <cstdint>

namespace qv::edit {

// Records larger than this are not copied: no record of the engine's kinds comes near it.
inline constexpr uint32_t kMaxCopiedRecordSize = 65536;

// True when `list` is one of the context's two change lists.
bool isChangeList(const PdfEditPage* page, const PdfEditChangeList* list);

// Appends `record` to `list` and returns the pointer stored. A record whose
// flags hold PDF_EDIT_CALLER_BUILT is copied (its `size` bytes, flags
// included) and the copy is stored; the engine remembers it as its own.
// Null for a null argument, a list of another context, a size below the
// record size of the record's kind or above kMaxCopiedRecordSize, or
// exhausted memory.
PdfEditElement* PdfEditAddToChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list,
                                       PdfEditElement* record);
PdfEditElement* addToChangeList(PdfEditPage* page, PdfEditChangeList* list, PdfEditElement* record);

// Inserts `record` at `position`: the entries from there on move up by one
// and the record itself is stored (no copy). A position at or past the end
// appends through PdfEditAddToChangeList, with its copy rule. Null for a
// null handle, context, list or record, or a failed growth.
PdfEditElement* PdfEditInsertInChangeList(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list,
                                          uint32_t position, PdfEditElement* record);

// Frees the engine's copies, in both change lists: their slots become null.
// Returns 1.
int32_t PdfEditFreeChangeCopies(PdfEditPage* page) noexcept;
// Frees the list's buffer and gives it a new empty one with step 4096 (none
// when memory is exhausted: the next append allocates).
void PdfEditResetChangeList(PdfEditChangeList* list) noexcept;
// PdfEditFreeChangeCopies and both lists reset: how every change-list
// export ends.
void endChangeLists(PdfEditPage* page) noexcept;

// For every entry, marks its form and the forms above it as touched, up to
// the first form already marked. Returns 1.
int32_t PdfEditMarkTouchedForms(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list);

// Prepares a list of image-extraction requests: 0 (nothing changed) unless
// the first entry is of kind 26. Every entry of the image family (kinds 7 and
// 23 to 27) contributes the unit square mapped through its image.ctm (a kind
// 26 entry stores that box in its image.bbox) and then its image.bbox to
// changeRect; changeRectCopy receives changeRect; the list is sorted by
// `index`. Entries of other kinds have no image record and are passed over.
// Returns 1.
int32_t PdfEditPrepareExtraction(PdfDocHandle* handle, PdfEditPage* page, PdfEditChangeList* list);

} // namespace qv::edit
