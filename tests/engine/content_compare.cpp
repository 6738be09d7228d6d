/*
 * Turns page and form content into elements, writes the elements back through the content writer,
 * and tells whether anything their drawing uses has changed. The round trip takes its raster and
 * elements first, then replaces the page's content in the document itself, and only then renders
 * and reads again. Comparison walks both lists in step with a new Checker for each pair and
 * reports the first difference as text, so an empty string means a match. Form rewriting follows
 * one reader down into nested forms and changes each form object in place.
 */
#include "content_compare.h"

#include "toolkit/content_reader.h"
#include "toolkit/content_writer.h"
#include "toolkit/context.h"

#include <cmath>
#include <set>
#include <sstream>

namespace kestrova::test {
namespace tk = qv::toolkit;
using tk::ElementType;

namespace {

// The tolerance is relative to the larger magnitude but never falls below `rel`, because the scale
// starts at 1. With the default, 0 and 0.000009 match, and 1000 may differ by about 0.01.
bool closeTo(double a, double b, double rel = 1e-5)
{
    // Equal infinities must pass here: their difference is NaN, which the comparison below would
    // reject.
    if (a == b)
        return true;
    double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= rel * scale;
}

bool nearMatrix(const tk::Matrix& a, const tk::Matrix& b)
{
    return closeTo(a.a, b.a) && closeTo(a.b, b.b) && closeTo(a.c, b.c) && closeTo(a.d, b.d) && closeTo(a.e, b.e) &&
           closeTo(a.f, b.f);
}

bool sameOrBothEmpty(const tk::Obj& a, const tk::Obj& b)
{
    // One empty side is a difference, two are not. Only when both hold something are the objects
    // themselves compared.
    if (a.empty() || b.empty())
        return a.empty() == b.empty();
    return a.sameObject(b);
}

// Gathers the outcome for one pair of elements. Checks go on after a failure, so the code that
// follows must cope with data already known to differ; this is why the loops over points, dashes
// and characters stop at the shorter list.
class Checker {
public:
    std::ostringstream why;
    bool ok = true;
    void fail(const std::string& what)
    {
        // Only the first failure is worded. Later ones usually follow from it and would blur the
        // message, so the order of the checks decides what is reported.
        if (ok)
            why << what;
        ok = false;
    }
    // The condition is evaluated before the call, so a failed check does not shield the next one.
    // Fonts, for instance, need their own test for null after "font presence".
    void check(bool condition, const std::string& what)
    {
        if (!condition)
            fail(what);
    }

    void paint(const tk::Paint& a, const tk::Paint& b, const char* which)
    {
        std::string w = which;
        // Spaces are compared by family, and the component values below tell the colours apart.
        check(a.space->family() == b.space->family(), w + " colour space");
        check(a.isPattern() == b.isPattern(), w + " pattern");
        if (a.isPattern())
            check(sameOrBothEmpty(a.pattern, b.pattern), w + " pattern object");
        // A component that one side lacks counts as 0: one component 0.5 equals three components
        // 0.5, 0, 0. The limit in the loop keeps the index below kMaxComponents even when a count
        // is larger.
        int n = std::max(a.n, b.n);
        for (int i = 0; i < n && i < tk::Paint::kMaxComponents; ++i)
            check(closeTo(i < a.n ? a.values[i] : 0, i < b.n ? b.values[i] : 0, 1e-6), w + " colour value");
    }

    void line(const tk::GState& a, const tk::GState& b)
    {
        check(closeTo(a.lineWidth, b.lineWidth), "line width");
        check(a.lineCap == b.lineCap, "line cap");
        check(a.lineJoin == b.lineJoin, "line join");
        check(closeTo(a.miterLimit, b.miterLimit), "miter limit");
        check(a.dashArray.size() == b.dashArray.size(), "dash array");
        for (size_t i = 0; i < a.dashArray.size() && i < b.dashArray.size(); ++i)
            check(closeTo(a.dashArray[i], b.dashArray[i]), "dash value");
        check(closeTo(a.dashPhase, b.dashPhase), "dash phase");
    }

