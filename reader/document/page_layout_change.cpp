/*
 * Folds a later layout change into an earlier one, matching sizes by page number.
 */
#include "reader/document/page_layout_change.h"

#include <algorithm>

namespace kstv {

void TPageLayoutChange::Merge(const TPageLayoutChange& Later)
{
    if (Later.Renumbered) {
        *this = Later;
        return;
    }
    for (const TPageSize& Size : Later.Pages) {
        const auto Same =
            std::find_if(Pages.begin(), Pages.end(), [&](const TPageSize& P) { return P.Page == Size.Page; });
        // After a renumbering Pages already lists every page, so an unknown number is ignored
        // instead of appended.
        if (Same != Pages.end())
            *Same = Size;
        else if (!Renumbered)
            Pages.push_back(Size);
    }
}

} // namespace kstv
