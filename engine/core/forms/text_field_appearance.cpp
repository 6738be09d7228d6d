// The text field's appearance: its current normal appearance is copied
// element by element, and the first "Tx" marked-content section gets the
// field's text. The default appearance string ("DA") is applied by reading a
// small template (clip rectangle, DA, one dummy text) through the content
// reader: the dummy text's graphics state is the style every run of the
// field's text is drawn with.
#include "core/forms/dictionary_merge.h"
#include "core/forms/field_appearance.h"
#include "core/forms/field_records.h"
#include "core/forms/form_defaults.h"
#include "core/base/image_colorspace.h"
#include "core/base/real_format.h"
#include "core/base/tolerated_failure.h"
#include "core/forms/widget_frame.h"
#include "platform/unicode_text.h"
#include "toolkit/content_reader.h"
#include "toolkit/content_writer.h"
#include "toolkit/element_builder.h"
#include "toolkit/text_encoding.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace qv::core {

using qv::toolkit::ContentReader;
using qv::toolkit::ContentWriter;
using qv::toolkit::Document;
using qv::toolkit::Element;
using qv::toolkit::ElementBuilder;
using qv::toolkit::ElementType;
using qv::toolkit::Font;
using qv::toolkit::GState;
using qv::toolkit::Matrix;
using qv::toolkit::Obj;
using qv::toolkit::Rect;

namespace {

constexpr double kInset = 1.0;       // clip inset, left text position, right margin
constexpr double kBaseline = 0.5751; // single-line baseline, fraction of the size above the bottom
constexpr double kTiny = 1e-07;      // automatic size; degenerate matrix scale
constexpr double kAutoSize = 0.5;    // automatic size, fraction of the box height

constexpr uint32_t kMultiline = 0x1000;
constexpr uint32_t kPassword = 0x2000;
constexpr uint32_t kFileSelect = 0x100000;
constexpr uint32_t kComb = 0x1000000;

enum Quadding { kLeft = 1, kCentred = 2, kRight = 3 };

struct Box {
    double left, top, right, bottom;
};

Box boxOf(const PdfTextFieldInfo& info) { return {info.box[0], info.box[1], info.box[2], info.box[3]}; }

Matrix matrixOf(const double m[6]) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// Lines of a multi-line value: a carriage return, a line feed, or the two
// together each end one line; a break at the very end starts no further line.
std::vector<std::u32string> splitLines(const std::u32string& text)
{
    std::vector<std::u32string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        if (ch == U'\r' || ch == U'\n') {
            if (ch == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            if (i + 1 < text.size())
                lines.emplace_back();
            continue;
        }
        lines.back() += ch;
    }
    return lines;
}

// A matrix whose scale would make text vanish gets a scale of 1 in that
// direction.
Matrix undegenerate(Matrix m)
{
    const qv::toolkit::Point p = m.apply({1, 1});
    if (std::fabs(p.x) < kTiny)
        m.a = 1;
    if (std::fabs(p.y) < kTiny)
        m.d = 1;
    return m;
}

Matrix placed(Matrix m, double x, double y)
{
    m.e = x;
    m.f = y;
    return m;
}

double widthOf(const Element& run)
{
    std::optional<Rect> box = run.bbox();
    return box ? box->normalized().width() : 0.0;
}

// Writes the field's text, styled by the template's text element.
class FieldTextLayout {
public:
    FieldTextLayout(const Document& doc, ContentWriter& writer, const PdfFieldNode& node, const PdfTextFieldInfo& info)
        : doc_(doc), writer_(writer), node_(node), info_(info), box_(boxOf(info))
    {}

    void write(const Element& style)
    {
        const GState& source = style.gstate();
        double size = source.text.fontSize;
        if (std::fabs(size) < kTiny)
            size = std::fabs(box_.top - box_.bottom) * kAutoSize;
        Font font = source.text.font;
        // A font the document does not have is drawn in standard Helvetica
        // rather than leaving the value without an appearance.
        if (!font || font->object().empty() || !font->description())
            font = ElementBuilder::standardFont(doc_, "Helvetica");

        GState state = source;
        state.text.font = font;
        state.text.fontSize = size;
        state.transform = undegenerate(state.transform);
        state.ctm = state.transform;
        builder_.reset(state);
        textMatrix_ = undegenerate(style.text().textMatrix);
        font_ = font;
        size_ = size;

        writer_.writeElement(builder_.groupBegin());
        writer_.writeElement(builder_.textBegin());

        std::u32string text = fieldText();
        const uint32_t flags = node_.fieldFlags;
        if (flags & kPassword)
            text.assign(text.size(), U'*');
        if ((flags & kMultiline) && !text.empty())
            writeLines(text);
        else if ((flags & kComb) && !(flags & (kMultiline | kPassword | kFileSelect)) && hasText() && info_.maxLen >= 1)
            writeComb(text);
        else
            writeSingleLine(text);

        writer_.writeElement(builder_.textEnd());
        writer_.writeElement(builder_.groupEnd());
    }

private:
    bool hasText() const { return info_.value || info_.defaultValue; }