    // `fill` and `stroke` say which parts are painted. The opacity of an unpainted part may differ
    // without failing, while blend mode and soft mask are compared in either case.
    void compositing(const tk::GState& a, const tk::GState& b, bool fill, bool stroke)
    {
        if (fill)
            check(closeTo(a.fillOpacity, b.fillOpacity), "fill opacity");
        if (stroke)
            check(closeTo(a.strokeOpacity, b.strokeOpacity), "stroke opacity");
        // PDF treats Compatible as another name for Normal, so a writer may replace one with the
        // other.
        auto normal = [](const std::string& m) { return m == "Compatible" ? std::string("Normal") : m; };
        check(normal(a.blendMode) == normal(b.blendMode), "blend mode");
        // Masks are compared by presence and by the transform they were set under, not by their
        // content. The transform counts only when `a` has a mask.
        check(a.softMask.empty() == b.softMask.empty(), "soft mask");
        if (!a.softMask.empty())
            check(nearMatrix(a.softMaskTransform, b.softMaskTransform), "soft mask transform");
    }

    void textState(const tk::TextState& a, const tk::TextState& b)
    {
        check(bool(a.font) == bool(b.font), "font presence");
        if (a.font && b.font)
            check(sameOrBothEmpty(a.font->object(), b.font->object()), "font");
        check(closeTo(a.fontSize, b.fontSize), "font size");
        check(closeTo(a.charSpacing, b.charSpacing), "Tc");
        check(closeTo(a.wordSpacing, b.wordSpacing), "Tw");
        check(closeTo(a.horizontalScale, b.horizontalScale), "Tz");
        check(a.renderMode == b.renderMode, "Tr");
        check(closeTo(a.rise, b.rise), "Ts");
    }

