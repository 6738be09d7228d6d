// The choice field's appearance, drawn from scratch: a combo box shows its
// text, a list box its visible rows with the selection highlighted.
#include "core/base/tolerated_failure.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_records.h"
#include "core/forms/widget_frame.h"
#include "toolkit/content_writer.h"
#include "toolkit/context.h"
#include "toolkit/element_builder.h"
#include "toolkit/text_encoding.h"

#include <cstring>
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

constexpr double kListInset = 1.0;  // list-box clip, rows and highlights
constexpr double kComboInset = 2.0; // combo-box clip; text x offset
constexpr double kTextX = 2.0;

// Components run from 0 to 1, as DeviceRGB takes them.
struct Colour {
    double r, g, b;
};
constexpr Colour kSelectedRow{0.192154, 0.41568, 0.772552};
// Red, behind the default value's row while nothing is selected; the text of that row stays black.
constexpr Colour kDefaultRow{1, 0, 0};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kWhite{1, 1, 1};

qv::toolkit::Paint paint(const Colour& c)
{
    qv::toolkit::Paint p;
    p.space = qv::toolkit::ColorSpaceResource::deviceRGB();
    p.n = 3;
    p.values[0] = c.r;
    p.values[1] = c.g;
    p.values[2] = c.b;
    return p;
}

// A clip to the rectangle x, y, width, height (nonzero, neither filled nor stroked).
qv::toolkit::PathData clipRect(double x, double y, double width, double height)
{
    qv::toolkit::PathData path;
    path.ops.push_back(qv::toolkit::PathOp::Rect);
    path.points = {x, y, width, height};
    path.clip = true;
    return path;
}

// A null on either side is never a match, not even two nulls, so an option without text cannot
// become the default row.
bool sameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The font object comes from the record. buildChoice resets daFontObjNum to 0 when the font's
// metrics cannot be read, so such a font also ends in Helvetica here, matching the fallback line
// height set there.
Font choiceFont(const Document& doc, const PdfChoiceFieldInfo& info)
{
    // A font the toolkit cannot load is drawn in the standard font.
    const Font font =
        info.daFontObjNum > 0
            ? valueOr(Font(), [&] { return ElementBuilder::fontFromObject(doc, doc.reference(info.daFontObjNum)); })
            : Font();
    return font ? font : ElementBuilder::standardFont(doc, "Helvetica");
}

// Draws one field into one form stream. The box, matrix, font size and line height must already be
// in the record; nothing is measured here. The record is held by reference and not const, because
// drawList may correct its topIndex.
class ChoiceDrawing {
public:
    // The box is stored as left, top, right, bottom, unlike the left, bottom, right, top order
    // that Rect takes. The frame is kept by reference and the caller passes a temporary, so
    // build() has to run in the same full expression as the construction.
    ChoiceDrawing(const Document& doc, PdfChoiceFieldInfo& info, const WidgetFrame& frame)
        : doc_(doc), info_(info), frame_(frame), writer_(doc), left_(info.box[0]), top_(info.box[1]),
          right_(info.box[2]), bottom_(info.box[3])
    {}

    // The frame is written before the group opens, so the clip set inside the group cuts only rows
    // and text, never the border. Closing the group ends the clip.
    Obj build()
    {
        writer_.begin();
        writeWidgetFrame(writer_, frame_, left_, bottom_, right_, top_);
        writer_.writeElement(b_.groupBegin());
        // For a box from 0,0 to 100,20 the combo clip is 2,2 with size 96 by 16, and the list clip
        // 1,1 with size 98 by 18.
        if (info_.isCombo)
            writer_.writeElement(
                b_.path(clipRect(left_ + kComboInset, bottom_ + kComboInset, (right_ - left_) - 2 * kComboInset,
                                 (top_ - bottom_) - 2 * kComboInset)));
        else
            writer_.writeElement(
                b_.path(clipRect(left_ + kListInset, bottom_ + kListInset, (right_ - left_) - 2 * kListInset,
                                 (top_ - bottom_) - 2 * kListInset)));

        const int32_t defaultRow = findDefaultRow();
        font_ = choiceFont(doc_, info_);
        if (info_.isCombo)
            drawCombo(defaultRow);
        else
            drawList(defaultRow);

        writer_.writeElement(b_.groupEnd());
        const double* m = info_.matrix;
        return writer_.endAsForm(Rect{left_, bottom_, right_, top_}, Matrix{m[0], m[1], m[2], m[3], m[4], m[5]});
    }

private:
    // A count without an options array is taken as 0, so loops bounded by it never index a null
    // pointer.
    int32_t optionCount() const { return info_.options ? info_.optionCount : 0; }

    // The row of the default value, shown while nothing is selected.
    int32_t findDefaultRow() const
    {
        if (!info_.defaultValue)
            return -1;
        // The whole list is scanned even after a match, since a selected option further down still
        // cancels the default. Of several options with the same text the last one wins.
        int32_t row = -1;
        for (int32_t i = 0; i < optionCount(); ++i) {
            if (info_.options[i].selected)
                return -1;
            if (sameText(info_.options[i].text, info_.defaultValue))
                row = i;
        }
        return row;
    }

