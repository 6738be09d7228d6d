// The boxes, size and rotation of a page in the engine's records, as the
// toolkit reads them (toolkit/page_boxes.h: the rule the drawing follows).
#pragma once

#include "quorvel/geometry.h"
#include "toolkit/object.h"
#include "toolkit/page_boxes.h"

#include <cstdint>

namespace qv::core {

// The toolkit's reading of the page's boxes; boxes that cannot be read at all
// (a page tree that loops) take their defaults, so that the page model still
// gets its page. Throws ToolkitError only when `page` is no dictionary or the
// toolkit runs out of memory.
toolkit::PageBoxes readRecordBoxes(const toolkit::Obj& page);

// A box as the records keep it: x1, y1, x2, y2 as the page gives them, not
// normalised.
PdfRect recordRect(const toolkit::Rect& box);

// Width and height of the media box in points.
double mediaWidth(const toolkit::PageBoxes& boxes);
double mediaHeight(const toolkit::PageBoxes& boxes);

// Quarter turns clockwise, 0..3, from the inherited "Rotate" (-135 is 270
// degrees, -45 is 0).
int32_t quarterTurns(const toolkit::PageBoxes& boxes);

// The crop rectangle of the page model: the crop box rounded, or 0, 0,
// width, height (rounded) when it has no width or no height.
struct CropRectangle {
    int32_t x1, y1, x2, y2, width, height;
};
CropRectangle cropRectangle(const toolkit::PageBoxes& boxes);

} // namespace qv::core
