// Internal operations of the PowerDoc page model that the page conversion and
// the markup exports share with the exports.
#pragma once

#include "quorvel/powerdoc.h"

namespace qv::core {

// Frees everything that hangs from the page at `index` (text runs, images,
// annotation records) and zeroes the record; the page stays in the array.
// 1 (also for a borrowed record or one without pages); -1 null; -2 not
// initialised; -6 index out of range.
int32_t PowerDocFreePage(PowerDoc* doc, int32_t index) noexcept;

// The current page's record, or null when the record is not initialised or
// the current page number does not name a page that exists (deleting pages
// leaves currentPage as it was, so it can point past the end).
PowerDocPage* currentPageRecord(PowerDoc* doc) noexcept;

} // namespace qv::core
