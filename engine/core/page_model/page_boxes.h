// The boxes, size and rotation of a page in the engine's records, as the
// toolkit reads them (toolkit/page_boxes.h: the rule the drawing follows).
#pragma once

#include "quorvel/geometry.h"
#include "toolkit/object.h"

#include <cstdint>

namespace qv::core {

struct PageBoxes {
    // False when the media box could not be read or has no area: the page
    // then measures 612 x 792 points and its media box is 0 0 612 792.
    bool mediaMeasured = false;
    // Width and height of the media box in points.
    double width = 612;
    double height = 792;
    // As the page gives them (x1, y1, x2, y2, not normalised). CropBox is
    // inherited, else the media box; ArtBox, BleedBox and TrimBox are the
    // page's own, else the crop box.
    PdfRect media{0, 0, 612, 792};
    PdfRect crop{0, 0, 612, 792};
    PdfRect art{0, 0, 612, 792};
    PdfRect bleed{0, 0, 612, 792};
    PdfRect trim{0, 0, 612, 792};
    // Quarter turns clockwise, 0..3, from the inherited "Rotate" (-135 is 270 degrees, -45 is 0).
    int32_t rotation = 0;
};

// Throws ToolkitError only when `page` is no dictionary or the toolkit runs
// out of memory; a box that cannot be read takes its default.
PageBoxes readPageBoxes(const toolkit::Obj& page);

// The crop rectangle of the page model: the crop box rounded, or 0, 0,
// width, height (rounded) when it has no width or no height.
struct CropRectangle {
    int32_t x1, y1, x2, y2, width, height;
};
CropRectangle cropRectangle(const PageBoxes& boxes);

} // namespace qv::core
