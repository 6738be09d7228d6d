// The outline as a tree of PowerDocBookmark nodes.
#pragma once

#include "core/document/destinations.h"
#include "quorvel/metadata.h"
#include "quorvel/powerdoc.h"
#include "toolkit/document.h"
#include "toolkit/object.h"

#include <cstdint>
#include <set>

namespace qv::core {

// Deeper outlines are not read: the walk stops there with a failure.
inline constexpr int kMaxOutlineDepth = POWERDOC_MAX_BOOKMARK_DEPTH;

// One walk over a document's outline: the items met so far (a looping
// outline meets one again) and the page numbers of destinations.
struct OutlineWalk {
    explicit OutlineWalk(const toolkit::Document& d) : doc(d), pages(d) {}
    const toolkit::Document& doc;
    PageNumbers pages;
    std::set<int> seen;
};

// Builds the nodes of the chain of sibling items that starts at `item` (at
// nesting `depth`, 0 for the top level) and hangs the first at *link, each
// later one at the previous node's next. A failure while reading an item's
// action or title only loses that part of its node; a loop, the depth limit
// or a failure in a child chain stops the walk with PDF_BOOKMARKS_STOPPED
// (else PDF_BOOKMARKS_DONE); any other
// failure (a toolkit error, a node that cannot be allocated) is thrown. The
// nodes built so far stay linked in every case.
int32_t PdfReadBookmarkLevel(OutlineWalk& walk, const toolkit::Obj& item, PowerDocBookmark** link, int depth);

// Frees a tree and its strings without recursion; *head becomes null. False
// when *head was already null.
bool freeBookmarkTree(PowerDocBookmark** head);

} // namespace qv::core
