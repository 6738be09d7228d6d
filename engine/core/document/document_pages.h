// Changing the page sequence of the handle's document: extracting page
// ranges into other files, rotating, moving and deleting pages.
#pragma once

#include "toolkit/document.h"

namespace qv::core {

// Copies pages first..last (1-based, inclusive) of `source` into `target`:
// with a negative insert mode before the target's pages (keeping their
// order), otherwise after them. False when a page could not be copied.
bool PdfTransferPageRange(const toolkit::Document& source, const toolkit::Document& target, int first, int last,
                          int insertMode);

} // namespace qv::core
