// The engine computes geometry in doubles (PdfRect, PdfMatrix in the engine's
// element order a, d, c, b, h, v); MuPDF takes floats (fz_rect, fz_matrix in
// the order a, b, c, d, e, f). Convert only here, at the MuPDF call, so that no
// float rounding creeps into the engine's own arithmetic.
//
//   fz_matrix m = toToolkitMatrix(engineMatrix);
//   fz_rect r = toToolkitRect(box);
//   PdfRect back = fromToolkitRect(fz_bound_page(ctx, page));
#pragma once

#include "quorvel/geometry.h"

#include <mupdf/fitz.h>

namespace qv::toolkit {

fz_rect toToolkitRect(const PdfRect& r);
PdfRect fromToolkitRect(const fz_rect& r);
fz_point toToolkitPoint(const PdfPoint& p);
PdfPoint fromToolkitPoint(const fz_point& p);
fz_matrix toToolkitMatrix(const PdfMatrix& m);
PdfMatrix fromToolkitMatrix(const fz_matrix& m);
// Six doubles in the toolkit's order a, b, c, d, h, v (as in the records that keep that order).
fz_matrix toToolkitMatrix(const double abcdhv[6]);
void fromToolkitMatrix(const fz_matrix& m, double abcdhv[6]);

} // namespace qv::toolkit
