// Repair of one known kind of damaged page tree, found in scanned files of a
// certain producer: the trailer's "Info" names the real catalogue, each
// page's "Contents" holds the page's scanned image instead of a content
// stream, the pages are chained through their image resources, and the real
// content streams stand in the "Kids" array of a pages node. Any other file
// is left exactly as it is.
#pragma once

#include "toolkit/document.h"

namespace qv::core {

namespace RepairResult {
constexpr int repaired = 1;
constexpr int notThisLayout = 0; // nothing changed
constexpr int failed = -1;       // changes made before the failure stay
} // namespace RepairResult

int PdfRepairPageTree(const toolkit::Document& doc);

} // namespace qv::core
