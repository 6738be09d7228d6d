// The boxes and the rotation of a page, read from its dictionary without
// loading the page, by the rule the drawing of the page follows, so that
// every measure of a page agrees with what is drawn:
//
//   PageBoxes boxes = readPageBoxes(doc.pageObject(3));
//   double width = boxes.media.normalized().width();
//
// Boxes are reported as stored, corners in the order the array gives them
// (not normalised): callers that measure normalise themselves. An entry that
// is not an array of at least four finite numbers counts as missing, and so
// does a media box without width or height (the drawing then takes US
// Letter). The crop, bleed, trim and art boxes are cut to the media box, as
// the drawing cuts them: one that reaches beyond it is reported as the area
// inside it (normalised), one that does not meet it counts as missing.
// "MediaBox" and "CropBox" are inherited from the page tree; "BleedBox",
// "TrimBox" and "ArtBox" are not inheritable.
#pragma once

#include "toolkit/content_geometry.h"
#include "toolkit/object.h"

namespace qv::toolkit {

// As made here, every box is US Letter (the boxes of a page without any).
struct PageBoxes {
    Rect media{0, 0, 612, 792}; // US Letter when missing
    bool mediaMeasured = false; // false when the media box is US Letter for being missing
    Rect crop{0, 0, 612, 792};  // the media box when missing
    Rect bleed{0, 0, 612, 792}; // the crop box when missing
    Rect trim{0, 0, 612, 792};  // the crop box when missing
    Rect art{0, 0, 612, 792};   // the crop box when missing
    int rotation = 0;           // degrees: 0, 90, 180 or 270
};

// Throws ToolkitError when an entry cannot be read: a page tree that loops
// where an inherited entry is looked for, which the drawing refuses too.
PageBoxes readPageBoxes(const Obj& page);

// "Rotate" (inherited) as 0, 90, 180 or 270, as the drawing turns the page:
// the entry's whole degrees taken modulo 360 into 0..359 (-135 is 225), then
// rounded to the nearest quarter turn, halves up (225 is 270, 315 is 0). Not
// a number: 0.
int readPageRotation(const Obj& page);

// The largest width or height of a page, in default units.
constexpr double kLargestPageSide = 14400;

// Whether `width` x `height` may be the size of a page: both finite, above
// 0 and at most kLargestPageSide.
bool isPageSize(double width, double height);

} // namespace qv::toolkit
