/*
 * Reads a page's boxes and rotation into plain numbers and rounds the crop box to whole units.
 * readPageBoxes fetches the boxes through readBox, which climbs the page tree just for entries
 * that can be inherited and treats a malformed box as absent. cropRectangle works on that result
 * alone and needs no dictionary.
 */
#include "core/page_boxes.h"

#include "core/device_space.h"
#include "core/tolerated_failure.h"

#include <cmath>
#include <optional>
#include <set>

namespace qv::core {
namespace {

using toolkit::Obj;

// Page tree levels looked through for an inherited entry.
constexpr int kMaxInheritanceDepth = 64;

// The page's own entry, or the nearest ancestor's; a tree that loops ends
// the search.
Obj inherited(const Obj& page, const char* key)
{
    std::set<int> seen;
    Obj node = page;
    for (int depth = 0; depth < kMaxInheritanceDepth && node.isDict(); ++depth) {
        Obj value = node.get(key);
        if (!value.empty() && !value.isNull())
            return value;
        // Only indirect objects have a number to remember; a chain of direct ones is ended by the
        // depth limit.
        if (node.isIndirect() && !seen.insert(node.num()).second)
            break;
        node = node.get("Parent");
    }
    return {};
}

std::optional<PdfRect> boxOf(const Obj& value)
{
    const Obj array = value.resolve();
    if (!array.isArray() || array.size() < 4)
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const Obj n = array.at(i).resolve();
        if (!n.isNumber())
            return std::nullopt;
        v[i] = n.asReal();
        if (!std::isfinite(v[i]))
            return std::nullopt;
    }
    return PdfRect{v[0], v[1], v[2], v[3]};
}

std::optional<PdfRect> readBox(const Obj& page, const char* key, bool inheritable)
{
    std::optional<PdfRect> box;
    // If the toolkit fails here, the box stays empty and the caller's fallback applies.
    tolerate([&] { box = boxOf(inheritable ? inherited(page, key) : page.get(key)); });
    return box;
}

} // namespace

PageBoxes readPageBoxes(const Obj& page)
{
    if (!page.isDict())
        throw toolkit::ToolkitError(toolkit::ErrorKind::Syntax, "not a page dictionary");
    PageBoxes boxes;
    if (const auto media = readBox(page, "MediaBox", true)) {
        const double w = std::fabs(media->x2 - media->x1);
        const double h = std::fabs(media->y2 - media->y1);
        // A media box without area is passed over, and the defaults of PageBoxes stay.
        if (w > 0 && h > 0) {
            boxes.mediaMeasured = true;
            boxes.width = w;
            boxes.height = h;
            boxes.media = *media;
        }
    }
    // The crop box has to be settled first, because the three boxes below fall back to it.
    boxes.crop = readBox(page, "CropBox", true).value_or(boxes.media);
    boxes.art = readBox(page, "ArtBox", false).value_or(boxes.crop);
    boxes.bleed = readBox(page, "BleedBox", false).value_or(boxes.crop);
    boxes.trim = readBox(page, "TrimBox", false).value_or(boxes.crop);
    tolerate([&] {
        const Obj rotate = inherited(page, "Rotate").resolve();
        if (!rotate.isNumber())
            return;
        // Reducing to less than one full turn first keeps the rounded value small enough for int.
        const double degrees = std::fmod(rotate.asReal(), 360.0);
        if (!std::isfinite(degrees))
            return;
        const int quarters = static_cast<int>(std::lround(degrees / 90.0));
        // Quarter turns from 0 to 3: -90 gives -1 and then 3, while 450 is reduced to 90 and gives
        // 1.
        boxes.rotation = ((quarters % 4) + 4) % 4;
    });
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
    // Rounding can empty a narrow box: 10.2 and 10.4 both become 10. The page's size at the origin
    // then takes its place.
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
