// The engine's own double-precision geometry on PdfPoint, PdfRect and
// PdfMatrix. Nothing here calls the toolkit: its float helpers round
// differently and treat singular matrices differently, and callers (content
// walker, element writers, watermark placement) depend on these exact results.
#pragma once

#include "quorvel/geometry.h"

#include <cstdint>

namespace qv::core {

// Both copy the six elements exchanging positions 1 and 3, which converts
// between the engine's order and the toolkit's order in either direction.
// They return the source.
const PdfMatrix* PdfMatrixToSdk(PdfMatrix* destination, const PdfMatrix* source);
const PdfMatrix* PdfMatrixFromSdk(PdfMatrix* destination, const PdfMatrix* source);

PdfMatrix* PdfMatrixIdentity(PdfMatrix* m);
void PdfMatrixTranslation(double tx, double ty, PdfMatrix* m);
// Scale acting before m: a, b times sx; c, d times sy; translation unchanged.
void PdfMatrixScale(double sx, double sy, PdfMatrix* m);
// Translation acting after m.
void PdfMatrixTranslate(double tx, double ty, PdfMatrix* m);
// out = p then q. out may be p or q.
PdfMatrix* PdfMatrixMultiply(const PdfMatrix* p, const PdfMatrix* q, PdfMatrix* out);
// Returns 1 when the determinant had to be clamped to +-1e-6 (the inverse is
// written anyway), else 0. out may be m.
int32_t PdfMatrixInverse(const PdfMatrix* m, PdfMatrix* out);

void PdfMatrixTransformXY(double x, double y, const PdfMatrix* m, PdfPoint* out);
void PdfMatrixTransformPoint(const PdfPoint* in, const PdfMatrix* m, PdfPoint* out);
// Linear part only.
void PdfMatrixTransformVector(const PdfPoint* in, const PdfMatrix* m, PdfPoint* out);

// Maps both corners in place; the result is not normalised.
void PdfRectTransformCorners(PdfRect* r, const PdfMatrix* m);
// Bounding box of the four corners under the linear part only (h and v are
// ignored), written as (left, top, right, bottom) with top the larger y.
// Callers holding x1, y1, x2, y2 pass (x1, y2, x2, y1) and exchange positions
// 1 and 3 of the result. out may be in.
void PdfRectTransformBounds(const PdfRect* in, PdfRect* out, const PdfMatrix* m);
void PdfRectNormalize(PdfRect* r);
// 1 when all four coordinates lie strictly within 1e-6 of zero.
int32_t PdfRectIsEmpty(const PdfRect* r);
// An empty destination becomes the source; only the destination is tested.
void PdfRectUnion(const PdfRect* source, PdfRect* destination);

// The rects below are taken as normalised.
// 4 above (y > y2) else 1 below; plus 8 right (x > x2) else 2 left.
int32_t PdfPointOutcode(const PdfPoint* p, const PdfRect* r);
// Cohen-Sutherland clipping. 1 with q1, q2 the piece inside r; 0 with q1, q2
// copies of p1, p2 when nothing lies inside (or the clipping does not settle).
int32_t PdfClipSegment(const PdfPoint* p1, const PdfPoint* p2, const PdfRect* r, PdfPoint* q1, PdfPoint* q2);
// 1 when the closed segment meets the closed rect whose edges are read
// through the four addresses.
int32_t PdfSegmentHitsRect(const PdfPoint* p1, const PdfPoint* p2, const double* x1, const double* y1, const double* x2,
                           const double* y2);

} // namespace qv::core
