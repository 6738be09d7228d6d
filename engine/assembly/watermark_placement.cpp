/*
 * Computes where a stamp lands by transforming its box, measuring the result, scaling it and then
 * shifting it to the wanted edge or centre. The box is measured again after scaling, because
 * alignment depends on the final size. Input that cannot be measured falls back to the identity.
 */
#include "assembly/watermark_placement.h"

#include "core/base/geometry.h"

#include <algorithm>
#include <cmath>

namespace qv::assembly {
namespace {

PdfMatrix identity()
{
    PdfMatrix m;
    core::PdfMatrixIdentity(&m);
    return m;
}

bool finite(const PdfMatrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.h) &&
           std::isfinite(m.v);
}

// The bounds of (0, 0)-(w, h) under the linear part of m, as left, bottom,
// right, top.
void bounds(double w, double h, const PdfMatrix& m, double& x0, double& y0, double& x1, double& y1)
{
    PdfRect in{0, h, w, 0}; // left, top, right, bottom
    PdfRect out;
    core::PdfRectTransformBounds(&in, &out, &m);
    x0 = out.x1;
    y1 = out.y1;
    x1 = out.x2;
    y0 = out.y2;
}

} // namespace

PdfMatrix watermarkPlacement(double targetWidth, double targetHeight, double stampWidth, double stampHeight,
                             const PdfMatrix* callerMatrix, int32_t flags)
{
    using namespace WatermarkFlag;
    // Returned as given, before the boxes are looked at, so the scaling and alignment flags have
    // no effect here.
    if (callerMatrix && (flags & callerPlacement))
        return finite(*callerMatrix) ? *callerMatrix : identity();

    const double W = targetWidth, H = targetHeight;
    // Written as negated comparisons so that NaN is rejected too.
    if (!(W > 0) || !(H > 0) || !(stampWidth > 0) || !(stampHeight > 0) || !std::isfinite(W) || !std::isfinite(H))
        return identity();
    PdfMatrix m = callerMatrix && (flags & callerMatrixFirst) ? *callerMatrix : identity();

    double x0, y0, x1, y1;
    bounds(stampWidth, stampHeight, m, x0, y0, x1, y1);
    double w1 = x1 - x0, h1 = y1 - y0;
    if (!(w1 > 0) || !(h1 > 0) || !std::isfinite(w1) || !std::isfinite(h1))
        return identity();
    double k = 1;
    // The smaller ratio keeps both sides inside: a 300 by 200 stamp on a 600 by 800 page gives
    // min(2, 4) = 2.
    double fitting = std::min(W / w1, H / h1);
    // If several flags are set, shrinking wins over growing, and growing over plain fitting.
    if (flags & shrinkToFit) {
        if (w1 > W || h1 > H)
            k = fitting;
    } else if (flags & growToFit) {
        if (w1 < W && h1 < H)
            k = fitting;
    } else if (flags & fit) {
        k = fitting;
    }

    PdfMatrix placement = m;
    core::PdfMatrixScale(k, k, &placement);
    bounds(stampWidth, stampHeight, placement, x0, y0, x1, y1);
    double w2 = x1 - x0, h2 = y1 - y0;
    double dx = (flags & centre) ? (W - w2) / 2 : (flags & right) ? W - w2 : 0;
    double dy = (flags & middle) ? (H - h2) / 2 : (flags & top) ? H - h2 : 0;
    // Subtracting x0 and y0 cancels the offset a rotation leaves: with W 600, w2 400 and x0 -50,
    // centring shifts by 100 + 50 = 150.
    core::PdfMatrixTranslate(dx - x0, dy - y0, &placement);
    if (!finite(placement))
        return identity();
    return placement;
}

} // namespace qv::assembly
