// Normal appearances of check boxes and radio buttons whose states have none
// (an empty dictionary where a stream belongs, a missing entry, no normal
// appearances at all), drawn from the widget's frame ("MK" background and
// border, widget_frame.h) and, for the on state, its caption character ("MK"
// "CA") in ZapfDingbats: a check for check boxes, a dot for radio buttons
// unless "CA" names another. Size and colour come from the default
// appearance string; a size of 0, or one no page could show, fits the
// character into the box. A state that has a stream keeps it.
#include "core/forms/default_appearance.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_inheritance.h"
#include "core/forms/form_defaults.h"
#include "core/base/tolerated_failure.h"
#include "core/forms/widget_frame.h"
#include "toolkit/content_writer.h"
#include "toolkit/element_builder.h"
#include "toolkit/page_boxes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv::core {

using qv::toolkit::ContentWriter;
using qv::toolkit::Document;
using qv::toolkit::ElementBuilder;
using qv::toolkit::Font;
using qv::toolkit::Matrix;
using qv::toolkit::Obj;
using qv::toolkit::Rect;

namespace {

constexpr char kCheck = '4'; // ZapfDingbats: a check mark
constexpr char kDot = 'l';   // ZapfDingbats: a filled circle
constexpr double kTiny = 1e-07;
constexpr double kMarkShare = 0.75; // of the box inside the border, that a fitted mark takes

// The state that turns the button on, as the button's record will name it:
// the first state other than "Off" of the normal appearances, then of the
// down ones (the other way round for radio buttons). A button whose
// appearances name only "Off" has none. A button whose appearances name no
// state at all is named by its "AS", a check box also by its value, and a
// check box by neither is "Yes".
std::string onStateName(const Obj& widget, const Obj& ap, bool radio)
{
    bool named = false;
    const char* const normalFirst[] = {"N", "D"};
    const char* const downFirst[] = {"D", "N"};
    for (const char* key : radio ? downFirst : normalFirst) {
        const Obj states = ap.isDict() ? ap.get(key) : Obj();
        if (!states.isDict())
            continue;
        for (int i = 0, count = states.dictSize(); i < count; ++i) {
            const std::string name = states.keyAt(i);
            if (name.empty())
                continue;
            if (name != "Off")
                return name;
            named = true;
        }
    }
    if (named)
        return {};
    const auto stateOf = [](const Obj& o) { return o.isName() && !o.isName("Off") ? o.asName() : std::string(); };
    std::string on = valueOr(std::string(), [&] { return stateOf(widget.get("AS")); });
    if (on.empty() && !radio)
        on = valueOr(std::string(), [&] { return stateOf(inheritedFieldValue(widget, "V")); });
    if (on.empty() && !radio)
        on = "Yes";
    return on;
}

// ZapfDingbats as the form's default resources hold it (with its built-in
// encoding), so that the buttons' appearances share that font; else a new
// standard font.
Font zapfDingbats(const PdfDocHandle& handle, const Document& doc)
{
    const Obj font = valueOr(Obj(), [&] {
        const Obj& resources = formDefaultResources(&handle);
        const Obj fonts = resources.isDict() ? resources.get("Font") : Obj();
        for (int i = 0, count = fonts.isDict() ? fonts.dictSize() : 0; i < count; ++i) {
            const Obj entry = fonts.valueAt(i);
            if (entry.isDict() && entry.get("BaseFont").isName("ZapfDingbats") && !entry.has("Encoding"))
                return entry;
        }
        return Obj();
    });
    // A font the toolkit cannot load gives way to a new standard font.
    const Font loaded =
        font.empty() ? Font() : valueOr(Font(), [&] { return ElementBuilder::fontFromObject(doc, font); });
    return loaded ? loaded : ElementBuilder::standardFont(doc, "ZapfDingbats");
}

// The caption character's box at size 1 (x0, y0 from the baseline up).
Rect glyphBox(const Font& font, uint32_t code)
{
    if (std::optional<qv::toolkit::GlyphOutline> outline = font->glyphOutline(code, 1.0)) {
        Rect box = Rect::empty();
        for (size_t i = 0; i + 1 < outline->coords.size(); i += 2)
            box.include({outline->coords[i], -outline->coords[i + 1]});
        if (!box.isEmpty())
            return box;
    }
    return Rect{0, font->descender(), font->width(code) / 1000.0, font->ascender()};
}

struct Mark {
    uint32_t code = kCheck;
    double size = 0; // 0: fitted into the box
    std::vector<double> colour{0};
};

Mark markOf(const PdfDocHandle& handle, const Obj& widget, bool radio)
{
    Mark mark;
    mark.code = static_cast<unsigned char>(radio ? kDot : kCheck);
    tolerate([&] {
        const Obj mk = widget.get("MK");
        const Obj ca = mk.isDict() ? mk.get("CA") : Obj();
        if (ca.isString() && !ca.asBytes().empty())
            mark.code = static_cast<unsigned char>(ca.asBytes().front());
    });
    std::string da;
    tolerate([&] {
        const Obj entry = inheritedFieldValue(widget, "DA");
        if (entry.isString())
            da = entry.asBytes();
    });
    if (da.empty() && handle.daText)
        da.assign(handle.daText, static_cast<size_t>(std::max(handle.daTextSize, 0)));
    da = da.c_str(); // up to the first zero byte, as the form's string is kept
    for (const DAFontSelection& selection : readDAFontSelections(da))
        if (selection.selects)
            mark.size = std::fabs(selection.size);
    // A size no page could show (not finite, or beyond the largest page) is
    // taken as automatic, as 0 is.
    if (!(mark.size <= qv::toolkit::kLargestPageSide))
        mark.size = 0;
    std::vector<double> colour = readDAFillColour(da);
    if (!colour.empty())
        mark.colour = std::move(colour);
    return mark;
}

// One state's appearance: the frame and, when `mark` is given, the caption
// character centred in the box.
Obj stateAppearance(const Document& doc, const WidgetFrame& frame, double width, double height, const Mark* mark,
                    const Font& font)
{
    ContentWriter writer(doc);
    writer.begin();
    writeWidgetFrame(writer, frame, 0, 0, width, height);
    if (mark) {
        const Rect unit = glyphBox(font, mark->code);
        double size = mark->size;
        if (size < kTiny) {
            // Fitted into its share of the box inside the border.
            const double room =
                (std::min(width, height) - (frame.drawsBorder() ? 2 * frame.borderWidth : 0)) * kMarkShare;
            size = std::min(room / std::max(unit.width(), kTiny), room / std::max(unit.height(), kTiny));
            size = std::max(size, 1.0);
        }
        ElementBuilder b;
        b.state().fill = devicePaint(mark->colour);
        writer.writeElement(b.groupBegin());
        writer.writeElement(b.textBegin());
        qv::toolkit::Element run = b.textRun(font, size, {mark->code});
        run.text().textMatrix = Matrix::translation((width - unit.width() * size) / 2 - unit.x0 * size,
                                                    (height - unit.height() * size) / 2 - unit.y0 * size);
        ElementBuilder::updateTextMetrics(run);
        writer.writeElement(run);
        writer.writeElement(b.textEnd());
        writer.writeElement(b.groupEnd());
    }
    return writer.endAsForm(Rect{0, 0, width, height});
}

bool hasStream(const Obj& states, const std::string& name)
{
    return states.isDict() && valueOr(false, [&] { return states.get(name).isStream(); });
}

} // namespace

