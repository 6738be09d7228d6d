#include "core/base/engine_heap.h"
#include "core/base/geometry.h"
#include "core/base/one_value_format.h"
#include "core/base/wide_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <string>

using namespace qv::core;

namespace {

void expectMatrix(const PdfMatrix& m, double a, double d, double c, double b, double h, double v)
{
    EXPECT_DOUBLE_EQ(m.a, a);
    EXPECT_DOUBLE_EQ(m.d, d);
    EXPECT_DOUBLE_EQ(m.c, c);
    EXPECT_DOUBLE_EQ(m.b, b);
    EXPECT_DOUBLE_EQ(m.h, h);
    EXPECT_DOUBLE_EQ(m.v, v);
}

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
    EXPECT_EQ(PdfMatrixToSdk(&sdk, &engine), &engine);
    expectMatrix(sdk, 1, 4, 3, 2, 5, 6);
    PdfMatrix back;
    EXPECT_EQ(PdfMatrixFromSdk(&back, &sdk), &sdk);
    expectMatrix(back, 1, 2, 3, 4, 5, 6);
    // In place too.
    PdfMatrix self = engine;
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
    PdfMatrixScale(2, 3, &t);
    expectMatrix(t, 2, 3, 12, 10, 5, 6);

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
    EXPECT_DOUBLE_EQ(separate.h, 4 * 0.25 + 5 * -1 + -3);
    EXPECT_DOUBLE_EQ(separate.v, 4 * 2 + 5 * 7 + 11);

    PdfMatrix first = A;
    EXPECT_EQ(PdfMatrixMultiply(&first, &B, &first), &first);
    EXPECT_EQ(std::memcmp(&first, &separate, sizeof separate), 0);
    PdfMatrix second = B;
    PdfMatrixMultiply(&A, &second, &second);
    EXPECT_EQ(std::memcmp(&second, &separate, sizeof separate), 0);
    PdfMatrix both = A;
    PdfMatrix expectSquare;
    PdfMatrixMultiply(&A, &A, &expectSquare);
    PdfMatrixMultiply(&both, &both, &both);
    EXPECT_EQ(std::memcmp(&both, &expectSquare, sizeof both), 0);
}

