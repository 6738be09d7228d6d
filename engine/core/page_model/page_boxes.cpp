#include "core/page_model/page_boxes.h"

#include "core/page_model/device_space.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/page_boxes.h"
#include "toolkit/toolkit_error.h"

#include <cmath>

namespace qv::core {
namespace {

PdfRect engineRect(const toolkit::Rect& r) { return PdfRect{r.x0, r.y0, r.x1, r.y1}; }

} // namespace

PageBoxes readPageBoxes(const toolkit::Obj& page)
{
    if (!page.isDict())
        throw toolkit::ToolkitError(toolkit::ErrorKind::Syntax, "not a page dictionary");
    // Boxes that cannot be read at all (a page tree that loops) take their
    // defaults: the page model still gets its page.
    toolkit::PageBoxes read;
    read.media = read.crop = read.bleed = read.trim = read.art = toolkit::Rect{0, 0, 612, 792};
    tolerate([&] { read = toolkit::readPageBoxes(page); });
    PageBoxes boxes;
    boxes.mediaMeasured = read.mediaMeasured;
    boxes.media = engineRect(read.media);
    boxes.width = std::fabs(boxes.media.x2 - boxes.media.x1);
    boxes.height = std::fabs(boxes.media.y2 - boxes.media.y1);
    boxes.crop = engineRect(read.crop);
    boxes.art = engineRect(read.art);
    boxes.bleed = engineRect(read.bleed);
    boxes.trim = engineRect(read.trim);
    boxes.rotation = read.rotation / 90;
    return boxes;
}

CropRectangle cropRectangle(const PageBoxes& boxes)
{
    // Half up on both sides of zero: a box that starts left of or below the
    // origin keeps its place and its size (adding 0.5 and truncating would
    // move a corner at -50 to -49).
    const auto round = [](double v) { return truncatedToInt32(std::floor(v + 0.5)); };
    CropRectangle c{round(boxes.crop.x1), round(boxes.crop.y1), round(boxes.crop.x2), round(boxes.crop.y2), 0, 0};
    c.width = c.x2 - c.x1;
    c.height = c.y2 - c.y1;
    if (c.width == 0 || c.height == 0) {
        c.x1 = 0;
        c.y1 = 0;
        c.x2 = deviceRound(boxes.width);
        c.y2 = deviceRound(boxes.height);
        c.width = c.x2;
        c.height = c.y2;
    }
    return c;
}

} // namespace qv::core
