/*
 * Converts rectangles, points and matrices between the engine's double-based types and MuPDF's
 * float-based ones, field by field and without normalising anything.
 */
#include "toolkit/private/geometry_convert.h"

namespace qv::toolkit {
namespace {
// Narrowing keeps about seven significant digits: 16777217 becomes 16777216, so a round trip may
// not return the same value.
float f(double v) { return static_cast<float>(v); }
} // namespace

fz_rect toToolkitRect(const PdfRect& r) { return fz_make_rect(f(r.x1), f(r.y1), f(r.x2), f(r.y2)); }
PdfRect fromToolkitRect(const fz_rect& r) { return PdfRect{r.x0, r.y0, r.x1, r.y1}; }
fz_point toToolkitPoint(const PdfPoint& p) { return fz_make_point(f(p.x), f(p.y)); }
PdfPoint fromToolkitPoint(const fz_point& p) { return PdfPoint{p.x, p.y}; }

// The translation is called h and v here and e and f in MuPDF; the order of the six numbers is the
// same.
fz_matrix toToolkitMatrix(const PdfMatrix& m) { return fz_make_matrix(f(m.a), f(m.b), f(m.c), f(m.d), f(m.h), f(m.v)); }

PdfMatrix fromToolkitMatrix(const fz_matrix& m)
{
    PdfMatrix r;
    r.a = m.a;
    r.b = m.b;
    r.c = m.c;
    r.d = m.d;
    r.h = m.e;
    r.v = m.f;
    return r;
}

fz_matrix toToolkitMatrix(const double m[6])
{
    return fz_make_matrix(f(m[0]), f(m[1]), f(m[2]), f(m[3]), f(m[4]), f(m[5]));
}

void fromToolkitMatrix(const fz_matrix& m, double out[6])
{
    out[0] = m.a;
    out[1] = m.b;
    out[2] = m.c;
    out[3] = m.d;
    out[4] = m.e;
    out[5] = m.f;
}

} // namespace qv::toolkit
