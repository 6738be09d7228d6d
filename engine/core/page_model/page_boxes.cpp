#include "core/page_model/page_boxes.h"

#include "core/page_model/device_space.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/toolkit_error.h"

#include <cmath>

namespace qv::core {

toolkit::PageBoxes readRecordBoxes(const toolkit::Obj& page)
{
    if (!page.isDict())
        throw toolkit::ToolkitError(toolkit::ErrorKind::Syntax, "not a page dictionary");
    toolkit::PageBoxes boxes;
    tolerate([&] { boxes = toolkit::readPageBoxes(page); });
    return boxes;
}

PdfRect recordRect(const toolkit::Rect& box) { return PdfRect{box.x0, box.y0, box.x1, box.y1}; }

double mediaWidth(const toolkit::PageBoxes& boxes) { return boxes.media.normalized().width(); }

double mediaHeight(const toolkit::PageBoxes& boxes) { return boxes.media.normalized().height(); }

int32_t quarterTurns(const toolkit::PageBoxes& boxes) { return boxes.rotation / 90; }

CropRectangle cropRectangle(const toolkit::PageBoxes& boxes)
{
    // Half up on both sides of zero: a box that starts left of or below the
    // origin keeps its place and its size (adding 0.5 and truncating would
    // move a corner at -50 to -49).
    const auto round = [](double v) { return truncatedToInt32(std::floor(v + 0.5)); };
    CropRectangle c{round(boxes.crop.x0), round(boxes.crop.y0), round(boxes.crop.x1), round(boxes.crop.y1), 0, 0};
    c.width = c.x2 - c.x1;
    c.height = c.y2 - c.y1;
    if (c.width == 0 || c.height == 0) {
        c.x1 = 0;
        c.y1 = 0;
        c.x2 = deviceRound(mediaWidth(boxes));
        c.y2 = deviceRound(mediaHeight(boxes));
        c.width = c.x2;
        c.height = c.y2;
    }
    return c;
}

} // namespace qv::core
