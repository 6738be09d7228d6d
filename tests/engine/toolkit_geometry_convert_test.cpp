/*
 * Converts matrices, rectangles and points between the engine's types and MuPDF's and checks that
 * values land in the right members. The matrix test also moves a real point, so a mix-up made
 * alike in both directions would still show. The chosen numbers are exact in single precision,
 * which is why the way back can be compared for equality.
 */
#include "toolkit/private/geometry_convert.h"

#include <gtest/gtest.h>

namespace tk = qv::toolkit;

// The engine's order (a, d, c, b, h, v) and MuPDF's (a, b, c, d, e, f) must
// map the same point to the same place.
TEST(ToolkitGeometry, MatricesTransformPointsAlikeInBothOrders)
{
    PdfMatrix m;
    m.a = 2;
    m.b = 0.5;
    m.c = -1;
    m.d = 3;
    m.h = 10;
    m.v = 20;
    fz_matrix t = tk::toToolkitMatrix(m);
    fz_point p = fz_transform_point(fz_make_point(4, 5), t);
    // The point (4, 5) must land on (13, 37): 8 - 5 + 10 and 2 + 15 + 20.
    EXPECT_FLOAT_EQ(p.x, 2 * 4 + -1 * 5 + 10);
    EXPECT_FLOAT_EQ(p.y, 0.5 * 4 + 3 * 5 + 20);

    PdfMatrix back = tk::fromToolkitMatrix(t);
    EXPECT_EQ(back.a, 2);
    EXPECT_EQ(back.b, 0.5);
    EXPECT_EQ(back.c, -1);
    EXPECT_EQ(back.d, 3);
    EXPECT_EQ(back.h, 10);
    EXPECT_EQ(back.v, 20);

    const double abcdhv[6] = {2, 0.5, -1, 3, 10, 20};
    fz_matrix u = tk::toToolkitMatrix(abcdhv);
    // The array form runs a, b, c, d, h, v, unlike the struct; reading it in the struct's order
    // would swap b and d.
    EXPECT_EQ(u.b, t.b);
    EXPECT_EQ(u.d, t.d);
    double out[6];
    tk::fromToolkitMatrix(u, out);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], abcdhv[i]);
}

TEST(ToolkitGeometry, RectsAndPointsKeepTheirCorners)
{
    PdfRect r{1.5, -2, 300.25, 400};
    fz_rect t = tk::toToolkitRect(r);
    EXPECT_FLOAT_EQ(t.x0, 1.5f);
    EXPECT_FLOAT_EQ(t.y1, 400.0f);
    PdfRect back = tk::fromToolkitRect(t);
    EXPECT_EQ(back.x2, 300.25);
    EXPECT_EQ(back.y1, -2);
    PdfPoint p = tk::fromToolkitPoint(tk::toToolkitPoint(PdfPoint{7.25, -8}));
    EXPECT_EQ(p.x, 7.25);
    EXPECT_EQ(p.y, -8);
}
