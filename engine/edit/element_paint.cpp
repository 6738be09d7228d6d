/*
 * Converts values between the engine's records and the toolkit: matrices and rectangles field by
 * field, colours and opacities between bytes and fractions, caps, joins and miter limits between
 * flag bits and a graphics state. The functions share no state and need no order of calls.
 */
#include "edit/element_paint.h"

#include <algorithm>

namespace qv::edit {
namespace tk = qv::toolkit;

PdfMatrix engineMatrix(const tk::Matrix& m)
{
    PdfMatrix r{};
    r.a = m.a;
    r.b = m.b;
    r.c = m.c;
    r.d = m.d;
    r.h = m.e;
    r.v = m.f;
    return r;
}

tk::Matrix toolkitMatrix(const PdfMatrix& m) { return tk::Matrix{m.a, m.b, m.c, m.d, m.h, m.v}; }

tk::Rect toolkitRect(const PdfRect& r) { return tk::Rect{r.x1, r.y1, r.x2, r.y2}; }

PdfRect engineRect(const tk::Rect& r) { return PdfRect{r.x0, r.y0, r.x1, r.y1}; }

// The product is truncated, not rounded: 0.5 gives 127, and only 1.0 or more reaches 255.
uint8_t colorByte(double component) { return static_cast<uint8_t>(std::clamp(component, 0.0, 1.0) * 255); }

// An opacity of 0.5 gives 255 - 127 = 128, which opacityOf turns back into about 0.498, so a round
// trip can lose a little.
uint8_t transparencyOf(double opacity) { return static_cast<uint8_t>(255 - colorByte(opacity)); }

double opacityOf(uint8_t transparency) { return 1.0 - transparency / 255.0; }

PdfEditColor colorOf(const tk::Paint& paint, double opacity)
{
    PdfEditColor color{};
    if (!paint.isPattern()) {
        const auto rgb = paint.rgb();
        color.red = colorByte(rgb[0]);
        color.green = colorByte(rgb[1]);
        color.blue = colorByte(rgb[2]);
    }
    color.transparency = transparencyOf(opacity);
    return color;
}

tk::Paint rgbPaint(PdfEditColor color)
{
    tk::Paint paint;
    paint.space = tk::ColorSpaceResource::deviceRGB();
    paint.n = 3;
    paint.values[0] = color.red / 255.0;
    paint.values[1] = color.green / 255.0;
    paint.values[2] = color.blue / 255.0;
    return paint;
}

uint32_t capAndJoinFlags(const tk::GState& gs)
{
    uint32_t flags = 0;
    if (gs.lineCap == 1)
        flags |= PDF_EDIT_PATH_ROUND_CAP;
    else if (gs.lineCap == 2)
        flags |= PDF_EDIT_PATH_SQUARE_CAP;
    if (gs.lineJoin == 1)
        flags |= PDF_EDIT_PATH_ROUND_JOIN;
    else if (gs.lineJoin == 2)
        flags |= PDF_EDIT_PATH_BEVEL_JOIN;
    return flags;
}

void applyCapAndJoin(uint32_t flags, double miterLimit, tk::GState& gs)
{
    gs.lineCap = flags & PDF_EDIT_PATH_ROUND_CAP ? 1 : flags & PDF_EDIT_PATH_SQUARE_CAP ? 2 : 0;
    if (flags & PDF_EDIT_PATH_ROUND_JOIN) {
        gs.lineJoin = 1;
    } else if (flags & PDF_EDIT_PATH_BEVEL_JOIN) {
        gs.lineJoin = 2;
    } else {
        gs.lineJoin = 0;
        // Only a miter join uses the limit, so the other joins leave the old one in place. A limit
        // of zero or below becomes 1.0.
        gs.miterLimit = miterLimit > 1e-6 ? miterLimit : 1.0;
    }
}

tk::Matrix streamToUser(const PdfEditForm* form)
{
    // A form without a parent counts as the page itself and gets the identity.
    if (!form || !form->parent)
        return tk::Matrix();
    return toolkitMatrix(form->matrix) * toolkitMatrix(form->ctm);
}

} // namespace qv::edit
