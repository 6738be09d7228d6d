/*
 * Checks the geometry between page space and device pixels, from single numbers up to whole pages.
 * The first tests cover rounding and the matrix operations: turning, inverting and mapping points
 * and rectangles. The later ones set a page's boxes, then its device transform, and compare mapped
 * points and device sizes with values worked out by hand. Most results are compared exactly,
 * because pixel positions must not drift; tolerances appear where a sine, cosine or inverse brings
 * in rounding error.
 */
#include "reader/document/gx_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace kstv;

// Trunc64 cuts toward zero, while RoundHalfUp behaves like floor(X + 0.5), so halves go up even
// below zero: -2.5 gives -2, but -1.7 gives -2 as well. NaN becomes 0, and values beyond the
// 64-bit range stop at its ends, where a plain cast would be undefined.
TEST(GxMathTest, Rounding)
{
    struct Case {
        double X;
        std::int64_t Trunc, Ceil, Round;
    };
    const double Nan = std::numeric_limits<double>::quiet_NaN();
    const double Inf = std::numeric_limits<double>::infinity();
    constexpr auto Max = std::numeric_limits<std::int64_t>::max();
    constexpr auto Min = std::numeric_limits<std::int64_t>::min();
    const Case Cases[] = {
        {2.5, 2, 3, 3},        {2.4, 2, 3, 2},        {-2.5, -2, -2, -2},     {-1.7, -1, -1, -2}, {-0.7, 0, 0, -1},
        {-0.3, 0, 0, 0},       {3.0, 3, 3, 3},        {0.0, 0, 0, 0},         {Nan, 0, 0, 0},     {Inf, Max, Max, Max},
        {-Inf, Min, Min, Min}, {1e30, Max, Max, Max}, {-1e30, Min, Min, Min},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(Trunc64(C.X), C.Trunc) << C.X;
        EXPECT_EQ(Ceil64(C.X), C.Ceil) << C.X;
        EXPECT_EQ(RoundHalfUp(C.X), C.Round) << C.X;
    }
    // RoundProc is a replaceable function pointer; this pins the rounding it starts with.
    EXPECT_EQ(RoundProc, &RoundHalfUp);
}

// Shows that a turn is combined with what the matrix already holds, while the offsets E and F stay
// as they were. Exact zeros are expected for quarter turns, which a computed cosine of 270 degrees
// would miss slightly.
TEST(GxMathTest, QuarterTurnsAreExactAndOtherAnglesFollowTheFormula)
{
    GxMatrix M;
    InitMatrix(M, 1, 1, 0, 0, 5, 7);
    MatrixRotate(M, 270);
    EXPECT_EQ(M.A, 0.0);
    EXPECT_EQ(M.D, 0.0);
    EXPECT_EQ(M.C, 1.0);
    EXPECT_EQ(M.B, -1.0);
    EXPECT_EQ(M.E, 5.0);
    EXPECT_EQ(M.F, 7.0);
    // 270 - 90 = 180 degrees in total, hence -1 on the diagonal. If the turn replaced the old one,
    // A would be 0 here.
    MatrixRotate(M, -90);
    EXPECT_EQ(M.A, -1.0);
    EXPECT_EQ(M.D, -1.0);
    GxMatrix R;
    // R is used without InitMatrix, so this also relies on a new GxMatrix being the identity.
    MatrixRotate(R, 30);
    EXPECT_NEAR(R.A, std::sqrt(3.0) / 2, 1e-15);
    EXPECT_NEAR(R.C, -0.5, 1e-15);
    EXPECT_NEAR(R.B, 0.5, 1e-15);
}

// MatrixInvert returns true when the matrix was too close to singular and a substitute determinant
// was used, and false for an ordinary inverse. Reading the result as success would turn its
// meaning round.
TEST(GxMathTest, InversionAndSingularMatrices)
{
    GxMatrix M, Inverse;
    // The determinant is 2 * 4 - 1 * 0.5 = 7.5, well away from zero, so mapping a point forth and
    // back must return it.
    InitMatrix(M, 2, 4, 1, 0.5, 10, -3);
    EXPECT_FALSE(MatrixInvert(M, Inverse));
    const GxPoint P{3, -8};
    const GxPoint Back = MatrixTransformPoint(MatrixTransformPoint(P, M), Inverse);
    EXPECT_NEAR(Back.X, P.X, 1e-12);
    EXPECT_NEAR(Back.Y, P.Y, 1e-12);

    InitMatrix(M, 0, 0, 0, 0, 1, 1);
    ASSERT_TRUE(MatrixInvert(M, Inverse)); // det 0 becomes +1e-6
    EXPECT_EQ(Inverse.E, 0.0);
    // Inverse.A is D divided by the determinant. With the determinant raised from 1e-7 to 1e-6 it
    // comes out as 0.1 instead of the true 1.
    InitMatrix(M, 1, 1e-7, 0, 0, 0, 0); // det 1e-7
    ASSERT_TRUE(MatrixInvert(M, Inverse));
    EXPECT_DOUBLE_EQ(Inverse.A, 1e-7 / 1e-6);
    InitMatrix(M, -1, 1e-7, 0, 0, 0, 0); // det -1e-7 keeps its sign
    ASSERT_TRUE(MatrixInvert(M, Inverse));
    EXPECT_DOUBLE_EQ(Inverse.A, -1e-7 / 1e-6);
}

