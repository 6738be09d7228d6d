// Page coordinates: a page as a viewer shows it. The origin is the lower
// left corner of the chosen box (crop box or media box) as shown, x to the
// right and y up, with the page's rotation applied; the shown page spans
// (0, 0) to (width, height). Content written "in page coordinates" is drawn
// through `toUser`.
//
// Use:
//   PageFrame frame = pageFrame(page, PageFrameBox::Crop, true);
//   Matrix cm = placement * frame.toUser;      // page coordinates to user space
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/object.h"

namespace qv::toolkit {

enum class PageFrameBox { Crop, Media };

struct PageFrame {
    Rect box;         // the box in user space, normalised
    int rotation = 0; // the rotation applied: 0, 90, 180 or 270 degrees clockwise
    double width = 0; // as shown: the box's width, or its height when turned a quarter
    double height = 0;
    Matrix fromUser; // user space to page coordinates
    Matrix toUser;   // page coordinates to user space
};

// The frame of `page`; with `applyRotation` false the page's rotation is
// ignored (the page as it would be shown unrotated).
PageFrame pageFrame(const Obj& page, PageFrameBox box, bool applyRotation);

// The frame of a box turned clockwise by `rotation` (0, 90, 180, 270).
PageFrame frameOfBox(const Rect& box, int rotation);

} // namespace qv::toolkit