    // Both elements must have the same type: the switch looks at `a` alone and then reads the
    // matching data from `b`. compareElements returns before this call when the types differ.
    void element(const tk::Element& a, const tk::Element& b)
    {
        const tk::GState& ga = a.gstate();
        const tk::GState& gb = b.gstate();
        switch (a.type()) {
        case ElementType::Path: {
            const tk::PathData& pa = a.path();
            const tk::PathData& pb = b.path();
            check(nearMatrix(ga.ctm, gb.ctm), "path transformation");
            check(pa.ops == pb.ops, "path segments");
            check(pa.points.size() == pb.points.size(), "path points");
            for (size_t i = 0; i < pa.points.size() && i < pb.points.size(); ++i)
                check(closeTo(pa.points[i], pb.points[i], 1e-6), "path point");
            check(pa.fill == pb.fill && pa.stroke == pb.stroke && pa.clip == pb.clip, "path painting");
            check(pa.fillEvenOdd == pb.fillEvenOdd && pa.clipEvenOdd == pb.clipEvenOdd, "path rules");
            // Colours, line style and opacity are compared only where the path paints with them. A
            // path that only clips may therefore come back under a different fill colour and still
            // match.
            if (pa.fill)
                paint(ga.fill, gb.fill, "fill");
            if (pa.stroke) {
                paint(ga.stroke, gb.stroke, "stroke");
                line(ga, gb);
            }
            if (pa.fill || pa.stroke)
                compositing(ga, gb, pa.fill, pa.stroke);
            break;
        }
        case ElementType::Text: {
            const tk::TextData& ta = a.text();
            const tk::TextData& tb = b.text();
            check(nearMatrix(ga.ctm, gb.ctm), "text transformation");
            textState(ga.text, gb.text);
            // Modes 4 to 6 paint like 0 to 2 and also add to the clip; 3 and 7 paint nothing, so
            // no colours are compared for them. Reading the mode from `a` is enough, since
            // textState has already compared it with that of `b`.
            int mode = ga.text.renderMode;
            bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
            bool strokes = mode == 1 || mode == 2 || mode == 5 || mode == 6;
            if (fills)
                paint(ga.fill, gb.fill, "text fill");
            if (strokes) {
                paint(ga.stroke, gb.stroke, "text stroke");
                line(ga, gb);
            }
            if (fills || strokes)
                compositing(ga, gb, fills, strokes);
            check(nearMatrix(ta.textMatrix, tb.textMatrix), "text matrix");
            check(ta.bytes == tb.bytes, "text bytes");
            check(ta.chars.size() == tb.chars.size(), "character count");
            for (size_t i = 0; i < ta.chars.size() && i < tb.chars.size(); ++i) {
                // Codes and origins are checked per character, so a spacing change that leaves the
                // bytes and the text matrix alone still shows.
                check(ta.chars[i].code == tb.chars[i].code, "character code");
                check(closeTo(ta.chars[i].x, tb.chars[i].x) && closeTo(ta.chars[i].y, tb.chars[i].y),
                      "character origin");
            }
            check(a.unicodeText() == b.unicodeText(), "unicode");
            break;
        }
        case ElementType::TextNewLine:
            check(closeTo(a.newLineOffset().x, b.newLineOffset().x) &&
                      closeTo(a.newLineOffset().y, b.newLineOffset().y),
                  "line offset");
            break;
        case ElementType::Image:
        case ElementType::InlineImage: {
            const tk::ImageData& ia = a.image();
            const tk::ImageData& ib = b.image();
            check(nearMatrix(ga.ctm, gb.ctm), "image transformation");
            check(ia.width == ib.width && ia.height == ib.height, "image size");
            check(ia.bitsPerComponent == ib.bitsPerComponent && ia.components == ib.components, "image samples");
            check(ia.imageMask == ib.imageMask, "image mask");
            check(ia.decode == ib.decode, "image decode");
            // An inline image has its data in the content stream, so object identity is asked only
            // of images drawn from an XObject.
            if (a.type() == ElementType::Image)
                check(sameOrBothEmpty(ia.xobject, ib.xobject), "image object");
            // A mask has no colours of its own and is painted with the current fill. Images also
            // use the fill opacity, hence `true, false` below.
            if (ia.imageMask)
                paint(ga.fill, gb.fill, "image mask fill");
            compositing(ga, gb, true, false);
            break;
        }
        case ElementType::Form:
            // A form that relied on the enclosing resources is written as a copy that has them.
            check(sameOrBothEmpty(a.form().xobject, b.form().xobject) || b.form().xobject.resolve().has("Resources"),
                  "form object");
            check(nearMatrix(a.form().matrix, b.form().matrix), "form matrix");
            check(nearMatrix(ga.ctm, gb.ctm), "form transformation");
            // A form starts out with the graphics state of its caller, so both colours, the line
            // style and both opacities are compared, whatever the form itself draws.
            paint(ga.fill, gb.fill, "form fill");
            paint(ga.stroke, gb.stroke, "form stroke");
            line(ga, gb);
            compositing(ga, gb, true, true);
            break;
        case ElementType::Shading:
            check(sameOrBothEmpty(a.shading().shading, b.shading().shading), "shading object");
            check(nearMatrix(ga.ctm, gb.ctm), "shading transformation");
            break;
        case ElementType::MarkedContentBegin:
        case ElementType::MarkedContentPoint:
            check(a.markedContent().tag == b.markedContent().tag, "marked content tag");
            check(a.markedContent().properties.empty() == b.markedContent().properties.empty(),
                  "marked content properties");
            // Passes when neither property list has a Type, when both share the same object, or
            // when the names are equal.
            check(sameOrBothEmpty(a.markedContent().resolved.resolve().get("Type"),
                                  b.markedContent().resolved.resolve().get("Type")) ||
                      a.markedContent().resolved.resolve().get("Type").asName() ==
                          b.markedContent().resolved.resolve().get("Type").asName(),
                  "marked content property kind");
            break;
        // The remaining types have nothing compared beyond the type itself.
        default: break;
        }
    }
};

} // namespace

std::string compareElements(const std::vector<tk::Element>& before, const std::vector<tk::Element>& after)
{
    // Pairing by index makes sense only for equal counts, so a lost or added element is reported
    // as a count and not located.
    if (before.size() != after.size())
        return "element count " + std::to_string(before.size()) + " became " + std::to_string(after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].type() != after[i].type())
            return "element " + std::to_string(i) + ": type " + std::to_string(int(before[i].type())) + " became " +
                   std::to_string(int(after[i].type()));
        Checker c;
        c.element(before[i], after[i]);
        if (!c.ok)
            return "element " + std::to_string(i) + " (type " + std::to_string(int(before[i].type())) +
                   "): " + c.why.str();
    }
    return "";
}