// A flip or turn can swap a rectangle's edges, so the transforms must sort them again before
// returning.
TEST(GxMathTest, RectanglesComeBackInOrder)
{
    GxMatrix Flip;
    InitMatrix(Flip, 1, -1, 0, 0, 0, 100); // y downward
    GxIntRect R{10, 20, 30, 40};
    // y becomes 100 - y: the top 20 maps to 80 and the bottom 40 to 60, which are then exchanged
    // to give 60 and 80.
    MatrixTransformRect(R, Flip);
    EXPECT_EQ(R.Left, 10);
    EXPECT_EQ(R.Top, 60);
    EXPECT_EQ(R.Right, 30);
    EXPECT_EQ(R.Bottom, 80);
    GxDoubleRect D{0, 0, 1.5, 2.5};
    GxMatrix Turn;
    // A turn by 90 takes (x, y) to (-y, x), so the corner (1.5, 2.5) lands on (-2.5, 1.5) and X1
    // becomes the negative edge.
    MatrixRotate(Turn, 90);
    MatrixTransformDoubleRect(D, Turn);
    EXPECT_LE(D.X1, D.X2);
    EXPECT_LE(D.Y1, D.Y2);
    EXPECT_EQ(D.X1, -2.5);
    EXPECT_EQ(D.Y2, 1.5);
}

// A page is usable straight after construction: 612 by 792, with its transform already computed
// and no flip of y.
TEST(GxPageTest, ANewPageMapsPointsOneToOne)
{
    TGxPage Page;
    EXPECT_TRUE(Page.DeviceTransformComputed());
    for (const GxPoint P : {GxPoint{0, 0}, GxPoint{612, 792}, GxPoint{100, 50}}) {
        const GxPoint Q = MatrixTransformPoint(P, Page.PageToDevice());
        EXPECT_EQ(Q.X, P.X);
        EXPECT_EQ(Q.Y, P.Y);
    }
    EXPECT_EQ(Page.DeviceWidthInt(), 612);
    EXPECT_EQ(Page.DeviceHeightInt(), 792);
}

