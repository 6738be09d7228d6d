#include "toolkit/page_coordinates.h"

#include "toolkit/page_boxes.h"

namespace qv::toolkit {

PageFrame frameOfBox(const Rect& box, int rotation)
{
    PageFrame f;
    f.box = box.normalized();
    f.rotation = rotation;
    double w = f.box.width(), h = f.box.height();
    // The box's lower left corner to (0, 0), then the clockwise turn of the
    // shown page, which keeps the shown page in the positive quadrant.
    Matrix turn;
    switch (rotation) {
    case 90: turn = {0, -1, 1, 0, 0, w}; break;
    case 180: turn = {-1, 0, 0, -1, w, h}; break;
    case 270: turn = {0, 1, -1, 0, h, 0}; break;
    default: f.rotation = 0; break;
    }
    bool quarter = f.rotation == 90 || f.rotation == 270;
    f.width = quarter ? h : w;
    f.height = quarter ? w : h;
    f.fromUser = Matrix::translation(-f.box.x0, -f.box.y0) * turn;
    f.toUser = f.fromUser.inverse();
    return f;
}

PageFrame pageFrame(const Obj& page, PageFrameBox box, bool applyRotation)
{
    PageBoxes boxes = readPageBoxes(page);
    return frameOfBox(box == PageFrameBox::Media ? boxes.media : boxes.crop, applyRotation ? boxes.rotation : 0);
}

} // namespace qv::toolkit
