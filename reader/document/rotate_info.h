// A request to rotate pages (TRotateInfo), as the rotate dialog fills it and
// the viewed document carries it out.
#pragma once

#include <cstdint>

namespace kstv {

// Which way pages turn.
enum TRotateDirection : std::int32_t {
    RotateClockwise = 0,
    RotateCounterclockwise = 1,
    RotateHalfTurn = 2,
};

// Which pages a request names.
enum TRotateRange : std::int32_t {
    RotateAllPages = 0,
    RotatePageRange = 1, // FirstPage..LastPage
    RotateCurrentPage = 2,
};

// The pages of the range that turn, by number.
enum TRotateParity : std::int32_t {
    ParityAllPages = 0,
    ParityEvenPages = 1,
    ParityOddPages = 2,
};

// The pages of the range that turn, by their shape as shown.
enum TRotateOrientation : std::int32_t {
    OrientationAllPages = 0,
    OrientationPortraitPages = 1,
    OrientationLandscapePages = 2,
};

struct TRotateInfo {
    TRotateDirection Direction = RotateClockwise;
    TRotateRange RangeKind = RotateCurrentPage;
    std::int32_t FirstPage = 0; // 1-based
    std::int32_t LastPage = 0;
    std::int32_t MinPage = 0; // the document's first and last page
    std::int32_t MaxPage = 0;
    TRotateParity PageParity = ParityAllPages;
    TRotateOrientation Orientation = OrientationAllPages;

    void Assign(const TRotateInfo& Source) { *this = Source; }
    // Puts the request in order (MinPage..MaxPage swapped when reversed, the
    // range clamped into them, the parity filter applied to its ends) and
    // answers whether it can be carried out.
    bool Validate();
};

} // namespace kstv
