// The rotate request's validation: ranges put in order and clamped into the
// document, parity filters applied to the range's ends, bad values refused.
#include "reader/document/rotate_info.h"

#include <gtest/gtest.h>

namespace {

using kstv::TRotateInfo;

// Each row runs Validate on its own request and checks both the verdict and the range it leaves
// behind.
TEST(RotateInfoTest, ValidationTable)
{
    struct Case {
        TRotateInfo In;
        bool Valid;
        // The range expected after Validate. Refused rows check it too: 3..3 with even pages only
        // holds no page, so it fails and stays 3..3.
        std::int32_t First;
        std::int32_t Last;
    };
    // RangeKind must be set here, since a default request is RotateCurrentPage, whose range is not
    // clamped.
    const auto Range = [](std::int32_t First, std::int32_t Last, std::int32_t Min, std::int32_t Max,
                          TRotateParity Parity = ParityAllPages) {
        TRotateInfo I;
        I.RangeKind = RotatePageRange;
        I.FirstPage = First;
        I.LastPage = Last;
        I.MinPage = Min;
        I.MaxPage = Max;
        I.PageParity = Parity;
        return I;
    };
    // The 0..0 given here is replaced by the bounds, 1..12.
    TRotateInfo All = Range(0, 0, 1, 12);
    All.RangeKind = RotateAllPages;
    TRotateInfo BadDirection = Range(1, 2, 1, 5);
    BadDirection.Direction = static_cast<TRotateDirection>(3);
    // A lowest page of 0 is refused, though 1..2 itself would fit.
    TRotateInfo NoMin = Range(1, 2, 0, 5);
    // Pages 7..9 pass unchanged despite a MaxPage of 5, as the bounds are not applied to this
    // kind.
    TRotateInfo Current = Range(7, 9, 1, 5);
    Current.RangeKind = RotateCurrentPage;
    // Here the bounds are reversed, 9 and 1, and 2..4 is still accepted as lying within 1..9.
    TRotateInfo Swapped = Range(2, 4, 9, 1);
    // Parity moves an end inward to the nearest matching page: 3..6 even becomes 4..6, 2..7 odd
    // becomes 3..7.
    const Case Cases[] = {
        {Range(9, 3, 1, 20), true, 3, 9},
        {Range(9, 3, 1, 5), true, 3, 5},
        {Range(3, 3, 1, 9, ParityEvenPages), false, 3, 3},
        {Range(3, 6, 1, 9, ParityEvenPages), true, 4, 6},
        {Range(2, 2, 1, 9, ParityOddPages), false, 2, 2},
        {Range(2, 7, 1, 9, ParityOddPages), true, 3, 7},
        {All, true, 1, 12},
        {BadDirection, false, 1, 2},
        {NoMin, false, 1, 2},
        {Current, true, 7, 9},
        {Swapped, true, 2, 4},
    };
    for (const Case& C : Cases) {
        // Validate rewrites the range in place, so it works on a copy and C.In keeps the original
        // numbers for the failure messages.
        TRotateInfo Info = C.In;
        EXPECT_EQ(Info.Validate(), C.Valid) << C.In.FirstPage << ".." << C.In.LastPage;
        EXPECT_EQ(Info.FirstPage, C.First) << C.In.FirstPage << ".." << C.In.LastPage;
        EXPECT_EQ(Info.LastPage, C.Last) << C.In.FirstPage << ".." << C.In.LastPage;
    }
    TRotateInfo Copy;
    Copy.Assign(Range(4, 5, 1, 6, ParityOddPages));
    EXPECT_EQ(Copy.PageParity, ParityOddPages);
    EXPECT_EQ(TRotateInfo().RangeKind, RotateCurrentPage);
}

} // namespace