std::vector<tk::Element> readPageElements(const tk::Document& doc, int pageNumber)
{
    tk::ContentReader reader;
    // Forms are not entered here: without formBegin() each one stays a single element of the
    // page's list.
    reader.beginPage(doc, doc.pageObject(pageNumber));
    std::vector<tk::Element> out;
    while (const tk::Element* e = reader.next())
        out.push_back(*e);
    return out;
}

RoundTripResult roundTripPage(const tk::Document& doc, int pageNumber, double dpi)
{
    RoundTripResult r;
    // renderPage counts pages from 0 and pageObject from 1, so page 1 is rendered as index 0.
    Raster before = renderPage(doc, pageNumber - 1, dpi);
    std::vector<tk::Element> original = readPageElements(doc, pageNumber);

    tk::ContentWriter writer(doc);
    tk::Obj page = doc.pageObject(pageNumber);
    // Replace drops the old content, so the raster and the elements of the original must already
    // be in hand.
    writer.beginOnPage(page, tk::ContentWriter::Placement::Replace);
    for (const tk::Element& e : original)
        writer.writeElement(e);
    r.writtenContent = writer.content();
    writer.endOnPage();

    Raster after = renderPage(doc, pageNumber - 1, dpi);
    r.pixels = comparePixels(before, after, kPixelThreshold);
    std::vector<tk::Element> reread = readPageElements(doc, pageNumber);
    r.elementMismatch = compareElements(original, reread);
    r.elementsMatch = r.elementMismatch.empty();
    return r;
}

namespace {

// The reader has just given a form element: rewrites that form (and the forms
// it draws) from its elements.
void rewriteCurrentForm(const tk::Document& doc, tk::ContentReader& reader, std::set<int>& done, int* count)
{
    // The handle is taken before formBegin() moves the reader into the form, after which current()
    // no longer stands for it.
    tk::Obj form = reader.current()->form().xobject;
    // A form that cannot be entered stays as it is and is not counted.
    if (!reader.formBegin())
        return;
    std::vector<tk::Element> elements;
    while (const tk::Element* inner = reader.next()) {
        // The copy is stored before the recursion, which moves the same reader on. The inner call
        // closes its form with end(), so this loop resumes at its own level.
        elements.push_back(*inner);
        if (inner->type() == ElementType::Form)
            rewriteCurrentForm(doc, reader, done, count);
    }
    // Leaving the form comes before the test for repeats; otherwise a form drawn twice would
    // strand the caller's loop inside it. Such a form is read twice but rewritten once.
    reader.end();
    if (!done.insert(form.num()).second)
        return;
    tk::ContentWriter writer(doc);
    writer.begin();
    for (const tk::Element& el : elements)
        writer.writeElement(el);
    tk::ContentWriter::StreamResult result = writer.endAsStream();
    // The stream keeps its object, so whatever refers to the form still finds it. The resources
    // are replaced along with the bytes, since the new content uses the names the writer gave
    // them.
    doc.replaceStreamBytes(form, result.stream.streamBytes());
    form.put("Resources", result.resources);
    ++*count;
}

} // namespace

int rewriteFormsOfPage(const tk::Document& doc, int pageNumber)
{
    tk::ContentReader reader;
    reader.beginPage(doc, doc.pageObject(pageNumber));
    std::set<int> done;
    int count = 0;
    while (const tk::Element* e = reader.next())
        if (e->type() == ElementType::Form)
            rewriteCurrentForm(doc, reader, done, &count);
    return count;
}

} // namespace kestrova::test