TEST(Matrix, InverseClampsNearSingularDeterminants)
{
    struct Case {
        const char* what;
        PdfMatrix m;
        int32_t clamped;
        PdfMatrix expected;
    };
    const Case cases[] = {
        {"identity", {1, 1, 0, 0, 0, 0}, 0, {1, 1, 0, 0, 0, 0}},
        {"zero matrix", {0, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},
        // det = a*d - b*c = -5e-7: divided by -1e-6.
        {"small negative determinant", {5e-7, -1, 0, 0, 0, 0}, 1, {-1 / -1e-6, 5e-7 / -1e-6, 0, 0, 0, 0}},
        {"scale and translation", {2, 4, 0, 0, 6, 8}, 0, {0.5, 0.25, 0, 0, -3, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfMatrix out{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(PdfMatrixInverse(&c.m, &out), c.clamped);
        expectMatrix(out, c.expected.a, c.expected.d, c.expected.c, c.expected.b, c.expected.h, c.expected.v);
        PdfMatrix self = c.m;
        EXPECT_EQ(PdfMatrixInverse(&self, &self), c.clamped);
        EXPECT_EQ(std::memcmp(&self, &out, sizeof out), 0);
    }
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
    PdfMatrixTransformPoint(&p, &m, &p);
    expectPoint(p, 2 + 10 + 11, 7 + 6 + 13);
    PdfPoint v{1, 2};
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

TEST(Rect, PointOutcodes)
{
    const PdfRect r{0, 0, 10, 10};
    struct Case {
        PdfPoint p;
        int32_t code;
    };
    const Case cases[] = {
        {{5, 5}, 0},    {{0, 0}, 0},   {{10, 10}, 0}, {{10, 5}, 0}, // on an edge counts as inside
        {{5, 11}, 4},   {{5, -1}, 1},  {{11, 5}, 8},  {{-1, 5}, 2},
        {{11, 11}, 12}, {{-1, -1}, 3}, {{11, -1}, 9}, {{-1, 11}, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfPointOutcode(&c.p, &r), c.code) << c.p.x << "," << c.p.y;
}

TEST(Rect, ClipSegmentCases)
{
    const PdfRect r{0, 0, 10, 10};
    struct Case {
        const char* what;
        PdfPoint p1, p2;
        int32_t result;
        PdfPoint q1, q2;
    };
    const Case cases[] = {
        {"inside", {2, 3}, {8, 7}, 1, {2, 3}, {8, 7}},
        {"wholly left", {-5, 1}, {-1, 9}, 0, {-5, 1}, {-1, 9}},
        {"wholly above", {-5, 12}, {20, 15}, 0, {-5, 12}, {20, 15}},
        {"left edge to top edge", {-2, 4}, {4, 16}, 1, {0, 8}, {1, 10}},
        {"straight through", {-5, 5}, {15, 5}, 1, {0, 5}, {10, 5}},
        {"vertical through", {5, -5}, {5, 15}, 1, {5, 0}, {5, 10}},
        // Both outside on different sides, missing the rect past a corner.
        {"misses the corner", {-2, 9}, {2, 13}, 0, {-2, 9}, {2, 13}},
        {"touches a corner", {-1, 9}, {1, 11}, 1, {0, 10}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfPoint q1{99, 99}, q2{99, 99};
        EXPECT_EQ(PdfClipSegment(&c.p1, &c.p2, &r, &q1, &q2), c.result);
        expectPoint(q1, c.q1.x, c.q1.y);
        expectPoint(q2, c.q2.x, c.q2.y);
    }
}

TEST(Rect, ClipSegmentAlwaysEndsOnUnsettledInput)
{
    // NaN and infinite coordinates make crossing points that never settle on
    // an edge; the clip must still end, with the unclipped points.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PdfRect r{0, 0, 10, 10};
    const PdfRect nanRect{0, 0, nan, 10};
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
    PdfPoint a{-5, 5}, b{15, 5}, q1, q2;
    const int32_t result = PdfClipSegment(&a, &b, &nanRect, &q1, &q2);
    EXPECT_TRUE(result == 0 || result == 1);
}

TEST(Rect, SegmentHitsRect)
{
    const double x1 = 0, y1 = 0, x2 = 10, y2 = 10;
    struct Case {
        const char* what;
        PdfPoint p1, p2;
        int32_t hit;
    };
    const Case cases[] = {
        {"crossing", {-5, 5}, {15, 5}, 1},
        {"inside", {2, 2}, {3, 3}, 1},
        {"left of it", {-5, 0}, {-1, 10}, 0},
        {"passes above", {-5, 11}, {15, 12}, 0},
        {"diagonal misses the corner", {-2, 9}, {2, 13}, 0},
        {"touches a corner exactly", {-1, 9}, {1, 11}, 1},
        {"vertical through", {5, -5}, {5, 15}, 1},
        {"vertical above", {5, 11}, {5, 15}, 0},
        {"nearly vertical uses its own y range", {5, 12}, {5 + 1e-7, 20}, 0},
        {"nearly vertical inside", {5, 2}, {5 + 1e-7, 3}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfSegmentHitsRect(&c.p1, &c.p2, &x1, &y1, &x2, &y2), c.hit) << c.what;
}

TEST(SmallUtilities, ZeroFreeFlags)
{
    void* nothing = nullptr;
    EXPECT_FALSE(PdfZeroFree(nullptr, true, true));
    EXPECT_FALSE(PdfZeroFree(&nothing, true, true));

    // Free clear, clear set: zeroed to its usable size, pointer nulled, block kept.
    unsigned char* block = static_cast<unsigned char*>(std::malloc(20));
    const size_t usable = malloc_usable_size(block);
    std::memset(block, 0xAB, usable);
    void* held = block;
    EXPECT_TRUE(PdfZeroFree(&held, false, true));
    EXPECT_EQ(held, nullptr);
    for (size_t i = 0; i < usable; ++i)
        ASSERT_EQ(block[i], 0) << i;

    // Free set, clear clear: the pointer is left dangling for the caller.
    held = block;
    EXPECT_TRUE(PdfZeroFree(&held, true, false));
    EXPECT_EQ(held, block);

    void* other = std::malloc(8);
    EXPECT_TRUE(PdfZeroFree(&other, true, true));
    EXPECT_EQ(other, nullptr);
}

TEST(SmallUtilities, HeapCopyText)
{
    EXPECT_EQ(heapCopyText(nullptr), nullptr);
    EXPECT_EQ(heapCopyText(""), nullptr);
    char* copy = heapCopyText("Helv");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "Helv");
    std::free(copy);
}

TEST(SmallUtilities, SprintfFormatsOneIntegerWithinCapacity)
{
    struct Case {
        const char* format;
        int32_t value;
        const char* expected;
    };
    const Case cases[] = {
        {"Quality %u", 75, "Quality 75"},
        {"%d", -42, "-42"},
        {"%i", 7, "7"},
        {"%u", -1, "4294967295"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 0, "0"},
        {"%5d|", 42, "   42|"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%.3u", 7, "007"},
        {"%hd", 70000, "4464"},
        {"%hu", -1, "65535"},
        {"%lu", 12, "12"},
        {"%c%%", 'A', "A%"},
        {"100%% %d", 5, "100% 5"},
        {"%d", std::numeric_limits<int32_t>::min(), "-2147483648"},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::memset(buf, 'Z', sizeof buf);
        const int32_t n = PdfSprintf(buf, sizeof buf, c.format, c.value);
        EXPECT_STREQ(buf, c.expected) << c.format;
        EXPECT_EQ(n, static_cast<int32_t>(std::strlen(c.expected))) << c.format;
    }
}

TEST(SmallUtilities, SprintfRefusesUnsafeFormatsAndHonoursCapacity)
{
    const char* refused[] = {"%s", "%n", "%d %d", "%p", "%f", "no conversion", "%*d", "%ls", "%", "%99999d", "%I64d"};
    for (const char* format : refused) {
        char buf[16];
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(PdfSprintf(buf, sizeof buf, format, 1), 0) << format;
        EXPECT_STREQ(buf, "") << format;
    }

    char small[8];
    std::memset(small, 'Z', sizeof small);
    EXPECT_EQ(PdfSprintf(small, 6, "Quality %u", 100), 5);
    EXPECT_STREQ(small, "Quali");
    EXPECT_EQ(small[6], 'Z'); // nothing beyond the capacity

    char one[2] = {'Z', 'Z'};
    EXPECT_EQ(PdfSprintf(one, 1, "%u", 9), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(one[1], 'Z');
    EXPECT_EQ(PdfSprintf(one, 0, "%u", 9), 0);
    EXPECT_EQ(PdfSprintf(nullptr, 10, "%u", 9), 0);
    EXPECT_EQ(PdfSprintf(one, 2, nullptr, 9), 0);
}

TEST(SmallUtilities, WideStartsWithRules)
{
    struct Case {
        const char16_t* text;
        const char16_t* prefix;
        int32_t result;
    };
    const Case cases[] = {
        {u"Kestrova", u"Kes", 1}, {u"Kestrova", u"Kestrova", 1},
        {u"Kestrova", u"kes", 0}, // case counts
        {u"Kes", u"Kestrova", 0}, // shorter than the prefix
        {u"Kestrova", u"", 0},    // empty prefix
        {u"", u"K", 0},           {nullptr, u"K", 0},
        {u"K", nullptr, 0},       {u"\u00e9t\u00e9", u"\u00e9", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfWideStartsWith(c.text, c.prefix), c.result);
}