TEST(GxPageTest, TheEightOrientations)
{
    // Crop box (10, 20, 110, 220) at scales 2 and 3: W = 200, H = 600. The
    // crop box's top-left corner (10, 220) has u = 0, v = 600; the point
    // (30, 50) has u = 40, v = 90.
    struct Case {
        int Rotation;
        bool YDown;
        GxPoint TopLeft, Inner;
        std::int64_t Width, Height;
    };
    // With y up, the rotations 0 to 3 map (u, v) to (u, v), (v, W - u), (W - u, H - v) and (H - v,
    // u); y down then replaces y by the device height minus y. For rotation 1 the inner point (40,
    // 90) gives (90, 160) up and (90, 40) down. Odd rotations swap width and height.
    const Case Cases[] = {
        {0, false, {0, 600}, {40, 90}, 200, 600},    {0, true, {0, 0}, {40, 510}, 200, 600},
        {1, false, {600, 200}, {90, 160}, 600, 200}, {1, true, {600, 0}, {90, 40}, 600, 200},
        {2, false, {200, 0}, {160, 510}, 200, 600},  {2, true, {200, 600}, {160, 90}, 200, 600},
        {3, false, {0, 0}, {510, 40}, 600, 200},     {3, true, {0, 200}, {510, 160}, 600, 200},
    };
    for (const Case& C : Cases) {
        TGxPage Page;
        Page.SetPageBoxes(612, 792, 110, 220, 10, 20); // corners given the wrong way round
        // New boxes make the old transform stale, so SetDeviceTransform has to follow before
        // points are mapped.
        EXPECT_FALSE(Page.DeviceTransformComputed());
        Page.SetDeviceTransform(C.Rotation, true, 2, 3, C.YDown);
        const auto Where = [&](GxPoint P) { return MatrixTransformPoint(P, Page.PageToDevice()); };
        const std::string Name = "rotation " + std::to_string(C.Rotation) + (C.YDown ? " down" : " up");
        const GxPoint TopLeft = Where({10, 220});
        const GxPoint Inner = Where({30, 50});
        EXPECT_EQ(TopLeft.X, C.TopLeft.X) << Name;
        EXPECT_EQ(TopLeft.Y, C.TopLeft.Y) << Name;
        EXPECT_EQ(Inner.X, C.Inner.X) << Name;
        EXPECT_EQ(Inner.Y, C.Inner.Y) << Name;
        EXPECT_EQ(Page.DeviceWidthInt(), C.Width) << Name;
        EXPECT_EQ(Page.DeviceHeightInt(), C.Height) << Name;
        const GxPoint Back = MatrixTransformPoint(Inner, Page.DeviceToPage());
        EXPECT_NEAR(Back.X, 30, 1e-9) << Name;
        EXPECT_NEAR(Back.Y, 50, 1e-9) << Name;
        // The crop box fills the device exactly.
        GxDoubleRect Crop = Page.CropBox();
        // Works in place on the local rectangle and returns sorted edges, so the same four checks
        // hold for every orientation.
        MatrixTransformDoubleRect(Crop, Page.PageToDevice());
        EXPECT_EQ(Crop.X1, 0) << Name;
        EXPECT_EQ(Crop.Y1, 0) << Name;
        EXPECT_EQ(Crop.X2, C.Width) << Name;
        EXPECT_EQ(Crop.Y2, C.Height) << Name;
    }
}

// The crop box is 100 by 200, so at scale 2 the device is 200 by 400, and 400 by 200 after a
// quarter turn. The top-left corner moves from (0, 0) to (400, 0), the device's top right.
TEST(GxPageTest, ScaleTwoCropBoxExamples)
{
    TGxPage Page;
    Page.SetPageBoxes(612, 792, 10, 20, 110, 220);
    Page.SetDeviceTransform(0, true, 2, 2, true);
    GxPoint Q = MatrixTransformPoint({10, 220}, Page.PageToDevice());
    EXPECT_EQ(Q.X, 0);
    EXPECT_EQ(Q.Y, 0);
    Q = MatrixTransformPoint({110, 20}, Page.PageToDevice());
    EXPECT_EQ(Q.X, 200);
    EXPECT_EQ(Q.Y, 400);
    Page.SetDeviceTransform(1, true, 2, 2, true);
    Q = MatrixTransformPoint({10, 220}, Page.PageToDevice());
    EXPECT_EQ(Q.X, 400);
    EXPECT_EQ(Q.Y, 0);
    EXPECT_EQ(Page.DeviceWidthInt(), 400);
    EXPECT_EQ(Page.DeviceHeightInt(), 200);
    // A rotation outside 0..3 keeps the previous one.
    Page.SetDeviceTransform(7, true, 2, 2, true);
    EXPECT_EQ(Page.Rotation(), 1);
}

// Sizes too small to use become 1, and scales too close to zero become 1e-6 with their sign kept,
// so -1e-9 gives -1e-6. GivenScaleX still reports the 0 that was passed in.
TEST(GxPageTest, DegenerateSizesAndScales)
{
    TGxPage Page;
    Page.SetPageBoxes(0, 1e-9, 0, 0, 0, 0);
    EXPECT_EQ(Page.PageWidth(), 1);
    EXPECT_EQ(Page.PageHeight(), 1);
    Page.SetDeviceTransform(0, false, 0, -1e-9, true);
    EXPECT_EQ(Page.ScaleX(), 1e-6);
    EXPECT_EQ(Page.ScaleY(), -1e-6);
    EXPECT_EQ(Page.GivenScaleX(), 0);
    EXPECT_GE(Page.DeviceWidth(), 1e-6);
    EXPECT_GE(Page.DeviceHeight(), 1e-6);
    // The near-singular matrix still inverts to finite numbers: a mouse
    // position never maps to infinity or NaN.
    const GxPoint Back = MatrixTransformPoint({100, 100}, Page.DeviceToPage());
    EXPECT_TRUE(std::isfinite(Back.X));
    EXPECT_TRUE(std::isfinite(Back.Y));
}

} // namespace