    std::u32string fieldText() const
    {
        const char* text = info_.value ? info_.value : info_.defaultValue;
        if (!text)
            return U" ";
        return qv::toolkit::utf32FromUtf8(text);
    }

    // A run of `text` at (x, y); a character the font cannot show is shown as "?".
    Element run(const std::u32string& text, double x, double y)
    {
        Element e = builder_.textRunUnicode(font_, size_, platform::Utf16FromUtf32(text), U'?');
        e.text().textMatrix = placed(textMatrix_, x, y);
        ElementBuilder::updateTextMetrics(e);
        return e;
    }

    void writeSingleLine(const std::u32string& text)
    {
        double y = box_.bottom + size_ * kBaseline;
        const Element measured = run(text, box_.left + kInset, y);
        Rect bounds = measured.bbox().value_or(Rect{}).normalized();
        const double w = bounds.width();
        double x = box_.left + kInset;
        switch (info_.quadding) {
        case kCentred: x = box_.left + (box_.right - box_.left) / 2 - w / 2; break;
        case kRight: x = box_.right - w - kInset; break;
        default:
            if (bounds.x0 < box_.left + kInset)
                x = box_.left + std::fabs(bounds.x0 - box_.left) + kInset;
            break;
        }
        if (bounds.y1 > box_.top)
            y -= (bounds.y1 - box_.top) + kInset;
        writer_.writeElement(run(text, x, y));
    }

    void writeLines(const std::u32string& text)
    {
        const std::vector<std::u32string> lines = splitLines(text);
        const double n = static_cast<double>(lines.size());
        const double height = box_.top - box_.bottom;
        const double firstBaseline =
            n * size_ < height ? box_.bottom + (height + n * size_) / 2 - size_ : box_.top - size_;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].empty())
                continue;
            const double y = firstBaseline - static_cast<double>(i) * size_;
            double x = box_.left + kInset;
            if (info_.quadding == kCentred || info_.quadding == kRight) {
                const double w = widthOf(run(lines[i], x, y));
                x = info_.quadding == kCentred ? box_.left + (box_.right - box_.left) / 2 - w / 2
                                               : box_.right - w - kInset;
            }
            writer_.writeElement(run(lines[i], x, y));
        }
    }

    void writeComb(const std::u32string& text)
    {
        const double cell = (box_.right - box_.left) / info_.maxLen;
        const size_t count = std::min(text.size(), static_cast<size_t>(info_.maxLen));
        double y = box_.bottom + size_ * kBaseline;
        const std::optional<Rect> all = run(text.substr(0, count), box_.left, y).bbox();
        if (all && all->normalized().y1 > box_.top)
            y -= (all->normalized().y1 - box_.top) + kInset;
        for (size_t i = 0; i < count; ++i) {
            const std::u32string ch(1, text[i]);
            const double w = widthOf(run(ch, 0, y));
            writer_.writeElement(run(ch, box_.left + cell * (static_cast<double>(i) + 0.5) - w / 2, y));
        }
    }

    const Document& doc_;
    ContentWriter& writer_;
    const PdfFieldNode& node_;
    const PdfTextFieldInfo& info_;
    const Box box_;
    ElementBuilder builder_;
    Matrix textMatrix_;
    Font font_;
    double size_ = 0;
};

// Reads the template and writes its elements, the field's text in place of
// its text object.
void writeTextFromTemplate(const Document& doc, ContentWriter& writer, const std::string& templateContent,
                           const Obj& resources, const PdfFieldNode& node, const PdfTextFieldInfo& info)
{
    ContentReader reader;
    reader.beginContent(doc, templateContent, resources);
    std::optional<Element> style;
    while (const Element* e = reader.next()) {
        switch (e->type()) {
        case ElementType::TextBegin:
        case ElementType::TextNewLine: break;
        case ElementType::Text: style = *e; break;
        case ElementType::TextEnd:
            if (style)
                FieldTextLayout(doc, writer, node, info).write(*style);
            break;
        default: writer.writeElement(*e); break;
        }
    }
}

std::string templateFor(const PdfTextFieldInfo& info, const std::string& da)
{
    const Box b = boxOf(info);
    return " q " + numberText(b.left + kInset) + numberText(b.bottom + kInset) +
           numberText(b.right - b.left - 2 * kInset) + numberText(b.top - b.bottom - 2 * kInset) + "re W n BT " + da +
           " 0 0 Td (BogusText) Tj ET Q ";
}

