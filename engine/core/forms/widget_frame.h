// A widget's frame as its appearance characteristics ("MK") and border style
// describe it: the background ("BG") filled over the whole box and the
// border ("BC") stroked inside it, at the width of "BS" "W" (else the third
// number of "Border", else 1) and in the style of "BS" "S": dashed ("D",
// with the dash array "BS" "D", else 3 on 3 off), underlined ("U", the
// bottom edge only) or solid (every other style). Generated appearances draw
// it first, so the box keeps the look its form gave it.
#pragma once

#include "toolkit/content_writer.h"
#include "toolkit/element_builder.h"
#include "toolkit/object.h"

#include <vector>

namespace qv::core {

struct WidgetFrame {
    std::vector<double> background; // 1 (grey), 3 (RGB) or 4 (CMYK) components; empty: none
    std::vector<double> border;     // likewise; empty: no border
    double borderWidth = 1;
    char style = 'S';         // S solid, D dashed, U underline
    std::vector<double> dash; // the dash array of a dashed border

    bool drawsBorder() const { return !border.empty() && borderWidth > 0; }
    bool empty() const { return background.empty() && !drawsBorder(); }
};

// The frame of `widget`; every entry that cannot be read is left at its
// default, so a widget without "MK" has an empty frame. Never throws.
WidgetFrame readWidgetFrame(const qv::toolkit::Obj& widget) noexcept;

// A paint of 1, 3 or 4 components in DeviceGray, DeviceRGB or DeviceCMYK;
// black for any other count.
qv::toolkit::Paint devicePaint(const std::vector<double>& components);

// Writes the frame into the box (left, bottom) - (right, top) of the content
// being written: a group holding the background and the border.
void writeWidgetFrame(qv::toolkit::ContentWriter& writer, const WidgetFrame& frame, double left, double bottom,
                      double right, double top);

} // namespace qv::core