    // One text object: the text at (left + 2, y); a character the font
    // cannot show is shown as "?".
    void drawText(const char* text, double y, const Colour& colour)
    {
        b_.state().fill = paint(colour);
        const double x = left_ + kTextX;
        writer_.writeElement(b_.textBegin());
        writer_.writeElement(b_.textNewLine(x, y));
        qv::toolkit::Element run = b_.textRunUnicode(font_, info_.fontSize, qv::toolkit::utf16FromUtf8(text), U'?');
        run.text().textMatrix = Matrix::translation(x, y);
        // The run was built before its matrix was set, so its metrics are computed again before it
        // is written.
        ElementBuilder::updateTextMetrics(run);
        writer_.writeElement(run);
        writer_.writeElement(b_.textEnd());
    }

    void drawCombo(int32_t defaultRow)
    {
        // Typed text comes first, then the first selected option that has a text, then the default
        // row. With none of these the combo box shows only its frame.
        const char* text = info_.value;
        for (int32_t i = 0; !text && i < optionCount(); ++i)
            if (info_.options[i].selected)
                text = info_.options[i].text;
        if (!text && defaultRow >= 0)
            text = info_.options[defaultRow].text;
        if (!text)
            return;
        // Centres the line in the box, then raises the baseline by the descent. Box 0 to 20, line
        // height 12, descent 2.5: 10 - 6 + 2.5 gives 6.5.
        const double y = bottom_ + (top_ - bottom_) * 0.5 - info_.lineHeight * 0.5 + info_.descentHeight;
        drawText(text, y, kBlack);
    }

    void drawList(int32_t defaultRow)
    {
        const int32_t count = optionCount();
        if (count <= 0)
            return;
        // Compared unsigned, so that a negative index is limited as well.
        if (static_cast<uint32_t>(info_.topIndex) > static_cast<uint32_t>(count - 1))
            info_.topIndex = count - 1;
        const double lineHeight = info_.lineHeight;
        // Rows run down from the top while any part of them is inside the box.
        const double lowest = bottom_ + kListInset - lineHeight;

        // y is the lower edge of a row. Box 0 to 50 with line height 12: lowest is -11 and rows
        // lie at 37, 25, 13 and 1; the next, at -11, is no longer above it and ends the loop.
        double y = top_ - kListInset - lineHeight;
        for (int32_t i = info_.topIndex; i < count && y > lowest; ++i, y -= lineHeight) {
            const bool selected = info_.options[i].selected != 0;
            if (!selected && i != defaultRow)
                continue;
            // All highlights are painted before any text, so a row's fill cannot cover glyphs that
            // reach over from the neighbouring row.
            b_.state().fill = paint(selected ? kSelectedRow : kDefaultRow);
            writer_.writeElement(
                b_.rectangle(left_ + kListInset, y, right_ - 2 * kListInset - left_, lineHeight, true, false));
        }

        // Starts again at the first visible row, now at the baseline: the row's lower edge plus
        // the descent.
        y = top_ - kListInset - lineHeight + info_.descentHeight;
        for (int32_t i = info_.topIndex; i < count && y > lowest; ++i, y -= lineHeight) {
            const PdfFieldOption& option = info_.options[i];
            // An option without text leaves its row blank; y still moves on, so the rows below
            // keep their places.
            if (option.text)
                drawText(option.text, y, option.selected ? kWhite : kBlack);
        }
    }

    const Document& doc_;
    PdfChoiceFieldInfo& info_;
    const WidgetFrame& frame_;
    ContentWriter writer_;
    ElementBuilder b_;
    Font font_;
    const double left_, top_, right_, bottom_;
};

} // namespace

// Replaces the widget's normal appearance with one drawn from the record, so the record must be
// filled first. Nodes of another type, without a record or without an object number are left
// alone.
void PdfBuildChoiceFieldAppearance(const Document& doc, PdfFieldNode* node)
{
    // A widget the toolkit cannot read or write keeps what it has.
    tolerate([&] {
        if (!node || node->fieldType != PdfFieldTypeChoice || !node->typeInfo || node->objNum == 0)
            return;
        auto& info = *static_cast<PdfChoiceFieldInfo*>(node->typeInfo);
        const Obj widget = doc.fetch(node->objNum);
        if (widget.isNull())
            return;

        const bool hasOptions = info.optionCount > 0 && info.options;
        // An editable combo box may hold typed text without having any options; that alone is
        // enough to draw.
        const bool typed = info.isCombo && info.isEditable && textLength(info.value) > 0;
        // With neither options nor typed text there is nothing to show, so the whole appearance
        // entry goes, not just its normal part.
        if (!hasOptions && !typed) {
            widget.remove("AP");
            return;
        }

        // Built first: a failure leaves the widget its old appearance.
        const Obj stream = ChoiceDrawing(doc, info, readWidgetFrame(widget)).build();

        // Without options the other appearances are dropped too, and the dictionary made below
        // holds only "N". With options, entries such as "D" or "R" stay.
        if (!hasOptions)
            widget.remove("AP");
        Obj ap = widget.get("AP");
        if (!ap.isDict()) {
            widget.remove("AP");
            widget.put("AP", doc.newDict());
            ap = widget.get("AP");
        }
        ap.remove("N");
        ap.put("N", stream);
    });
}

} // namespace qv::core
