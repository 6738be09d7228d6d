/*
 * Makes page elements, each carrying a snapshot of the builder's graphics state and, where its
 * kind needs one, a payload. Every element starts in make(), which copies state_, so later changes
 * to the builder do not reach elements already handed out. Text runs and images then adjust their
 * own copy of the state and leave state_ alone. Of the functions here only groupBegin() with a
 * matrix changes state_, so call order decides which transformation later elements get.
 */
#include "toolkit/element_builder.h"

#include "toolkit/private/element_resources.h"
#include "toolkit/private/text_run.h"

#include "platform/unicode_text.h"

namespace qv::toolkit {

Element ElementBuilder::make(ElementType type) const { return Element(type, std::make_shared<const GState>(state_)); }

Element ElementBuilder::groupBegin() { return make(ElementType::GroupBegin); }

Element ElementBuilder::groupBegin(const Matrix& transform)
{
    // Made before state_ changes, so this element holds the state outside the group and the ones
    // made next hold the new one. The new matrix goes on the left, as with PDF's cm: under a scale
    // by 2, a translation by (10, 0) puts the origin at x = 20. groupEnd() leaves state_ as it is;
    // callers set it back through reset() or state().
    Element e = make(ElementType::GroupBegin);
    state_.transform = transform * state_.transform;
    state_.ctm = transform * state_.ctm;
    state_.transformSteps = nullptr;
    return e;
}

Element ElementBuilder::groupEnd() { return make(ElementType::GroupEnd); }

Element ElementBuilder::textBegin() { return make(ElementType::TextBegin); }

Element ElementBuilder::textEnd() { return make(ElementType::TextEnd); }

Element ElementBuilder::textNewLine(double dx, double dy)
{
    Element e = make(ElementType::TextNewLine);
    NewLineData n;
    n.op = NewLineOp::Td;
    n.dx = dx;
    n.dy = dy;
    n.lineAfter = Matrix::translation(dx, dy);
    e.setPayload(std::move(n));
    return e;
}

Element ElementBuilder::textRun(const Font& font, double size, const std::vector<uint32_t>& codes)
{
    Element e = make(ElementType::Text);
    // Font and size go into the run's own state, so state_ keeps whatever font it had.
    GState& g = e.mutableGState();
    g.text.font = font;
    g.text.fontSize = size;
    TextData data;
    if (font)
        data.bytes = encodeCodes(*font, codes.data(), codes.size());
    TextPiece piece;
    piece.length = static_cast<uint32_t>(data.bytes.size());
    data.pieces.push_back(piece);
    e.setPayload(std::move(data));
    // Comes last because the layout works on both the text state and the payload set above.
    updateTextMetrics(e);
    return e;
}

Element ElementBuilder::textRunUnicode(const Font& font, double size, std::u16string_view text, char32_t missing)
{
    std::vector<uint32_t> codes;
    codes.reserve(text.size());
    std::optional<uint32_t> substitute;
    if (font && missing)
        substitute = font->codeForUnicode(missing);
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone surrogate is looked up as it stands.
        char32_t ch = text[i];
        // A surrogate pair fills two units, so its second half is stepped over: "A" plus one pair
        // is 3 units but two passes, at i = 0 and i = 1.
        if (platform::DecodeUtf16(text, i, ch) == 2)
            ++i;
        if (!font)
            continue;
        if (auto code = font->codeForUnicode(ch))
            codes.push_back(*code);
        else if (substitute)
            codes.push_back(*substitute);
    }
    return textRun(font, size, codes);
}

void ElementBuilder::updateTextMetrics(Element& textRun) { layoutText(textRun.gstate().text, textRun.text()); }

Element ElementBuilder::path(const PathData& data)
{
    Element e = make(ElementType::Path);
    e.setPayload(data);
    return e;
}

Element ElementBuilder::rectangle(double x, double y, double width, double height, bool fill, bool stroke)
{
    PathData data;
    data.ops.push_back(PathOp::Rect);
    data.points = {x, y, width, height};
    data.fill = fill;
    data.stroke = stroke;
    return path(data);
}

Element ElementBuilder::image(const Obj& imageXObject, const Matrix& placement)
{
    Element e = make(ElementType::Image);
    GState& g = e.mutableGState();
    // Exchanges the transform inside ctm for `placement`: where ctm is T * B and T is the current
    // transform, placement * inverse(T) * T * B leaves placement * B. This must precede the next
    // line, which overwrites T.
    g.ctm = placement * g.transform.inverse() * g.ctm;
    g.transform = placement;
    g.transformSteps = nullptr;
    ImageData data;
    data.xobject = imageXObject;
    Obj dict = imageXObject.resolve();
    data.width = dict.get("Width").asInt();
    data.height = dict.get("Height").asInt();
    data.imageMask = dict.get("ImageMask").asBool();
    data.bitsPerComponent = data.imageMask ? 1 : dict.get("BitsPerComponent").asInt();
    e.setPayload(std::move(data));
    return e;
}

Element ElementBuilder::form(const Obj& formXObject)
{
    Element e = make(ElementType::Form);
    FormData data;
    data.xobject = formXObject;
    Obj dict = formXObject.resolve();
    Obj m = dict.get("Matrix");
    // A missing or short array keeps FormData's default matrix; entries past the sixth are
    // ignored.
    if (m.isArray() && m.size() >= 6)
        data.matrix = {m.at(0).asReal(), m.at(1).asReal(), m.at(2).asReal(),
                       m.at(3).asReal(), m.at(4).asReal(), m.at(5).asReal()};
    Obj box = dict.get("BBox");
    if (box.isArray() && box.size() >= 4)
        data.bbox = Rect{box.at(0).asReal(), box.at(1).asReal(), box.at(2).asReal(), box.at(3).asReal()}.normalized();
    data.resources = dict.get("Resources");
    e.setPayload(std::move(data));
    return e;
}

Element ElementBuilder::markedContentBegin(const std::string& tag, const Obj& properties)
{
    Element e = make(ElementType::MarkedContentBegin);
    MarkedContentData m;
    m.tag = tag;
    m.properties = properties;
    // Nothing is looked up in a resource dictionary here: a name passed as `properties` stays a
    // name in both fields.
    m.resolved = properties;
    e.setPayload(std::move(m));
    return e;
}

Element ElementBuilder::markedContentEnd() { return make(ElementType::MarkedContentEnd); }

Font ElementBuilder::fontFromObject(const Document& doc, const Obj& fontDictionary)
{
    return FontLoader::load(doc.raw(), fontDictionary);
}

Font ElementBuilder::standardFont(const Document& doc, const std::string& baseFont, bool addToDocument)
{
    return FontLoader::standard(doc.raw(), baseFont, addToDocument);
}

} // namespace qv::toolkit
