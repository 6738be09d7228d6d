// What a change of the page layout tells the views (TPageLayoutChange): the
// pages whose shown size changed, or, when pages were numbered anew, every
// page of the document in its new order. Sizes are those the views lay out
// (after crop and rotation), read from the model when the change was sent.
#pragma once

#include <cstdint>
#include <vector>

namespace kstv {

// A page's number and its size as shown.
struct TPageSize {
    std::int32_t Page = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    friend bool operator==(const TPageSize&, const TPageSize&) = default;
};

struct TPageLayoutChange {
    // The document opened, or pages were deleted or moved: Pages holds every
    // page, 1..count. Otherwise only the pages whose size changed (turned).
    bool Renumbered = false;
    std::vector<TPageSize> Pages;

    bool Empty() const { return !Renumbered && Pages.empty(); }
    // Takes a later change in: a renumbering replaces everything before it;
    // sizes of pages replace those of the same page.
    void Merge(const TPageLayoutChange& Later);
};

} // namespace kstv
