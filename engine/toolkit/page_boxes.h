// The boxes and the rotation of a page, read from its dictionary without
// loading the page, each with the value PDF gives a box that is missing:
//
//   PageBoxes boxes = readPageBoxes(doc.pageObject(3));
//   double width = boxes.media.normalized().width();
//
// Boxes are reported as stored, corners in the order the array gives them
// (not normalised): callers that measure normalise themselves. An entry that
// is not an array of at least four numbers counts as missing. "MediaBox" and
// "CropBox" are inherited from the page tree; "BleedBox", "TrimBox" and
// "ArtBox" are not inheritable.
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/object.h"

namespace qv::toolkit {

struct PageBoxes {
    Rect media; // US Letter (0 0 612 792) when missing
    Rect crop;  // the media box when missing
    Rect bleed; // the crop box when missing
    Rect trim;  // the crop box when missing
    Rect art;   // the crop box when missing
    int rotation = 0;
};

// Every call may throw ToolkitError.
PageBoxes readPageBoxes(const Obj& page);

// "Rotate" (inherited) as 0, 90, 180 or 270: taken modulo 360 and rounded to
// the nearest quarter turn.
int readPageRotation(const Obj& page);

} // namespace qv::toolkit