void buildMissingButtonAppearances(const PdfDocHandle& handle, const Document& doc, const Obj& widget,
                                   int32_t fieldType)
{
    // A widget the toolkit cannot read or write keeps what it has.
    tolerate([&] {
        if ((fieldType != PdfFieldTypeCheckBox && fieldType != PdfFieldTypeRadio) || !widget.isDict())
            return;
        const Obj rect = widget.get("Rect");
        if (!rect.isArray() || rect.size() < 4)
            return;
        const double width = std::fabs(rect.at(2).asReal() - rect.at(0).asReal());
        const double height = std::fabs(rect.at(3).asReal() - rect.at(1).asReal());
        if (!(width > kTiny && height > kTiny) || !std::isfinite(width) || !std::isfinite(height))
            return;

        Obj ap = widget.get("AP");
        Obj normal = ap.isDict() ? ap.get("N") : Obj();
        // One appearance for every state: nothing is missing.
        if (normal.isStream())
            return;
        const bool radio = fieldType == PdfFieldTypeRadio;
        const std::string on = onStateName(widget, ap, radio);
        const bool buildOn = !on.empty() && !hasStream(normal, on);
        const bool offNamed = normal.isDict() && normal.has("Off");
        const bool buildOff = !hasStream(normal, "Off") && (offNamed || buildOn);
        if (!buildOn && !buildOff)
            return;

        const WidgetFrame frame = readWidgetFrame(widget);
        const Mark mark = markOf(handle, widget, radio);
        // Built first: a failure leaves the widget as it was.
        const Obj onStream =
            buildOn ? stateAppearance(doc, frame, width, height, &mark, zapfDingbats(handle, doc)) : Obj();
        const Obj offStream = buildOff ? stateAppearance(doc, frame, width, height, nullptr, Font()) : Obj();

        if (!ap.isDict()) {
            widget.remove("AP");
            widget.put("AP", doc.newDict());
            ap = widget.get("AP");
        }
        if (!normal.isDict()) {
            ap.remove("N");
            ap.put("N", doc.newDict());
            normal = ap.get("N");
        }
        if (buildOn)
            normal.put(on, onStream);
        if (buildOff)
            normal.put("Off", offStream);
    });
}

} // namespace qv::core