// The new normal appearance: the current one with its first "Tx" section
// holding the field's text (a section is appended when there is none), or
// left empty when the field is shown without text.
Obj writeTextFieldStream(const Document& doc, const Obj& normal, const Obj& resources, const PdfFieldNode& node,
                         const PdfTextFieldInfo& info, const std::string& da, bool withText)
{
    const std::string templateContent = templateFor(info, da);
    ContentWriter writer(doc);
    writer.begin();
    const auto writeText = [&] {
        if (withText)
            writeTextFromTemplate(doc, writer, templateContent, resources, node, info);
    };
    ContentReader reader;
    reader.beginStream(doc, normal, resources);
    bool inSection = false;
    bool replaced = false;
    int nesting = 0;
    while (const Element* e = reader.next()) {
        if (inSection) {
            if (e->type() == ElementType::MarkedContentBegin) {
                ++nesting;
            } else if (e->type() == ElementType::MarkedContentEnd) {
                if (nesting-- == 0) {
                    writeText();
                    writer.writeElement(*e);
                    inSection = false;
                    replaced = true;
                }
            }
            continue;
        }
        if (!replaced && e->type() == ElementType::MarkedContentBegin && e->markedContent().tag == "Tx") {
            writer.writeElement(*e);
            inSection = true;
            nesting = 0;
            continue;
        }
        writer.writeElement(*e);
        if (e->type() == ElementType::Image)
            PdfImageDirectColorSpace(&e->image().xobject);
    }
    if (inSection) {
        // A section left open at the end of the content closes there.
        writeText();
        writer.writeRaw(" EMC ");
    } else if (!replaced) {
        writer.writeRaw(" /Tx BMC ");
        writeText();
        writer.writeRaw(" EMC ");
    }
    const Box b = boxOf(info);
    return writer.endAsForm(Rect{b.left, b.bottom, b.right, b.top}, matrixOf(info.matrix));
}

// An appearance stream holding the widget's frame, when it has one, and an
// empty "Tx" section.
Obj emptyTextStream(const Document& doc, const PdfTextFieldInfo& info, const WidgetFrame& frame)
{
    ContentWriter writer(doc);
    writer.begin();
    const Box b = boxOf(info);
    writeWidgetFrame(writer, frame, b.left, b.bottom, b.right, b.top);
    writer.writeRaw("/Tx BMC EMC\n");
    return writer.endAsForm(Rect{b.left, b.bottom, b.right, b.top}, matrixOf(info.matrix));
}

} // namespace

void PdfBuildTextFieldAppearance(const PdfDocHandle& handle, const Document& doc, PdfFieldNode* node,
                                 uint8_t useDefault)
{
    // A widget the toolkit cannot read or write keeps what it has.
    tolerate([&] {
        if (!node || node->fieldType != PdfFieldTypeText || !node->typeInfo || node->objNum == 0)
            return;
        const auto& info = *static_cast<const PdfTextFieldInfo*>(node->typeInfo);
        const Obj widget = doc.fetch(node->objNum);
        if (widget.isNull())
            return;

        const bool drawn = textLength(info.value) > 0 || (useDefault && textLength(info.defaultValue) > 0);
        // A field without text keeps an appearance only for the frame its
        // widget asks for, so that its border stays when it is emptied.
        const WidgetFrame frame = readWidgetFrame(widget);
        if (!drawn && frame.empty()) {
            widget.remove("AP");
            return;
        }

        Obj ap = widget.get("AP");
        if (!ap.isDict()) {
            widget.remove("AP");
            widget.put("AP", doc.newDict());
            ap = widget.get("AP");
        }
        Obj normal = ap.get("N");
        Obj normalResources;
        if (normal.isStream())
            normalResources = normal.get("Resources");
        const bool usable = normal.isStream() && !normalResources.isNull();
        if (!usable) {
            ap.remove("N");
            ap.put("N", emptyTextStream(doc, info, frame));
            normal = ap.get("N");
        }

        std::string da = info.daString ? info.daString : "";
        if (da.empty() && handle.daText)
            da = handle.daText;

        // The resources the current appearance and the form's defaults offer,
        // merged into a dictionary of their own so that nothing in the
        // document changes while the template is read.
        const Obj resources = widget.newDictBeside();
        int32_t budget = 4;
        if (usable)
            PdfDictDeepCopy(resources, normalResources, &budget, true);
        budget = 4;
        const Obj& defaultResources = formDefaultResources(&handle);
        if (!defaultResources.isNull())
            PdfDictDeepCopy(resources, defaultResources, &budget, true);

        // A stream the toolkit cannot write leaves the widget the appearance
        // it has after the preparation.
        const Obj stream = writeTextFieldStream(doc, normal, resources, *node, info, da, drawn);
        ap.remove("N");
        ap.put("N", stream);
    });
}

} // namespace qv::core
