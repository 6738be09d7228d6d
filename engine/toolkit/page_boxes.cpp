#include "toolkit/page_boxes.h"

#include "toolkit/private/mupdf_call.h"

#include <cmath>
#include <optional>

namespace qv::toolkit {
namespace {

// The entry `key` of the page, or of the page tree above it. A tree that
// loops where the entry is looked for fails, as it fails the drawing.
pdf_obj* entryOf(fz_context* c, pdf_obj* page, pdf_obj* key, bool inheritable)
{
    return inheritable ? pdf_dict_get_inheritable(c, page, key) : pdf_dict_get(c, page, key);
}

std::optional<Rect> boxEntry(pdf_obj* page, pdf_obj* key, bool inheritable)
{
    struct Read {
        int ok;
        double v[4];
    };
    Read read = call([&](fz_context* c) {
        Read r{0, {0, 0, 0, 0}};
        pdf_obj* value = entryOf(c, page, key, inheritable);
        if (!pdf_is_array(c, value) || pdf_array_len(c, value) < 4)
            return r;
        for (int i = 0; i < 4; ++i) {
            pdf_obj* number = pdf_array_get(c, value, i);
            if (!pdf_is_number(c, number))
                return r;
            r.v[i] = pdf_to_real(c, number);
            if (!std::isfinite(r.v[i]))
                return r;
        }
        r.ok = 1;
        return r;
    });
    if (!read.ok)
        return std::nullopt;
    return Rect{read.v[0], read.v[1], read.v[2], read.v[3]};
}

// The box as the drawing takes it: within the media box as stored, reaching
// beyond it cut to the area inside; a box that does not meet the media box
// counts as missing.
std::optional<Rect> withinMedia(const std::optional<Rect>& box, const Rect& media)
{
    if (!box)
        return box;
    const Rect m = media.normalized();
    const Rect b = box->normalized();
    if (b.x0 >= m.x0 && b.y0 >= m.y0 && b.x1 <= m.x1 && b.y1 <= m.y1)
        return box;
    const Rect inside = b.intersected(m);
    if (inside.x0 >= inside.x1 || inside.y0 >= inside.y1)
        return std::nullopt;
    return inside;
}

} // namespace

PageBoxes readPageBoxes(const Obj& page)
{
    pdf_obj* p = page.raw();
    PageBoxes boxes;
    const std::optional<Rect> media = boxEntry(p, PDF_NAME(MediaBox), true);
    boxes.mediaMeasured = media && media->x0 != media->x1 && media->y0 != media->y1;
    if (boxes.mediaMeasured)
        boxes.media = *media;
    boxes.crop = withinMedia(boxEntry(p, PDF_NAME(CropBox), true), boxes.media).value_or(boxes.media);
    boxes.bleed = withinMedia(boxEntry(p, PDF_NAME(BleedBox), false), boxes.media).value_or(boxes.crop);
    boxes.trim = withinMedia(boxEntry(p, PDF_NAME(TrimBox), false), boxes.media).value_or(boxes.crop);
    boxes.art = withinMedia(boxEntry(p, PDF_NAME(ArtBox), false), boxes.media).value_or(boxes.crop);
    boxes.rotation = readPageRotation(page);
    return boxes;
}

int readPageRotation(const Obj& page)
{
    pdf_obj* p = page.raw();
    int degrees = call([&](fz_context* c) { return pdf_to_int(c, entryOf(c, p, PDF_NAME(Rotate), true)); });
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    degrees = 90 * ((degrees + 45) / 90);
    return degrees == 360 ? 0 : degrees;
}

bool isPageSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0 && width <= kLargestPageSide &&
           height <= kLargestPageSide;
}

} // namespace qv::toolkit
