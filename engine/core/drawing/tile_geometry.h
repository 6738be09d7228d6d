// The device matrices and clip rectangles with which tiles of a page are
// drawn (Pdf2BMP, Pdf2BMPS, PdfToBmpBufferOldStyle), in the device space of
// toolkit/rasterizer.h.
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/loaded_page.h"

#include <cstdint>

namespace qv::core {

// The rotation angles, as the engine has always written them (not exact
// multiples of pi).
inline constexpr double kQuarterTurn = 1.57079632675;
inline constexpr double kHalfTurn = 3.1415926535;

// M concatenated with N: the matrix that applies N first, then M.
toolkit::Matrix concat(const toolkit::Matrix& m, const toolkit::Matrix& n);

// The matrix of a tile: `pageWidth` x `pageHeight` is the page's pixel size
// as shown (turned by `rotation`), `bitmapWidth` x `bitmapHeight` the tile,
// (xOffset, yOffset) the tile's top-left corner within the shown page, in
// pixels, and `zoom` pixels per point. Rotations 90, 180 and 270 turn the
// page clockwise; any other value shows it upright.
toolkit::Matrix tileMatrix(int rotation, double pageWidth, double pageHeight, double bitmapWidth, double bitmapHeight,
                           double xOffset, double yOffset, double zoom);

// The clip of a tile, normalised: the page's crop box when `cropClip` is
// set, else the caller's rectangle (x1, y1, x2, y2) when given, else the
// page's media box.
toolkit::Rect tileClip(const toolkit::LoadedPage& page, bool cropClip, const int32_t* rect);

} // namespace qv::core
