/*
 * Does matrix, rectangle and segment arithmetic on structs the caller owns, keeping no state and
 * not checking pointers for null. A point maps to x' = a*x + c*y + h and y' = b*x + d*y + v, and
 * the matrix functions build on that layout. Unions, outcodes and clipping expect x1 <= x2 and y1
 * <= y2, which PdfRectNormalize establishes. Inputs are read before outputs are written, so a
 * result may replace its own input.
 */
#include "core/base/geometry.h"

#include <algorithm>
#include <cmath>

namespace qv::core {
namespace {

constexpr double kTolerance = 1e-6;

// Every outcome of Cohen-Sutherland settles within four edge crossings; more
// rounds mean rounding (or NaN) keeps moving a point back and forth.
constexpr int kMaxClipRounds = 8;

const PdfMatrix* exchangeOrder(PdfMatrix* destination, const PdfMatrix* source)
{
    // The copy allows destination and source to be the same matrix. The braces below fill members
    // in the order PdfMatrix declares them, whatever their names.
    const PdfMatrix s = *source;
    *destination = PdfMatrix{s.a, s.b, s.c, s.d, s.h, s.v};
    // Returns the source, not the matrix just written.
    return source;
}

} // namespace

const PdfMatrix* PdfMatrixToSdk(PdfMatrix* destination, const PdfMatrix* source)
{
    return exchangeOrder(destination, source);
}

const PdfMatrix* PdfMatrixFromSdk(PdfMatrix* destination, const PdfMatrix* source)
{
    return exchangeOrder(destination, source);
}

PdfMatrix* PdfMatrixIdentity(PdfMatrix* m)
{
    *m = PdfMatrix{1.0, 1.0, 0.0, 0.0, 0.0, 0.0};
    return m;
}

void PdfMatrixTranslation(double tx, double ty, PdfMatrix* m) { *m = PdfMatrix{1.0, 1.0, 0.0, 0.0, tx, ty}; }

// Scales what goes into the matrix: points are scaled first and then mapped by the old m, so h and
// v stay as they are. PdfMatrixTranslate, by contrast, shifts the mapped result.
void PdfMatrixScale(double sx, double sy, PdfMatrix* m)
{
    m->a *= sx;
    m->b *= sx;
    m->c *= sy;
    m->d *= sy;
}

void PdfMatrixTranslate(double tx, double ty, PdfMatrix* m)
{
    m->h += tx;
    m->v += ty;
}

// The product applies p first, then q. Doubling and then moving by 5 gives h = 5; moving by 5 and
// then doubling gives h = 10.
PdfMatrix* PdfMatrixMultiply(const PdfMatrix* p, const PdfMatrix* q, PdfMatrix* out)
{
    const PdfMatrix P = *p;
    const PdfMatrix Q = *q;
    PdfMatrix r;
    r.a = P.a * Q.a + P.b * Q.c;
    r.b = P.a * Q.b + P.b * Q.d;
    r.c = P.c * Q.a + P.d * Q.c;
    r.d = P.c * Q.b + P.d * Q.d;
    r.h = P.h * Q.a + P.v * Q.c + Q.h;
    r.v = P.h * Q.b + P.v * Q.d + Q.v;
    *out = r;
    return out;
}

int32_t PdfMatrixInverse(const PdfMatrix* m, PdfMatrix* out)
{
    const PdfMatrix M = *m;
    double det = M.a * M.d - M.b * M.c;
    int32_t clamped = 0;
    // A determinant near zero is replaced by 1e-6 with its sign kept, zero counting as positive,
    // so the division stays finite. The return value 1 tells the caller that the result is not a
    // true inverse.
    if (std::fabs(det) < kTolerance) {
        det = det < 0.0 ? -kTolerance : kTolerance;
        clamped = 1;
    }
    const double k = 1.0 / det;
    PdfMatrix r;
    r.a = M.d * k;
    r.b = -M.b * k;
    r.c = -M.c * k;
    r.d = M.a * k;
    // Undoes the translation through the inverted linear part. With a = 2, d = 4, h = 10, v = 20
    // and b = c = 0, the determinant is 8 and both h and v become -5.
    r.h = (M.c * M.v - M.d * M.h) * k;
    r.v = (M.b * M.h - M.a * M.v) * k;
    *out = r;
    return clamped;
}

void PdfMatrixTransformXY(double x, double y, const PdfMatrix* m, PdfPoint* out)
{
    *out = PdfPoint{m->a * x + m->c * y + m->h, m->b * x + m->d * y + m->v};
}

void PdfMatrixTransformPoint(const PdfPoint* in, const PdfMatrix* m, PdfPoint* out)
{
    const PdfPoint p = *in;
    PdfMatrixTransformXY(p.x, p.y, m, out);
}

// Leaves out h and v, since a direction or distance does not move with the origin.
void PdfMatrixTransformVector(const PdfPoint* in, const PdfMatrix* m, PdfPoint* out)
{
    const PdfPoint p = *in;
    *out = PdfPoint{m->a * p.x + m->c * p.y, m->b * p.x + m->d * p.y};
}

// Maps just the two stored corners, so a rotation or mirroring can leave x1 > x2 or y1 > y2.
void PdfRectTransformCorners(PdfRect* r, const PdfMatrix* m)
{
    PdfPoint p1, p2;
    PdfMatrixTransformXY(r->x1, r->y1, m, &p1);
    PdfMatrixTransformXY(r->x2, r->y2, m, &p2);
    *r = PdfRect{p1.x, p1.y, p2.x, p2.y};
}

// Bounds all four corners under the linear part alone; h and v are not added. The larger y goes
// into the second slot and the smaller into the last, the reverse of PdfRectNormalize. A quarter
// turn (a = 0, b = 1, c = -1, d = 0) takes 0, 0, 10, 20 to -20, 10, 0, 0.
void PdfRectTransformBounds(const PdfRect* in, PdfRect* out, const PdfMatrix* m)
{
    const double xs[2] = {in->x1, in->x2};
    const double ys[2] = {in->y1, in->y2};
    double left = 0, right = 0, bottom = 0, top = 0;
    bool first = true;
    for (double x : xs) {
        for (double y : ys) {
            const double tx = m->a * x + m->c * y;
            const double ty = m->b * x + m->d * y;
            if (first) {
                left = right = tx;
                bottom = top = ty;
                first = false;
            } else {
                left = std::min(left, tx);
                right = std::max(right, tx);
                bottom = std::min(bottom, ty);
                top = std::max(top, ty);
            }
        }
    }
    *out = PdfRect{left, top, right, bottom};
}

void PdfRectNormalize(PdfRect* r)
{
    if (r->x1 > r->x2)
        std::swap(r->x1, r->x2);
    if (r->y2 < r->y1)
        std::swap(r->y1, r->y2);
}

// Only the all-zero rectangle counts as empty; one of zero width elsewhere does not.
int32_t PdfRectIsEmpty(const PdfRect* r)
{
    return std::fabs(r->x1) < kTolerance && std::fabs(r->y1) < kTolerance && std::fabs(r->x2) < kTolerance &&
           std::fabs(r->y2) < kTolerance;
}

void PdfRectUnion(const PdfRect* source, PdfRect* destination)
{
    // An all-zero destination means nothing has been gathered yet, so the first source replaces it
    // instead of being stretched to the origin.
    if (PdfRectIsEmpty(destination)) {
        *destination = *source;
        return;
    }
    destination->x1 = std::min(destination->x1, source->x1);
    destination->y1 = std::min(destination->y1, source->y1);
    destination->x2 = std::max(destination->x2, source->x2);
    destination->y2 = std::max(destination->y2, source->y2);
}

// Sets 1 below y1, 2 left of x1, 4 above y2 and 8 right of x2; a point on an edge gets 0 and is
// inside.
int32_t PdfPointOutcode(const PdfPoint* p, const PdfRect* r)
{
    int32_t code = 0;
    if (p->y > r->y2)
        code |= 4;
    else if (p->y < r->y1)
        code |= 1;
    if (p->x > r->x2)
        code |= 8;
    else if (p->x < r->x1)
        code |= 2;
    return code;
}

// Moves one outside end at a time onto an edge it lies beyond. For a box from 0 to 10, the segment
// (-5,5) to (15,5) becomes (0,5) to (10,5) in two rounds. When nothing is left inside, the
// original ends are returned with 0.
int32_t PdfClipSegment(const PdfPoint* p1, const PdfPoint* p2, const PdfRect* r, PdfPoint* q1, PdfPoint* q2)
{
    const PdfPoint in1 = *p1;
    const PdfPoint in2 = *p2;
    PdfPoint a = in1;
    PdfPoint b = in2;
    int32_t ca = PdfPointOutcode(&a, r);
    int32_t cb = PdfPointOutcode(&b, r);
    for (int round = 0; round <= kMaxClipRounds; ++round) {
        if (ca == 0 && cb == 0) {
            *q1 = a;
            *q2 = b;
            return 1;
        }
        // A shared bit means both ends lie beyond the same edge. Past this test, the ends differ
        // in the coordinate that the chosen edge divides by, so the divisor is not zero.
        if ((ca & cb) != 0)
            break;
        if (round == kMaxClipRounds)
            break;
        const int32_t c = ca != 0 ? ca : cb;
        PdfPoint cross;
        if (c & 8) {
            cross.x = r->x2;
            cross.y = a.y + (r->x2 - a.x) * (b.y - a.y) / (b.x - a.x);
        } else if (c & 2) {
            cross.x = r->x1;
            cross.y = a.y + (r->x1 - a.x) * (b.y - a.y) / (b.x - a.x);
        } else if (c & 4) {
            cross.y = r->y2;
            cross.x = a.x + (r->y2 - a.y) * (b.x - a.x) / (b.y - a.y);
        } else {
            cross.y = r->y1;
            cross.x = a.x + (r->y1 - a.y) * (b.x - a.x) / (b.y - a.y);
        }
        if (ca != 0) {
            a = cross;
            ca = PdfPointOutcode(&a, r);
        } else {
            b = cross;
            cb = PdfPointOutcode(&b, r);
        }
    }
    *q1 = in1;
    *q2 = in2;
    return 0;
}

// Cuts the segment's x range to the rectangle's, then compares the line's y range over that
// stretch. Touching counts: for a box from 0 to 10, (-5,0) to (5,20) has slope 2, reaches y = 10
// at x = 0 and hits the corner.
int32_t PdfSegmentHitsRect(const PdfPoint* p1, const PdfPoint* p2, const double* x1, const double* y1, const double* x2,
                           const double* y2)
{
    double xlo = std::min(p1->x, p2->x);
    double xhi = std::max(p1->x, p2->x);
    xlo = std::max(xlo, *x1);
    xhi = std::min(xhi, *x2);
    if (xlo > xhi)
        return 0;
    double ya, yb;
    if (std::fabs(p2->x - p1->x) > kTolerance) {
        const double m = (p2->y - p1->y) / (p2->x - p1->x);
        const double k = p1->y - m * p1->x;
        ya = m * xlo + k;
        yb = m * xhi + k;
    } else {
        // A nearly vertical segment has no usable slope, so its own y values span the range.
        ya = p1->y;
        yb = p2->y;
    }
    double ylo = std::min(ya, yb);
    double yhi = std::max(ya, yb);
    yhi = std::min(yhi, *y2);
    ylo = std::max(ylo, *y1);
    return ylo <= yhi ? 1 : 0;
}

} // namespace qv::core
