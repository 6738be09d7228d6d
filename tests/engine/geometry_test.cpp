/*
 * Tests the plane geometry (matrices, rects and the clipping of segments) and the small memory and
 * text utilities by calling each with worked numbers. Cases that differ only in their data stand
 * in tables of named rows, each run by one parameterised test. Several matrix and rect calls are
 * repeated with the result stored over an operand, which must not change the outcome. Outputs are
 * often prefilled with odd values, so that an entry the call fails to write shows up.
 */
#include "core/base/engine_heap.h"
#include "core/base/geometry.h"
#include "core/base/one_value_format.h"
#include "core/base/wide_text.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <string>

using namespace qv::core;

namespace {

// Takes the numbers in the order of the struct's initialisers, a d c b h v, so d comes second and
// b fourth. Swapping the two would go unnoticed only where they are equal.
void expectMatrix(const PdfMatrix& m, double a, double d, double c, double b, double h, double v)
{
    EXPECT_DOUBLE_EQ(m.a, a);
    EXPECT_DOUBLE_EQ(m.d, d);
    EXPECT_DOUBLE_EQ(m.c, c);
    EXPECT_DOUBLE_EQ(m.b, b);
    EXPECT_DOUBLE_EQ(m.h, h);
    EXPECT_DOUBLE_EQ(m.v, v);
}

// Allows 1e-9, as points come out of several roundings; expectMatrix allows only the 4 units in
// the last place of EXPECT_DOUBLE_EQ.
void expectPoint(const PdfPoint& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

} // namespace

TEST(Matrix, OrderConversionExchangesPositionsOneAndThree)
{
    const PdfMatrix engine{1, 2, 3, 4, 5, 6};
    PdfMatrix sdk;
    // The call returns its source, not its destination. Only the second and fourth numbers change
    // places, so 1, 2, 3, 4 becomes 1, 4, 3, 2 and a second exchange restores the start.
    EXPECT_EQ(PdfMatrixToSdk(&sdk, &engine), &engine);
    expectMatrix(sdk, 1, 4, 3, 2, 5, 6);
    PdfMatrix back;
    EXPECT_EQ(PdfMatrixFromSdk(&back, &sdk), &sdk);
    expectMatrix(back, 1, 2, 3, 4, 5, 6);
    // In place too.
    PdfMatrix self = engine;
    // Source and destination are one object here, so the exchange must hold one value aside or
    // both places would end up with the same number.
    PdfMatrixToSdk(&self, &self);
    expectMatrix(self, 1, 4, 3, 2, 5, 6);
}

TEST(Matrix, IdentityTranslationScaleTranslate)
{
    PdfMatrix m{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(PdfMatrixIdentity(&m), &m);
    expectMatrix(m, 1, 1, 0, 0, 0, 0);

    PdfMatrixTranslation(7, -8, &m);
    expectMatrix(m, 1, 1, 0, 0, 7, -8);

    PdfMatrix s;
    PdfMatrixIdentity(&s);
    PdfMatrixScale(2, 3, &s);
    expectMatrix(s, 2, 3, 0, 0, 0, 0);

    // The scale acts before the matrix: its translation is untouched.
    PdfMatrix t{1, 1, 4, 5, 5, 6};
    // The x factor 2 multiplies a and b, the y factor 3 multiplies c and d: b goes from 5 to 10
    // and c from 4 to 12.
    PdfMatrixScale(2, 3, &t);
    expectMatrix(t, 2, 3, 12, 10, 5, 6);

    // The shift acts after the matrix, so it is added unscaled: 5 + 1 and 6 - 1.
    PdfMatrixTranslate(1, -1, &t);
    expectMatrix(t, 2, 3, 12, 10, 6, 5);
}

TEST(Matrix, MultiplyAppliesFirstOperandFirstAndAllowsAliasing)
{
    // P scales by 2, Q translates by (10, 20): P then Q maps (1, 1) to (12, 22).
    PdfMatrix P{2, 2, 0, 0, 0, 0};
    PdfMatrix Q;
    PdfMatrixTranslation(10, 20, &Q);
    PdfMatrix out;
    PdfMatrixMultiply(&P, &Q, &out);
    PdfPoint p;
    PdfMatrixTransformXY(1, 1, &out, &p);
    expectPoint(p, 12, 22);

    // A general pair, checked against the formulas and against aliasing.
    const PdfMatrix A{1.5, -0.5, 2, 3, 4, 5}; // a d c b h v
    const PdfMatrix B{0.25, 7, -1, 2, -3, 11};
    PdfMatrix separate;
    PdfMatrixMultiply(&A, &B, &separate);
    EXPECT_DOUBLE_EQ(separate.a, 1.5 * 0.25 + 3 * -1);
    EXPECT_DOUBLE_EQ(separate.b, 1.5 * 2 + 3 * 7);
    EXPECT_DOUBLE_EQ(separate.c, 2 * 0.25 + -0.5 * -1);
    EXPECT_DOUBLE_EQ(separate.d, 2 * 2 + -0.5 * 7);
    // The offset of A passes through the linear part of B before B's own offset is added: h = 1 -
    // 5 - 3 = -7.
    EXPECT_DOUBLE_EQ(separate.h, 4 * 0.25 + 5 * -1 + -3);
    EXPECT_DOUBLE_EQ(separate.v, 4 * 2 + 5 * 7 + 11);

    PdfMatrix first = A;
    EXPECT_EQ(PdfMatrixMultiply(&first, &B, &first), &first);
    // Asks for identical bits, not just close values: the aliased call must read all it needs from
    // an operand before writing over it.
    EXPECT_EQ(std::memcmp(&first, &separate, sizeof separate), 0);
    PdfMatrix second = B;
    PdfMatrixMultiply(&A, &second, &second);
    EXPECT_EQ(std::memcmp(&second, &separate, sizeof separate), 0);
    PdfMatrix both = A;
    PdfMatrix expectSquare;
    PdfMatrixMultiply(&A, &A, &expectSquare);
    // The hardest case of aliasing: both operands and the result are one object.
    PdfMatrixMultiply(&both, &both, &both);
    EXPECT_EQ(std::memcmp(&both, &expectSquare, sizeof both), 0);
}

namespace {

struct MatrixInverse {
    const char* name;
    PdfMatrix m;
    // The expected return value: 1 when the determinant was smaller than 1e-6 in size and the
    // divisor was replaced, else 0.
    int32_t clamped;
    PdfMatrix expected;
};

// The inverse exchanges a and d and divides by the determinant. In SmallNegativeDeterminant the
// replaced divisor keeps its sign and gives 1e6 and -0.5, where the true one, -5e-7, would give
// 2e6 and -1. In ScaleAndTranslation the offset is undone in scaled units: -6 * 0.5 = -3 and -8 *
// 0.25 = -2.
const MatrixInverse kMatrixInverses[] = {
    {"Identity", {1, 1, 0, 0, 0, 0}, 0, {1, 1, 0, 0, 0, 0}},
    {"ZeroMatrix", {0, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},
    // det = a*d - b*c = -5e-7: divided by -1e-6.
    {"SmallNegativeDeterminant", {5e-7, -1, 0, 0, 0, 0}, 1, {-1 / -1e-6, 5e-7 / -1e-6, 0, 0, 0, 0}},
    {"ScaleAndTranslation", {2, 4, 0, 0, 6, 8}, 0, {0.5, 0.25, 0, 0, -3, -2}},
};

class MatrixInverseOf : public ::testing::TestWithParam<MatrixInverse> {};

} // namespace

TEST_P(MatrixInverseOf, ClampsNearSingularDeterminants)
{
    const MatrixInverse& c = GetParam();
    // Filled with 7, so the zeros expected for the zero matrix must really be written.
    PdfMatrix out{7, 7, 7, 7, 7, 7};
    EXPECT_EQ(PdfMatrixInverse(&c.m, &out), c.clamped);
    expectMatrix(out, c.expected.a, c.expected.d, c.expected.c, c.expected.b, c.expected.h, c.expected.v);
    PdfMatrix self = c.m;
    EXPECT_EQ(PdfMatrixInverse(&self, &self), c.clamped);
    EXPECT_EQ(std::memcmp(&self, &out, sizeof out), 0);
}

INSTANTIATE_TEST_SUITE_P(Matrices, MatrixInverseOf, ::testing::ValuesIn(kMatrixInverses), kestrova::test::RowName());

TEST(Matrix, InverseOfAGeneralMatrix)
{
    // A general matrix: M then its inverse is the identity.
    const PdfMatrix m{3, 2, 1, -1, 10, -4};
    PdfMatrix inv, product;
    EXPECT_EQ(PdfMatrixInverse(&m, &inv), 0);
    PdfMatrixMultiply(&m, &inv, &product);
    EXPECT_NEAR(product.a, 1, 1e-12);
    EXPECT_NEAR(product.d, 1, 1e-12);
    EXPECT_NEAR(product.b, 0, 1e-12);
    EXPECT_NEAR(product.c, 0, 1e-12);
    EXPECT_NEAR(product.h, 0, 1e-12);
    EXPECT_NEAR(product.v, 0, 1e-12);
    // A determinant of exactly the tolerance is kept.
    const PdfMatrix edge{1e-6, 1, 0, 0, 0, 0};
    EXPECT_EQ(PdfMatrixInverse(&edge, &inv), 0);
}

TEST(Matrix, TransformPointVectorAndAliasing)
{
    const PdfMatrix m{2, 3, 5, 7, 11, 13}; // x' = 2x + 5y + 11, y' = 7x + 3y + 13
    PdfPoint p{1, 2};
    // The point is both input and output. If x were overwritten first, y would come out as 7 * 23
    // + 6 + 13 = 180 instead of 26.
    PdfMatrixTransformPoint(&p, &m, &p);
    expectPoint(p, 2 + 10 + 11, 7 + 6 + 13);
    PdfPoint v{1, 2};
    // A vector takes the linear part only: 2 + 10 = 12 and 7 + 6 = 13, without the offset (11,
    // 13).
    PdfMatrixTransformVector(&v, &m, &v);
    expectPoint(v, 12, 13);
    PdfPoint xy;
    PdfMatrixTransformXY(1, 2, &m, &xy);
    expectPoint(xy, 23, 26);
}

TEST(Rect, TransformCornersDoesNotNormalise)
{
    PdfRect r{0, 0, 10, 20};
    const PdfMatrix flip{-1, -1, 0, 0, 100, 200};
    // Each corner stays in its own place: (0, 0) goes to (100, 200) and (10, 20) to (90, 180). x1
    // then exceeds x2, so a caller that needs ordered corners must normalise afterwards.
    PdfRectTransformCorners(&r, &flip);
    EXPECT_DOUBLE_EQ(r.x1, 100);
    EXPECT_DOUBLE_EQ(r.y1, 200);
    EXPECT_DOUBLE_EQ(r.x2, 90);
    EXPECT_DOUBLE_EQ(r.y2, 180);
}

TEST(Rect, TransformBoundsUsesLinearPartAndWritesTopAsLargerY)
{
    // A pure translation leaves the extent where it was.
    const PdfRect in{10, 50, 30, 20};
    PdfMatrix shift;
    PdfMatrixTranslation(1000, 2000, &shift);
    PdfRect out;
    PdfRectTransformBounds(&in, &out, &shift);
    EXPECT_DOUBLE_EQ(out.x1, 10);
    EXPECT_DOUBLE_EQ(out.y1, 50); // top: the larger y
    EXPECT_DOUBLE_EQ(out.x2, 30);
    EXPECT_DOUBLE_EQ(out.y2, 20);

    // A quarter turn (x, y) -> (-y, x): corners span x -50..-20, y 10..30.
    const PdfMatrix turn{0, 0, -1, 1, 7, 7};
    PdfRect r = in;
    // The rect is read and written in place, and the offset 7, 7 leaves no trace in the result. y1
    // receives the larger y, the reverse of PdfRectNormalize, which puts the smaller one there.
    PdfRectTransformBounds(&r, &r, &turn);
    EXPECT_DOUBLE_EQ(r.x1, -50);
    EXPECT_DOUBLE_EQ(r.y1, 30);
    EXPECT_DOUBLE_EQ(r.x2, -20);
    EXPECT_DOUBLE_EQ(r.y2, 10);
}

TEST(Rect, NormalizeEmptyAndUnion)
{
    PdfRect r{5, 8, 1, 2};
    PdfRectNormalize(&r);
    EXPECT_EQ(r.x1, 1);
    EXPECT_EQ(r.y1, 2);
    EXPECT_EQ(r.x2, 5);
    EXPECT_EQ(r.y2, 8);

    // Empty means that all four coordinates are below 1e-6 in size, not that the area is zero:
    // {-3, 0, 0, 0} has no height and still counts as not empty.
    struct EmptyCase {
        PdfRect r;
        int32_t empty;
    };
    const EmptyCase emptyCases[] = {
        {{0, 0, 0, 0}, 1},     {{9e-7, -9e-7, 0, 0}, 1}, {{0, 0, 1e-6, 0}, 0}, // exactly the tolerance is not empty
        {{0, 0, 0, -1e-6}, 0}, {{-3, 0, 0, 0}, 0},
    };
    for (const EmptyCase& c : emptyCases)
        EXPECT_EQ(PdfRectIsEmpty(&c.r), c.empty) << c.r.x1 << " " << c.r.y1 << " " << c.r.x2 << " " << c.r.y2;

    // From nothing: the destination becomes the source.
    PdfRect acc{0, 0, 0, 0};
    const PdfRect a{10, 20, 30, 40};
    PdfRectUnion(&a, &acc);
    EXPECT_EQ(std::memcmp(&acc, &a, sizeof a), 0);
    const PdfRect b{-5, 25, 15, 60};
    // Takes the smaller x1 and y1 and the larger x2 and y2: y1 stays 20 against 25, and y2 grows
    // from 40 to 60. This presumes that both rects are normalised.
    PdfRectUnion(&b, &acc);
    EXPECT_EQ(acc.x1, -5);
    EXPECT_EQ(acc.y1, 20);
    EXPECT_EQ(acc.x2, 30);
    EXPECT_EQ(acc.y2, 60);
    // Only the destination is tested for emptiness: a zero source pulls in the origin.
    PdfRect far{10, 20, 30, 40};
    const PdfRect zero{0, 0, 0, 0};
    PdfRectUnion(&zero, &far);
    EXPECT_EQ(far.x1, 0);
    EXPECT_EQ(far.y1, 0);
    EXPECT_EQ(far.x2, 30);
    EXPECT_EQ(far.y2, 40);
}

namespace {

const PdfRect kTenByTen{0, 0, 10, 10};

struct PointOutcode {
    const char* name;
    PdfPoint p;
    // A sum of bits: 1 below, 2 left, 4 above, 8 right. A point past a corner has two of them, so
    // (11, 11) gives 8 + 4 = 12.
    int32_t code;
};

const PointOutcode kPointOutcodes[] = {
    {"Inside", {5, 5}, 0},
    {"TheLowerLeftCorner", {0, 0}, 0}, // on an edge counts as inside
    {"TheUpperRightCorner", {10, 10}, 0},
    {"TheRightEdge", {10, 5}, 0},
    {"Above", {5, 11}, 4},
    {"Below", {5, -1}, 1},
    {"RightOf", {11, 5}, 8},
    {"LeftOf", {-1, 5}, 2},
    {"AboveRight", {11, 11}, 12},
    {"BelowLeft", {-1, -1}, 3},
    {"BelowRight", {11, -1}, 9},
    {"AboveLeft", {-1, 11}, 6},
};

class RectPointOutcode : public ::testing::TestWithParam<PointOutcode> {};

} // namespace

TEST_P(RectPointOutcode, SaysWhereThePointLies)
{
    EXPECT_EQ(PdfPointOutcode(&GetParam().p, &kTenByTen), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Points, RectPointOutcode, ::testing::ValuesIn(kPointOutcodes), kestrova::test::RowName());

namespace {

struct ClippedSegment {
    const char* name;
    PdfPoint p1, p2;
    int32_t result;
    // The expected end points. Where the result is 0 they repeat p1 and p2, since a miss hands
    // back the segment unclipped.
    PdfPoint q1, q2;
};

// LeftEdgeToTopEdge rises 2 per unit of x, so it enters at (0, 8) and leaves at (1, 10).
// MissesTheCorner meets x = 0 at y = 11, already above the rect, so a crossing with one edge does
// not prove a hit. TouchesACorner meets the rect in (0, 10) alone, and both ends fall together
// there.
const ClippedSegment kClippedSegments[] = {
    {"Inside", {2, 3}, {8, 7}, 1, {2, 3}, {8, 7}},
    {"WhollyLeft", {-5, 1}, {-1, 9}, 0, {-5, 1}, {-1, 9}},
    {"WhollyAbove", {-5, 12}, {20, 15}, 0, {-5, 12}, {20, 15}},
    {"LeftEdgeToTopEdge", {-2, 4}, {4, 16}, 1, {0, 8}, {1, 10}},
    {"StraightThrough", {-5, 5}, {15, 5}, 1, {0, 5}, {10, 5}},
    {"VerticalThrough", {5, -5}, {5, 15}, 1, {5, 0}, {5, 10}},
    // Both outside on different sides, missing the rect past a corner.
    {"MissesTheCorner", {-2, 9}, {2, 13}, 0, {-2, 9}, {2, 13}},
    {"TouchesACorner", {-1, 9}, {1, 11}, 1, {0, 10}, {0, 10}},
};

class RectClipSegment : public ::testing::TestWithParam<ClippedSegment> {};

} // namespace

TEST_P(RectClipSegment, KeepsThePartInside)
{
    const ClippedSegment& c = GetParam();
    // Filled with 99, so the rows with result 0 also show that the outputs are written on a miss.
    PdfPoint q1{99, 99}, q2{99, 99};
    EXPECT_EQ(PdfClipSegment(&c.p1, &c.p2, &kTenByTen, &q1, &q2), c.result);
    expectPoint(q1, c.q1.x, c.q1.y);
    expectPoint(q2, c.q2.x, c.q2.y);
}

INSTANTIATE_TEST_SUITE_P(Segments, RectClipSegment, ::testing::ValuesIn(kClippedSegments), kestrova::test::RowName());

TEST(Rect, ClipSegmentAlwaysEndsOnUnsettledInput)
{
    // NaN and infinite coordinates make crossing points that never settle on
    // an edge; the clip must still end, with the unclipped points.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PdfRect r{0, 0, 10, 10};
    const PdfRect nanRect{0, 0, nan, 10};
    // In the last pair the coordinates are finite, but their difference, 2e308, overflows a double
    // to infinity.
    const PdfPoint tests[][2] = {
        {{-inf, 5}, {inf, 5}},
        {{-1, 5}, {inf, inf}},
        {{-1e308, -1e308}, {1e308, 1e308}},
    };
    for (const auto& seg : tests) {
        PdfPoint q1, q2;
        const int32_t result = PdfClipSegment(&seg[0], &seg[1], &r, &q1, &q2);
        EXPECT_TRUE(result == 0 || result == 1);
    }
    // Here the segment is ordinary and the right edge of the rect is NaN. Ordered comparisons with
    // NaN are false, so no point ever lies to the right of that edge.
    PdfPoint a{-5, 5}, b{15, 5}, q1, q2;
    const int32_t result = PdfClipSegment(&a, &b, &nanRect, &q1, &q2);
    EXPECT_TRUE(result == 0 || result == 1);
}

namespace {

struct SegmentHit {
    const char* name;
    PdfPoint p1, p2;
    int32_t hit;
};

// The NearlyVertical rows span only 1e-7 in x, where a slope would be about 8 / 1e-7 = 8e7. The y
// range of the segment decides instead: 12..20 lies above the rect, 2..3 inside it.
const SegmentHit kSegmentHits[] = {
    {"Crossing", {-5, 5}, {15, 5}, 1},
    {"Inside", {2, 2}, {3, 3}, 1},
    {"LeftOfIt", {-5, 0}, {-1, 10}, 0},
    {"PassesAbove", {-5, 11}, {15, 12}, 0},
    {"DiagonalMissesTheCorner", {-2, 9}, {2, 13}, 0},
    {"TouchesACornerExactly", {-1, 9}, {1, 11}, 1},
    {"VerticalThrough", {5, -5}, {5, 15}, 1},
    {"VerticalAbove", {5, 11}, {5, 15}, 0},
    {"NearlyVerticalUsesItsOwnYRange", {5, 12}, {5 + 1e-7, 20}, 0},
    {"NearlyVerticalInside", {5, 2}, {5 + 1e-7, 3}, 1},
};

class RectSegmentHits : public ::testing::TestWithParam<SegmentHit> {};

} // namespace

TEST_P(RectSegmentHits, TheRect)
{
    const double x1 = 0, y1 = 0, x2 = 10, y2 = 10;
    const SegmentHit& c = GetParam();
    EXPECT_EQ(PdfSegmentHitsRect(&c.p1, &c.p2, &x1, &y1, &x2, &y2), c.hit);
}

INSTANTIATE_TEST_SUITE_P(Segments, RectSegmentHits, ::testing::ValuesIn(kSegmentHits), kestrova::test::RowName());

TEST(SmallUtilities, ZeroFreeFlags)
{
    void* nothing = nullptr;
    // False means there was nothing to do: either no pointer variable was given, or the variable
    // holds null.
    EXPECT_FALSE(PdfZeroFree(nullptr, true, true));
    EXPECT_FALSE(PdfZeroFree(&nothing, true, true));

    // Free clear, clear set: zeroed to its usable size, pointer nulled, block kept.
    unsigned char* block = static_cast<unsigned char*>(std::malloc(20));
    // malloc may hand out more than the 20 bytes asked for. The whole usable size is filled and
    // checked, because that is how much the call must clear.
    const size_t usable = malloc_usable_size(block);
    std::memset(block, 0xAB, usable);
    // A second pointer to the block, because the call nulls the one it is given; block keeps the
    // address for the checks and for the call that frees it.
    void* held = block;
    EXPECT_TRUE(PdfZeroFree(&held, false, true));
    EXPECT_EQ(held, nullptr);
    for (size_t i = 0; i < usable; ++i)
        ASSERT_EQ(block[i], 0) << i;

    // Free set, clear clear: the pointer is left dangling for the caller.
    held = block;
    // This call releases the block, so from here on only the pointer may be compared, not the
    // bytes it points to.
    EXPECT_TRUE(PdfZeroFree(&held, true, false));
    EXPECT_EQ(held, block);

    void* other = std::malloc(8);
    EXPECT_TRUE(PdfZeroFree(&other, true, true));
    EXPECT_EQ(other, nullptr);
}

TEST(SmallUtilities, HeapCopyText)
{
    EXPECT_EQ(heapCopyText(nullptr), nullptr);
    // An empty text gives null as well, not an empty copy, so a caller has to expect null for
    // both.
    EXPECT_EQ(heapCopyText(""), nullptr);
    char* copy = heapCopyText("Helv");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Helv");
    // The copy belongs to the caller and is released with std::free.
    std::free(copy);
}

namespace {

struct OneIntegerFormat {
    const char* name;
    const char* format;
    int32_t value;
    const char* expected;
};

// Length modifiers narrow the value first: 70000 as a short is 70000 - 65536 = 4464, and -1 as an
// unsigned short is 65535. ZeroWithoutPrefix follows the C rule that # adds no prefix to a zero.
const OneIntegerFormat kOneIntegerFormats[] = {
    {"TextBefore", "Quality %u", 75, "Quality 75"},
    {"Signed", "%d", -42, "-42"},
    {"Integer", "%i", 7, "7"},
    {"UnsignedOfNegative", "%u", -1, "4294967295"},
    {"Hex", "%x", 255, "ff"},
    {"UpperHex", "%X", 255, "FF"},
    {"HexWithPrefix", "%#x", 255, "0xff"},
    {"ZeroWithoutPrefix", "%#X", 0, "0"},
    {"Width", "%5d|", 42, "   42|"},
    {"LeftAligned", "%-5d|", 42, "42   |"},
    {"ZeroPadded", "%05d", -42, "-0042"},
    {"Precision", "%.3u", 7, "007"},
    {"Short", "%hd", 70000, "4464"},
    {"UnsignedShort", "%hu", -1, "65535"},
    {"Long", "%lu", 12, "12"},
    {"CharacterAndPercent", "%c%%", 'A', "A%"},
    {"PercentBefore", "100%% %d", 5, "100% 5"},
    {"TheLeastInteger", "%d", std::numeric_limits<int32_t>::min(), "-2147483648"},
};

class SmallUtilitiesSprintf : public ::testing::TestWithParam<OneIntegerFormat> {};

} // namespace

TEST_P(SmallUtilitiesSprintf, FormatsOneIntegerWithinCapacity)
{
    const OneIntegerFormat& c = GetParam();
    char buf[64];
    // The Z filling means that the terminator found by the comparison was written by the call.
    std::memset(buf, 'Z', sizeof buf);
    const int32_t n = PdfSprintf(buf, sizeof buf, c.format, c.value);
    EXPECT_STREQ(buf, c.expected);
    // The result is the length without the terminator.
    EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Formats, SmallUtilitiesSprintf, ::testing::ValuesIn(kOneIntegerFormats),
                         kestrova::test::RowName());

TEST(SmallUtilities, SprintfRefusesUnsafeFormatsAndHonoursCapacity)
{
    // A format passes only with exactly one conversion that takes an integer. Refused are
    // conversions of other types, two conversions or none, a width taken from an argument and a
    // huge width; the result is then 0 with an empty buffer.
    const char* refused[] = {"%s", "%n", "%d %d", "%p", "%f", "no conversion", "%*d", "%ls", "%", "%99999d", "%I64d"};
    for (const char* format : refused) {
        char buf[16];
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(PdfSprintf(buf, sizeof buf, format, 1), 0) << format;
        EXPECT_STREQ(buf, "") << format;
    }

    char small[8];
    std::memset(small, 'Z', sizeof small);
    // The capacity of 6 includes the terminator, so five characters fit. The return value is the 5
    // written, not the 11 of the full text that snprintf would report.
    EXPECT_EQ(PdfSprintf(small, 6, "Quality %u", 100), 5);
    EXPECT_STREQ(small, "Quali");
    EXPECT_EQ(small[6], 'Z'); // nothing beyond the capacity

    char one[2] = {'Z', 'Z'};
    // Capacity 1 leaves room for the terminator alone.
    EXPECT_EQ(PdfSprintf(one, 1, "%u", 9), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'Z');
    // With no capacity, no buffer or no format the call returns 0.
    EXPECT_EQ(PdfSprintf(one, 0, "%u", 9), 0);
    EXPECT_EQ(PdfSprintf(nullptr, 10, "%u", 9), 0);
    EXPECT_EQ(PdfSprintf(one, 2, nullptr, 9), 0);
}

namespace {

struct WidePrefix {
    const char* name;
    const char16_t* text;
    const char16_t* prefix;
    int32_t result;
};

// An empty prefix gives 0, unlike std::u16string's compare over zero characters, which would call
// it a match. Null on either side gives 0 too, so callers need no check of their own.
const WidePrefix kWidePrefixes[] = {
    {"APrefix", u"Kestrova", u"Kes", 1},
    {"TheWholeText", u"Kestrova", u"Kestrova", 1},
    {"CaseCounts", u"Kestrova", u"kes", 0},
    {"ShorterThanThePrefix", u"Kes", u"Kestrova", 0},
    {"AnEmptyPrefix", u"Kestrova", u"", 0},
    {"AnEmptyText", u"", u"K", 0},
    {"NoText", nullptr, u"K", 0},
    {"NoPrefix", u"K", nullptr, 0},
    {"BeyondAscii", u"\u00e9t\u00e9", u"\u00e9", 1},
};

class SmallUtilitiesWideStartsWith : public ::testing::TestWithParam<WidePrefix> {};

} // namespace

TEST_P(SmallUtilitiesWideStartsWith, Rules)
{
    EXPECT_EQ(PdfWideStartsWith(GetParam().text, GetParam().prefix), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Texts, SmallUtilitiesWideStartsWith, ::testing::ValuesIn(kWidePrefixes),
                         kestrova::test::RowName());
