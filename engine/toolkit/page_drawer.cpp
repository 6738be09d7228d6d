/*
 * Draws a page, scaled to fit and centred, into a rectangle of the caller's pixel buffer.
 * drawInRect checks the buffer, gets the page-to-pixel matrix from fitMatrix, narrows the work to
 * the pixels the box covers, and whitens them unless the background is transparent before the page
 * goes on top. A page or rectangle without area yields an all-zero matrix, which ends the draw
 * with no pixel touched.
 */
#include "toolkit/page_drawer.h"

#include "toolkit/private/mupdf_call.h"

#include <algorithm>
#include <cmath>

namespace qv::toolkit {

void PageDrawer::setDpi(double dpi)
{
    // NaN compares false with everything, so the sign test alone would let it through.
    if (!std::isfinite(dpi) || dpi <= 0)
        throw ToolkitError(ErrorKind::Generic, "the resolution must be a positive number");
    dpi_ = dpi;
}

void PageDrawer::setImageSize(int width, int height, bool keepAspectRatio)
{
    imageWidth_ = width;
    imageHeight_ = height;
    keepAspect_ = keepAspectRatio;
}

Matrix PageDrawer::fitMatrix(const LoadedPage& page, const Rect& rectInPoints) const
{
    Rect box = box_ == PageBox::Crop ? page.cropBox() : page.mediaBox();
    // A point is 1/72 inch: at 144 dpi k is 2, and 100 points span 200 pixels.
    double k = dpi_ / 72.0;
    Rect target = rectInPoints.normalized();
    target = Rect{target.x0 * k, target.y0 * k, target.x1 * k, target.y1 * k};
    int degrees = (page.rotation() + 90 * quarterTurns_) % 360;
    bool sideways = degrees == 90 || degrees == 270;
    double shownWidth = sideways ? box.height() : box.width();
    double shownHeight = sideways ? box.width() : box.height();
    if (box.isEmpty() || target.isEmpty() || shownWidth <= 0 || shownHeight <= 0)
        return Matrix{0, 0, 0, 0, 0, 0};
    // The smaller ratio keeps the whole page inside: 600 x 800 in 300 x 200 gives min(0.5, 0.25),
    // so it covers 150 x 200.
    double scale = std::min(target.width() / shownWidth, target.height() / shownHeight);
    // Box centre to the origin, y turned downwards, the quarter turns
    // clockwise (as seen with y down), scaled, onto the rectangle's centre.
    Matrix m = Matrix::translation(-(box.x0 + box.x1) / 2, -(box.y0 + box.y1) / 2);
    m = m * Matrix::scaling(1, -1);
    switch (degrees) {
    case 90: m = m * Matrix{0, 1, -1, 0, 0, 0}; break;
    case 180: m = m * Matrix{-1, 0, 0, -1, 0, 0}; break;
    case 270: m = m * Matrix{0, -1, 1, 0, 0, 0}; break;
    default: break;
    }
    m = m * Matrix::scaling(scale, scale);
    m = m * Matrix::translation((target.x0 + target.x1) / 2, (target.y0 + target.y1) / 2);
    return m;
}

void PageDrawer::drawInRect(const LoadedPage& page, const PixelBuffer& target, const Rect& rectInPoints) const
{
    checkPixelBuffer(target);
    Matrix m = fitMatrix(page, rectInPoints);
    if (!m.invertible())
        return;
    Rect box = box_ == PageBox::Crop ? page.cropBox() : page.mediaBox();
    PixelRect area = coveredPixels(box, m, target);
    if (area.isEmpty())
        return;
    if (!transparent_) {
        for (int y = area.y0; y < area.y1; ++y) {
            uint8_t* px = target.bits + static_cast<ptrdiff_t>(y) * target.stride + area.x0 * 4;
            std::fill(px, px + 4 * (area.x1 - area.x0), uint8_t{255});
        }
    }
    drawPageIntoPixels(page, target, m, area, options_);
}

} // namespace qv::toolkit
