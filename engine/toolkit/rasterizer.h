// The page rasteriser: draws a page into a caller's 32-bit pixel buffer
// through a device matrix.
//
// Device space, the one convention of every matrix the engine draws with:
//   - The device matrix maps PDF user space (the page's own coordinates: no
//     /Rotate, no crop box origin, nothing of MuPDF's page transform) to
//     device space, in pixels.
//   - Device space has its origin at the bottom-left corner of the bitmap,
//     x to the right and y UP: the bitmap covers 0..width x 0..height, and
//     its top row is the band height-1..height.
//   - Matrices are six numbers (a b c d h v) acting on row vectors:
//     (x, y) -> (a x + c y + h, b x + d y + v). Concatenating N onto M gives
//     the matrix that applies N first and M after it (M := N * M with the
//     `*` of content_geometry.h, which applies its left operand first).
//   - A rotation matrix R(r) = (cos r, -sin r, sin r, cos r, 0, 0) turns
//     CLOCKWISE for positive r in this y-up space.
//   - The buffer address is the top row; a negative stride makes the buffer
//     bottom-up (pixel_drawing.h).
// With these rules a matrix such as scale(z) followed by a translation
// (0, bitmapHeight - pageHeight*z) shows the page upright with its top-left
// corner in the bitmap's top-left corner.
//
// The clip rectangle is in user space; the page is drawn inside the pixels
// its mapped bounding box touches, and nothing outside them changes.
//
// Use:
//   Rasterizer r;
//   r.setDrawAnnotations(true);
//   r.setCaching(false);
//   r.rasterizeToMemory(page, PixelBuffer{bits, w, h, -4 * w}, matrix, page.cropBox());
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/loaded_page.h"
#include "toolkit/pixel_drawing.h"

namespace qv::toolkit {

class Rasterizer {
public:
    void setDrawAnnotations(bool on) { options_.annotations = on; }
    void setImageSmoothing(bool on) { options_.imageSmoothing = on; }
    void setAntiAliasing(bool on) { options_.antiAliasing = on; }
    void setCaching(bool on) { options_.caching = on; }
    // Gamma correction applied to what was drawn (MuPDF draws linearly);
    // throws ToolkitError unless the value is a finite positive number.
    void setGamma(double gamma);
    const DrawOptions& options() const { return options_; }

    // Throws ToolkitError for a bad buffer or a failure while drawing.
    void rasterizeToMemory(const LoadedPage& page, const PixelBuffer& target, const Matrix& deviceMatrix,
                           const Rect& clip) const;
    // The same from a recording of the page (RecordedPage::record with options()).
    void rasterizeToMemory(const RecordedPage& recorded, const PixelBuffer& target, const Matrix& deviceMatrix,
                           const Rect& clip) const;

private:
    DrawOptions options_;
};

// The rotation matrix of the device space: clockwise for positive radians.
Matrix deviceRotation(double radians);

} // namespace qv::toolkit
