/*
 * Turns a form widget's look into a plain record and draws that record as filled and stroked
 * shapes. readWidgetFrame reads each source in its own tolerated block, so a failure in one keeps
 * what the others gave, then settles dash and width once all are read. writeWidgetFrame fits the
 * record into a box and gets its colours from devicePaint.
 */
#include "core/forms/widget_frame.h"

#include "core/base/tolerated_failure.h"

#include <algorithm>

namespace qv::core {

using qv::toolkit::ElementBuilder;
using qv::toolkit::Obj;
using qv::toolkit::PathData;
using qv::toolkit::PathOp;

namespace {

// The numbers of a colour array of 1, 3 or 4 numbers; empty otherwise (an
// empty array means no colour).
std::vector<double> colourOf(const Obj& array)
{
    std::vector<double> components;
    if (!array.isArray())
        return components;
    const int size = array.size();
    if (size != 1 && size != 3 && size != 4)
        return components;
    for (int i = 0; i < size; ++i) {
        // One entry that is no number drops the whole colour: two good numbers out of three give
        // an empty array.
        const Obj c = array.at(i);
        if (!c.isNumber())
            return {};
        components.push_back(std::clamp(c.asReal(), 0.0, 1.0));
    }
    return components;
}

} // namespace

WidgetFrame readWidgetFrame(const Obj& widget) noexcept
{
    WidgetFrame frame;
    tolerate([&] {
        const Obj mk = widget.get("MK");
        if (!mk.isDict())
            return;
        frame.background = colourOf(mk.get("BG"));
        frame.border = colourOf(mk.get("BC"));
    });
    tolerate([&] {
        const Obj border = widget.get("Border");
        if (border.isArray() && border.size() >= 3 && border.at(2).isNumber())
            frame.borderWidth = border.at(2).asReal();
    });
    // This block has to follow the one for "Border": both set borderWidth and the later wins, so 2
    // there and a "W" of 3 give 3.
    tolerate([&] {
        const Obj bs = widget.get("BS");
        if (!bs.isDict())
            return;
        const Obj w = bs.get("W");
        if (w.isNumber())
            frame.borderWidth = w.asReal();
        const Obj s = bs.get("S");
        if (s.isName("D"))
            frame.style = 'D';
        else if (s.isName("U"))
            frame.style = 'U';
        const Obj d = bs.get("D");
        if (d.isArray())
            for (int i = 0; i < d.size(); ++i)
                if (d.at(i).isNumber() && d.at(i).asReal() >= 0)
                    frame.dash.push_back(d.at(i).asReal());
    });
    // Standing after the reading, this also covers a "BS" that failed once its style was set. [0
    // 0] becomes 3, while [0 4] is kept.
    if (frame.style == 'D' &&
        (frame.dash.empty() || std::all_of(frame.dash.begin(), frame.dash.end(), [](double v) { return v == 0; })))
        frame.dash = {3};
    // The negated test catches NaN as well as negative widths; 0 passes and means no border.
    if (!(frame.borderWidth >= 0))
        frame.borderWidth = 1;
    return frame;
}

qv::toolkit::Paint devicePaint(const std::vector<double>& components)
{
    qv::toolkit::Paint paint;
    switch (components.size()) {
    case 1: paint.space = qv::toolkit::ColorSpaceResource::deviceGray(); break;
    case 4: paint.space = qv::toolkit::ColorSpaceResource::deviceCMYK(); break;
    default: paint.space = qv::toolkit::ColorSpaceResource::deviceRGB(); break;
    }
    // Two components give n = 3, so the sizes differ below, nothing is copied and the paint keeps
    // its initial values.
    paint.n = components.size() == 1 || components.size() == 4 ? static_cast<int>(components.size()) : 3;
    if (components.size() == static_cast<size_t>(paint.n))
        std::copy(components.begin(), components.end(), paint.values.begin());
    return paint;
}

void writeWidgetFrame(qv::toolkit::ContentWriter& writer, const WidgetFrame& frame, double left, double bottom,
                      double right, double top)
{
    if (frame.empty())
        return;
    ElementBuilder b;
    writer.writeElement(b.groupBegin());
    if (!frame.background.empty()) {
        b.state().fill = devicePaint(frame.background);
        writer.writeElement(b.rectangle(left, bottom, right - left, top - bottom, true, false));
    }
    const double w = frame.borderWidth;
    // A border whose opposite sides would meet is left out: in a box 20 by 4, width 2 fails (4 <
    // 4) and 1.5 is drawn.
    if (frame.drawsBorder() && 2 * w < std::min(right - left, top - bottom)) {
        b.state().stroke = devicePaint(frame.border);
        b.state().lineWidth = w;
        if (frame.style == 'D')
            b.state().dashArray = frame.dash;
        if (frame.style == 'U') {
            PathData line;
            line.ops = {PathOp::MoveTo, PathOp::LineTo};
            line.points = {left, bottom + w / 2, right, bottom + w / 2};
            line.stroke = true;
            writer.writeElement(b.path(line));
        } else {
            // A stroke lies half on each side of its path, hence the inset: a 100 by 20 box with w
            // = 2 gets a 98 by 18 path, and the stroke ends at the box's edge.
            writer.writeElement(
                b.rectangle(left + w / 2, bottom + w / 2, right - left - w, top - bottom - w, false, true));
        }
    }
    writer.writeElement(b.groupEnd());
}

} // namespace qv::core
