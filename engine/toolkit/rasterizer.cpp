/*
 * Draws a page, or a recording of one, by appending a y flip to the device matrix, turning the
 * clip into a pixel area and handing both to the shared drawing functions.
 */
#include "toolkit/rasterizer.h"

#include "toolkit/private/mupdf_call.h"

#include <cmath>

namespace qv::toolkit {

void Rasterizer::setGamma(double gamma)
{
    // Zero is refused here although DrawOptions starts with it; pass 1 to switch correction off
    // again.
    if (!std::isfinite(gamma) || gamma <= 0)
        throw ToolkitError(ErrorKind::Generic, "the gamma must be a positive number");
    options_.gamma = gamma;
}

void Rasterizer::rasterizeToMemory(const LoadedPage& page, const PixelBuffer& target, const Matrix& deviceMatrix,
                                   const Rect& clip) const
{
    checkPixelBuffer(target);
    // Device space is y-up from the bottom edge; pixel space y-down from the top.
    Matrix toPixels = deviceMatrix * Matrix{1, 0, 0, -1, 0, static_cast<double>(target.height)};
    // For height 100, device y 100 maps to pixel y 0.
    PixelRect area = coveredPixels(clip, toPixels, target);
    drawPageIntoPixels(page, target, toPixels, area, options_);
}

void Rasterizer::rasterizeToMemory(const RecordedPage& recorded, const PixelBuffer& target, const Matrix& deviceMatrix,
                                   const Rect& clip) const
{
    checkPixelBuffer(target);
    Matrix toPixels = deviceMatrix * Matrix{1, 0, 0, -1, 0, static_cast<double>(target.height)};
    PixelRect area = coveredPixels(clip, toPixels, target);
    drawRecordedIntoPixels(recorded, target, toPixels, area, options_);
}

Matrix deviceRotation(double radians)
{
    double c = std::cos(radians);
    double s = std::sin(radians);
    // A quarter turn sends (1, 0) to (0, -1), clockwise with y up.
    return Matrix{c, -s, s, c, 0, 0};
}

} // namespace qv::toolkit
