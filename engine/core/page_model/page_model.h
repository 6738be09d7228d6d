// Internal operations of the PowerDoc page model that the page conversion and
// the markup exports share with the exports.
#pragma once

#include "quorvel/powerdoc.h"

namespace qv::core {

// Whether the record is initialised: tagged "KSTI" by PowerDocCreate, so that
// it owns its pages and fonts and may be changed. False for a null record.
bool powerDocInitialised(const PowerDoc* doc) noexcept;
// Whether the record may be read: initialised, or tagged "BRNI" (borrowing
// another record's pages and fonts). False for a null record.
bool powerDocReadable(const PowerDoc* doc) noexcept;

// Frees everything that hangs from the page at `index` (text runs, images,
// annotation records) and zeroes the record; the page stays in the array.
// POWERDOC_DONE (also for a borrowed record or one without pages);
// POWERDOC_NULL_RECORD; POWERDOC_NOT_INITIALISED; -6 for an index out of
// range.
int32_t PowerDocFreePage(PowerDoc* doc, int32_t index) noexcept;

// The current page's record, or null when the record is not initialised or
// the current page number does not name a page that exists (deleting pages
// leaves currentPage as it was, so it can point past the end).
PowerDocPage* currentPageRecord(PowerDoc* doc) noexcept;

} // namespace qv::core
