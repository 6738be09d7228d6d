// A request to rotate pages (TRotateInfo), as the rotate dialog fills it and
// the viewed document carries it out.
#pragma once

#include <cstdint>

namespace kstv {

struct TRotateInfo {
    std::int32_t Direction = 0; // 0 clockwise, 1 counterclockwise, 2 half turn
    std::int32_t RangeKind = 2; // 0 all pages, 1 FirstPage..LastPage, 2 the current page
    std::int32_t FirstPage = 0; // 1-based
    std::int32_t LastPage = 0;
    std::int32_t MinPage = 0; // the document's first and last page
    std::int32_t MaxPage = 0;
    std::int32_t PageParity = 0;  // 0 every page of the range, 1 even pages, 2 odd pages
    std::int32_t Orientation = 0; // 0 every page, 1 portrait pages, 2 landscape pages

    void Assign(const TRotateInfo& Source) { *this = Source; }
    // Puts the request in order (MinPage..MaxPage swapped when reversed, the
    // range clamped into them, the parity filter applied to its ends) and
    // answers whether it can be carried out.
    bool Validate();
};

} // namespace kstv
