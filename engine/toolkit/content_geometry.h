// Matrices, points and rectangles of content reading and writing, in doubles.
//
// A matrix [a b c d e f] maps a point as PDF does (row vector on the left):
//   x' = a*x + c*y + e,  y' = b*x + d*y + f.
// `m1 * m2` applies m1 first, then m2 (the order of PDF's "concatenation"), so
// a glyph's text-space point reaches the page through `text * ctm`.
// MuPDF works in floats; the element reader and writer keep doubles and convert
// only where MuPDF is called.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::toolkit {

struct Point {
    double x = 0;
    double y = 0;
};

struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Matrix identity() { return {}; }
    static Matrix translation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // The linear part only (for vectors such as advances and font sizes).
    Point applyVector(Point v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    double determinant() const { return a * d - b * c; }
    bool invertible() const
    {
        double det = determinant();
        return std::isfinite(det) && std::fabs(det) > 1e-300;
    }
    // The inverse; the identity when the matrix cannot be inverted.
    Matrix inverse() const
    {
        double det = determinant();
        if (!invertible())
            return identity();
        double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(e * ia + f * ic), -(e * ib + f * id)};
    }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

    friend Matrix operator*(const Matrix& m, const Matrix& n)
    {
        return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
                m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
    }
    friend bool operator==(const Matrix& m, const Matrix& n)
    {
        return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.e == n.e && m.f == n.f;
    }
    friend bool operator!=(const Matrix& m, const Matrix& n) { return !(m == n); }
};

// x0 <= x1 and y0 <= y1 once normalised; an empty rectangle has x0 > x1.
struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    static Rect empty()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, inf, -inf, -inf};
    }
    static Rect infinite()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {-inf, -inf, inf, inf};
    }
    bool isEmpty() const { return !(x0 <= x1 && y0 <= y1); }
    bool isInfinite() const { return std::isinf(x0) && x0 < 0 && std::isinf(x1) && x1 > 0; }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }

    Rect normalized() const { return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}; }
    void include(Point p)
    {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    Rect united(const Rect& r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        return {std::min(x0, r.x0), std::min(y0, r.y0), std::max(x1, r.x1), std::max(y1, r.y1)};
    }
    Rect intersected(const Rect& r) const
    {
        return {std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    }
    // The bounding box of the four mapped corners.
    Rect transformed(const Matrix& m) const
    {
        if (isEmpty() || isInfinite())
            return *this;
        Rect r = empty();
        r.include(m.apply({x0, y0}));
        r.include(m.apply({x1, y0}));
        r.include(m.apply({x0, y1}));
        r.include(m.apply({x1, y1}));
        return r;
    }
};

} // namespace qv::toolkit
