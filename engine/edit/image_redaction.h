// Redaction in pixel space: which pixels of a placed image lie under a page
// rectangle. A pixel is cleared when its area meets the rectangle at all, so
// a rectangle thinner than one pixel row still clears the row it crosses,
// and a rotated or skewed image is cleared along the rectangle's true outline.
//
//   size_t met = clearPixelsUnder(rgba, width, height, imageCtm, rect, &extent);
//
// The image's pixels fill the unit square that `ctm` places on the page:
// column i covers x from i/width to (i+1)/width, and row j (rows counted from
// the first, the top) covers y from 1 - (j+1)/height to 1 - j/height.
#pragma once

#include "quorvel/geometry.h"

#include <cstddef>
#include <cstdint>

namespace qv::edit {

// Sets red, green and blue to 0 (alpha stays) for every pixel of the
// width × height RGBA block whose area meets page rectangle `rect`; the image
// is placed by `ctm` (engine order). Returns the number of pixels met (0 as
// well for an image that `ctm` flattens to a line). `extent`, when given,
// grows by the page bounds of the pixels met.
size_t clearPixelsUnder(uint8_t* rgba, int width, int height, const PdfMatrix& ctm, const PdfRect& rect,
                        PdfRect* extent);

// True when page rectangle `rect` meets the area of an image placed by `ctm`.
bool rectMeetsImage(const PdfMatrix& ctm, const PdfRect& rect);

} // namespace qv::edit
