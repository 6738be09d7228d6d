// The element builder: new elements for the content writer, each made with
// the builder's current graphics state (set it with reset() or state()).
//
// Use:
//   ElementBuilder builder;
//   Font font = ElementBuilder::standardFont(doc, "Helvetica");
//   builder.state().fill = ...;                       // colours, opacities, line style
//   writer.writeElement(builder.groupBegin());
//   writer.writeElement(builder.textBegin());
//   Element run = builder.textRun(font, 12, codes);  // codes in the font's own code lengths
//   run.text().textMatrix = Matrix::translation(72, 700);
//   ElementBuilder::updateTextMetrics(run);          // characters and bounds for the new matrix
//   writer.writeElement(run);
//   writer.writeElement(builder.textEnd());
//   writer.writeElement(builder.groupEnd());
#pragma once

#include "toolkit/document.h"
#include "toolkit/element.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::toolkit {

class ElementBuilder {
public:
    ElementBuilder() = default;

    // The state new elements get; PDF's initial state until changed.
    void reset(const GState& state = GState()) { state_ = state; }
    GState& state() { return state_; }

    // q, with an optional transformation that the elements after it use
    // (it is concatenated to the builder's state, as "q ... cm" would).
    Element groupBegin();
    Element groupBegin(const Matrix& transform);
    Element groupEnd();

    Element textBegin();
    Element textEnd();
    // Td: moves the start of the next line (the builder's text state keeps no position).
    Element textNewLine(double dx, double dy);
    // A run of character codes in `font` at `size`; each code is written with the
    // byte length that the font's encoding gives it (two bytes for Identity-H).
    Element textRun(const Font& font, double size, const std::vector<uint32_t>& codes);
    // A run of Unicode text: each character becomes the font's code for it;
    // characters the font has no code for are left out, or shown as `missing`
    // when that is given and the font has a code for it.
    Element textRunUnicode(const Font& font, double size, std::u16string_view text, char32_t missing = 0);
    // Lays the characters of a text run out again after its text matrix or its
    // graphics state (font, size, spacing) changed.
    static void updateTextMetrics(Element& textRun);

    // A path from segments (PathData's ops and points, paint flags included).
    Element path(const PathData& data);
    Element rectangle(double x, double y, double width, double height, bool fill, bool stroke);

    // An image XObject of `doc`'s objects drawn in the unit square mapped by `placement`.
    Element image(const Obj& imageXObject, const Matrix& placement);
    // A form XObject drawn with the builder's current transformation.
    Element form(const Obj& formXObject);

    Element markedContentBegin(const std::string& tag, const Obj& properties = Obj());
    Element markedContentEnd();

    // Fonts for text runs.
    static Font fontFromObject(const Document& doc, const Obj& fontDictionary);
    // One of the 14 standard fonts ("Times-Roman", "Helvetica-Bold" ...), added
    // to the document without embedding. A font that only measures glyphs and
    // is never written can stay out of the document (`addToDocument` false).
    static Font standardFont(const Document& doc, const std::string& baseFont, bool addToDocument = true);

private:
    Element make(ElementType type) const;
    GState state_;
};

} // namespace qv::toolkit
