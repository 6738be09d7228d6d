/*
 * Brings a rotation request into a usable form in place. The document bounds are put in order
 * first because the range is then clamped to them, and the parity filter comes last, working on
 * the clamped ends. A refused request may already have been changed.
 */
#include "reader/document/rotate_info.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace kstv {

bool TRotateInfo::Validate()
{
    if (MinPage == 0 || MaxPage == 0)
        return false;
    if (MaxPage < MinPage)
        std::swap(MinPage, MaxPage);
    for (const std::int32_t Value : std::initializer_list<std::int32_t>{Direction, RangeKind, PageParity, Orientation})
        if (Value < 0 || Value > 2)
            return false;
    if (RangeKind == RotateCurrentPage)
        return true;
    if (RangeKind == RotateAllPages) {
        FirstPage = MinPage;
        LastPage = MaxPage;
    } else {
        if (LastPage < FirstPage)
            std::swap(FirstPage, LastPage);
        FirstPage = std::max(FirstPage, MinPage);
        LastPage = std::min(LastPage, MaxPage);
    }
    if (PageParity == ParityAllPages)
        return true;
    // Even pages have parity 0, odd pages 1.
    const std::int32_t Wanted = PageParity == ParityEvenPages ? 0 : 1;
    const auto Has = [&](std::int32_t Page) { return ((Page % 2) + 2) % 2 == Wanted; };
    // With even pages wanted, 3 to 7 narrows to 4 to 6; 3 to 3 moves F to 4, past LastPage, and is
    // refused.
    const std::int32_t F = Has(FirstPage) ? FirstPage : FirstPage + 1;
    if (F > MaxPage || F > LastPage)
        return false;
    const std::int32_t L = Has(LastPage) ? LastPage : LastPage - 1;
    if (L >= MinPage && L >= FirstPage) {
        FirstPage = F;
        LastPage = L;
        return true;
    }
    return false;
}

} // namespace kstv
