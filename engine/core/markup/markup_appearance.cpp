/*
 * Draws the normal appearance of a markup annotation and stores it in the annotation's dictionary.
 * PdfBuildMarkupAppearance picks a builder by kind, and each builder passes its work to
 * buildAndInstall. Content from the caller takes precedence; otherwise the line marks and the
 * highlight are written as content stream text, and the note icon is drawn through the toolkit's
 * element builder. Both ways end in madeForm, which turns a stream into a form XObject. Nothing is
 * kept between calls: the detail is only read, and the annotation is the one existing object that
 * changes.
 */
#include "core/markup/markup_appearance.h"

#include "core/base/real_format.h"
#include "core/base/tolerated_failure.h"
#include "toolkit/content_writer.h"
#include "toolkit/element_builder.h"

#include <cmath>
#include <string>
#include <string_view>

namespace qv::core {
namespace {

using toolkit::ColorSpaceResource;
using toolkit::ContentWriter;
using toolkit::Document;
using toolkit::ElementBuilder;
using toolkit::Matrix;
using toolkit::Obj;
using toolkit::PathData;
using toolkit::PathOp;

// The line width of the highlight's shape and the factor that gives the
// stroke builders' line width from the annotation's height.
constexpr double kHighlightLineWidth = 0.9982;
// About 1/18, so an annotation 18 units high gets a line about 1 unit wide.
constexpr double kLineWidthPerHeight = 0.0555543;
// The note icon's grid.
constexpr double kIconWidth = 24;
// The icon's points run from 1 to 23 across and from 1 to 29 up, which leaves one grid unit free
// on all sides.
constexpr double kIconHeight = 30;
// A squiggle steps at least this far and makes at most this many up-and-down
// pairs; beyond either the annotation gets the clip and no zigzag.
constexpr double kMinSquiggleStep = 1e-3;
constexpr double kMaxSquigglePairs = 20000;

// PDF has no notation for NaN or infinity, so such a value becomes 0 before it reaches an array or
// a paint.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// Absolute values, so the size is right whichever corner of the rectangle comes first.
double width(const PdfRect& r) { return std::fabs(r.x2 - r.x1); }
double height(const PdfRect& r) { return std::fabs(r.y2 - r.y1); }

// Appends numbers, each with its trailing space, and operators as they stand.
class ContentText {
public:
    ContentText& operator<<(double v)
    {
        text_ += numberText(v);
        return *this;
    }
    // An operator brings its own trailing space where more content follows, as in "m "; the last
    // one, as in "l S", needs none.
    ContentText& operator<<(std::string_view op)
    {
        text_ += op;
        return *this;
    }
    ContentText& operator<<(const PdfPoint& p) { return *this << p.x << p.y; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// RG sets the stroking colour, which the S operator of the line marks uses. The highlight is
// filled and therefore writes rg itself.
ContentText& strokeColour(ContentText& c, const PowerDocAnnotDetail& d)
{
    return c << d.colorR << d.colorG << d.colorB << "RG ";
}

Obj numberArray(const Document& doc, std::initializer_list<double> values)
{
    Obj array = doc.newArray(static_cast<int>(values.size()));
    for (double v : values)
        array.push(Obj::real(finiteOrZero(v)));
    return array;
}

// A fresh dictionary on each call, so a builder can add its own entries without changing another
// form's resources.
Obj procSetResources(const Document& doc)
{
    Obj resources = doc.newDict();
    Obj procSet = doc.newArray(1);
    procSet.push(Obj::name("PDF"));
    resources.put("ProcSet", procSet);
    return resources;
}

// The form dictionary entries the builders share, in their order.
struct FormEntries {
    Obj bbox;
    Obj matrix;
    Obj group; // empty for none
    // When empty, the form gets no "Resources" entry.
    Obj resources;
};

// Makes the stream `form` a form XObject with `entries`.
Obj madeForm(const Obj& form, const FormEntries& entries)
{
    // Obj acts as a handle: put through a const reference changes the stream's own dictionary, and
    // the same stream is returned.
    form.put("BBox", entries.bbox);
    form.put("Matrix", entries.matrix);
    form.put("FormType", Obj::integer(1));
    if (!entries.group.empty())
        form.put("Group", entries.group);
    form.put("Subtype", Obj::name("Form"));
    form.put("Type", Obj::name("XObject"));
    if (!entries.resources.empty())
        form.put("Resources", entries.resources);
    return form;
}

// A new compressed stream with `content` exactly as given, made into a form
// XObject with `entries`.
Obj newForm(const Document& doc, std::string_view content, const FormEntries& entries)
{
    // Only the stream of the writer's result is taken. Raw text names its resources by itself, so
    // `entries` must hold whatever the content refers to.
    ContentWriter writer(doc);
    writer.begin();
    writer.writeRaw(content, true);
    return madeForm(writer.endAsStream().stream, entries);
}

// The entries of a form drawn in the annotation's own rectangle.
FormEntries rectForm(const Document& doc, const PowerDocAnnotDetail& d)
{
    // The content is written in page coordinates, and the matrix shifts it to the origin. For the
    // rectangle 100 200 300 220 the BBox is the same four numbers and the matrix moves the point
    // 100 200 to 0 0.
    const PdfRect& r = d.rect;
    return FormEntries{numberArray(doc, {r.x1, r.y1, r.x2, r.y2}), numberArray(doc, {1, 0, 0, 1, -r.x1, -r.y1}), Obj(),
                       procSetResources(doc)};
}

// The entries of a form of the annotation's size with its origin at 0 0.
FormEntries sizeForm(const Document& doc, const PowerDocAnnotDetail& d)
{
    return FormEntries{numberArray(doc, {0, 0, width(d.rect), height(d.rect)}), numberArray(doc, {1, 0, 0, 1, 0, 0}),
                       Obj(), Obj()};
}

// A null pointer and an empty string both mean that the appearance is to be generated.
bool callerContent(const PowerDocAnnotDetail& d) { return d.apContent && d.apContent[0] != '\0'; }

// The caller's content in `entries`, with its two graphics states.
Obj callerForm(const Document& doc, const PowerDocAnnotDetail& d, FormEntries entries)
{
    // sizeForm brings no resources, and the graphics states need a dictionary to go into. The one
    // from rectForm is kept together with its ProcSet.
    if (entries.resources.empty())
        entries.resources = doc.newDict();
    Obj extGStates = doc.newDict();
    PdfPutMarkupGStates(extGStates, d);
    entries.resources.put("ExtGState", extGStates);
    return newForm(doc, d.apContent, entries);
}

// Replaces the annotation's "AP" by one holding `normal` as "N".
void install(const Document& doc, const Obj& annot, const Obj& normal)
{
    // The new dictionary holds "N" alone, so rollover or down appearances of the old "AP" go with
    // it. It is filled first and attached to the annotation last.
    Obj ap = doc.newDict();
    ap.put("N", normal);
    annot.put("AP", ap);
}

// build() is evaluated as an argument, before install is entered, so a failure while drawing
// cannot reach the annotation.
template <class Build>
bool buildAndInstall(const Document& doc, const Obj& annot, Build&& build)
{
    return tolerate([&] { install(doc, annot, build()); });
}

// `content` is called only when the caller gave none. The generated text uses page coordinates,
// and caller content for these marks is read in the same coordinates.
Obj strokeForm(const Document& doc, const PowerDocAnnotDetail& d, std::string (*content)(const PowerDocAnnotDetail&))
{
    if (callerContent(d))
        return callerForm(doc, d, rectForm(doc, d));
    return newForm(doc, content(d), rectForm(doc, d));
}

// The components are taken as they stand, not scaled from bytes.
toolkit::Paint rgbPaint(double r, double g, double b)
{
    toolkit::Paint p;
    p.space = ColorSpaceResource::deviceRGB();
    p.n = 3;
    p.values[0] = finiteOrZero(r);
    p.values[1] = finiteOrZero(g);
    p.values[2] = finiteOrZero(b);
    return p;
}

// The level is not checked for being finite; the one caller derives it from a byte, which gives 0
// to 1.
toolkit::Paint grayPaint(double level)
{
    toolkit::Paint p;
    p.space = ColorSpaceResource::deviceGray();
    p.n = 1;
    p.values[0] = level;
    return p;
}

// Coordinates lie flat in `points`, two for each MoveTo or LineTo and none for ClosePath. Four
// corners give five operations and eight numbers.
PathData polygon(std::initializer_list<PdfPoint> points, bool fill, bool stroke)
{
    PathData path;
    bool first = true;
    for (const PdfPoint& p : points) {
        path.ops.push_back(first ? PathOp::MoveTo : PathOp::LineTo);
        path.points.push_back(p.x);
        path.points.push_back(p.y);
        first = false;
    }
    path.ops.push_back(PathOp::ClosePath);
    path.fill = fill;
    path.stroke = stroke;
    return path;
}

// The byte counts transparency, not opacity: 0 gives 1.0, 51 gives 0.8 and 255 gives 0.
double opacity(uint8_t transparency) { return 1.0 - transparency / 255.0; }

// The note icon, drawn through the element builder in the 24 x 30 grid
// scaled into the annotation's box.
Obj textIconForm(const Document& doc, const PowerDocAnnotDetail& d)
{
    const double w = width(d.rect), h = height(d.rect);
    ContentWriter writer(doc);
    writer.begin();
    ElementBuilder builder;
    // This matrix lets all later coordinates be grid units. In a box of 48 x 60 both factors are
    // 2, so the line width of 0.25 comes out as 0.5. The group has to be closed by groupEnd before
    // the stream ends.
    writer.writeElement(builder.groupBegin(Matrix{w / kIconWidth, 0, 0, h / kIconHeight, 0, 0}));

    toolkit::GState& state = builder.state();
    state.fill = rgbPaint(d.colorR, d.colorG, d.colorB);
    state.stroke = state.fill;
    // For the icon apOption1 is a switch that only the value 1 turns on, unlike in
    // PdfPutMarkupGStates, where it is a transparency. Here apOption0 belongs to the fill,
    // apOption2 to the stroke, and apOption3 is the grey level of the outline.
    if (d.apOption1 == 1) {
        state.blendMode = "Multiply";
        state.alphaIsShape = false;
    }
    state.fillOpacity = opacity(d.apOption0);
    state.strokeOpacity = opacity(d.apOption2);
    state.lineWidth = 0.25;
    // The folded corner, a small triangle filled and outlined in the annotation's colour.
    writer.writeElement(builder.path(polygon({{4, 29}, {4, 25}, {1, 25}, {4, 29}}, true, true)));

    // The sheet keeps the colour as its fill; only the outline changes, from black at 0 to white
    // at 255. Its edge from 1 25 to 4 29 follows the fold.
    state.stroke = grayPaint(d.apOption3 / 255.0);
    writer.writeElement(builder.path(polygon({{4, 29}, {23, 29}, {23, 1}, {1, 1}, {1, 25}, {4, 29}}, true, true)));

    state.stroke = rgbPaint(0, 0, 0);
    PathData lines;
    // The y values are grid units, but h is the annotation's real height. A note 9 high gets the
    // lines at 23, 15 and 7. Because the test reads !(h > 9.5), a height that is NaN drops the two
    // lines as well.
    for (double y : {23.0, 19.0, 15.0, 11.0, 7.0}) {
        // The two middle lines only where the note is tall enough to show them.
        if ((y == 19.0 || y == 11.0) && !(h > 9.5))
            continue;
        lines.ops.push_back(PathOp::MoveTo);
        lines.points.insert(lines.points.end(), {5, y});
        lines.ops.push_back(PathOp::LineTo);
        lines.points.insert(lines.points.end(), {18, y});
    }
    lines.stroke = true;
    writer.writeElement(builder.path(lines));
    writer.writeElement(builder.groupEnd());

    ContentWriter::StreamResult made = writer.endAsStream();
    FormEntries entries = sizeForm(doc, d);
    // The elements may refer to resources that the writer named while writing them, so its
    // dictionary has to go into the form.
    entries.resources = made.resources;
    return madeForm(made.stream, entries);
}

// Three nested forms, made from the inside out because an outer one refers to the inner one in its
// resources. The shape's matrix already moves it to the origin, so the two outer forms use boxes
// that start at 0 0. The four option bytes play no part here.
Obj highlightForms(const Document& doc, const PowerDocAnnotDetail& d)
{
    // The shape in the annotation's rectangle ...
    const Obj shape = newForm(doc, highlightShapeContent(d), rectForm(doc, d));

    // ... in a transparency group ...
    FormEntries groupEntries = sizeForm(doc, d);
    Obj group = doc.newDict();
    group.put("S", Obj::name("Transparency"));
    groupEntries.group = group;
    groupEntries.resources = procSetResources(doc);
    Obj groupXObjects = doc.newDict();
    // The key has to match the name in the content "/Form Do"; the same holds for "R0" and
    // "HighlightForm" below.
    groupXObjects.put("Form", shape);
    groupEntries.resources.put("XObject", groupXObjects);
    const Obj grouped = newForm(doc, "/Form Do", groupEntries);

    // ... multiplied onto the page.
    FormEntries normalEntries = sizeForm(doc, d);
    normalEntries.resources = doc.newDict();
    Obj extGStates = doc.newDict();
    Obj multiply = doc.newDict();
    multiply.put("AIS", Obj::boolean(false));
    // Multiply keeps the text under the highlight readable: white paper takes the colour, while
    // black stays black.
    multiply.put("BM", Obj::name("Multiply"));
    multiply.put("Type", Obj::name("ExtGState"));
    extGStates.put("R0", multiply);
    normalEntries.resources.put("ExtGState", extGStates);
    Obj procSet = doc.newArray(1);
    procSet.push(Obj::name("PDF"));
    normalEntries.resources.put("ProcSet", procSet);
    Obj normalXObjects = doc.newDict();
    normalXObjects.put("HighlightForm", grouped);
    normalEntries.resources.put("XObject", normalXObjects);
    // The graphics state has to be set before Do, since it applies to what is painted after it.
    return newForm(doc, "/R0 gs/HighlightForm Do", normalEntries);
}

} // namespace

OutlinePoints PdfRectCornerPoints(double x1, double y1, double x2, double y2)
{
    // For 0 0 100 20.625 the inner box runs from 0.125 to 99.875 and from 0.125 to 20.125, so b is
    // 5. The code also moves P1, P4, P5 and P8 inwards by b: P1 is 5.125 0.125 and P2 is 0.125
    // 5.125.
    const double left = x1 + 0.125, right = x2 - 0.125, bottom = y1 + 0.125, top = y2 - 0.5;
    const double b = std::fabs(top - bottom) / 4;
    return OutlinePoints{{{left + b, bottom},
                          {left, bottom + b},
                          {left, bottom + 3 * b},
                          {left + b, top},
                          {right - b, top},
                          {right, bottom + 3 * b},
                          {right, bottom + b},
                          {right - b, bottom}}};
}

void PdfPutMarkupGStates(const Obj& extGStates, const PowerDocAnnotDetail& d)
{
    Obj first = extGStates.newDictBeside();
    // Both bytes must be 0 for Multiply. With apOption0 at 51 and apOption1 at 0 the state has ca
    // 0.8 and CA 1 and names no blend mode.
    if (d.apOption0 == 0 && d.apOption1 == 0) {
        first.put("AIS", Obj::boolean(false));
        first.put("BM", Obj::name("Multiply"));
        first.put("Type", Obj::name("ExtGState"));
    } else {
        first.put("CA", Obj::real(opacity(d.apOption1)));
        first.put("ca", Obj::real(opacity(d.apOption0)));
    }
    extGStates.put("GSC0", first);
    Obj second = extGStates.newDictBeside();
    // Both opacities are written even when they are 1, so selecting GSC1 after GSC0 replaces those
    // that GSC0 set.
    second.put("CA", Obj::real(opacity(d.apOption3)));
    second.put("ca", Obj::real(opacity(d.apOption2)));
    extGStates.put("GSC1", second);
}

// A straight line from P1 to P8 at `y` lowered by its width w0, which the
// annotation's height gives.
std::string lineContent(const PowerDocAnnotDetail& d, double y)
{
    const PdfRect& r = d.rect;
    const OutlinePoints p = PdfRectCornerPoints(r.x1, r.y1, r.x2, r.y2);
    // PDF centres a stroke on its path. With a height of 18 and y at 10 the path lies at about 9
    // and the line covers about 8.5 to 9.5. P1 and P8 give only the x range.
    const double w0 = height(r) * kLineWidthPerHeight;
    ContentText c;
    strokeColour(c, d) << w0 << "w " << p[1].x << y - w0 << "m " << p[8].x << y - w0 << "l S";
    return c.text();
}

std::string underlineContent(const PowerDocAnnotDetail& d)
{
    // A quarter of the inner height above its bottom (P2).
    const PdfRect& r = d.rect;
    // For a rectangle from y 0 to 20.625 P2 lies at 5.125; lineContent lowers that by 1.146, to
    // about 3.979.
    return lineContent(d, PdfRectCornerPoints(r.x1, r.y1, r.x2, r.y2)[2].y);
}

// The middle is taken from the full rectangle, not from the inset box. From y 100 to 118 it is
// 109, and the line is drawn at about 108.
std::string strikeOutContent(const PowerDocAnnotDetail& d) { return lineContent(d, d.rect.y1 + height(d.rect) / 2); }

std::string squigglyContent(const PowerDocAnnotDetail& d)
{
    const PdfRect& r = d.rect;
    const OutlinePoints p = PdfRectCornerPoints(r.x1, r.y1, r.x2, r.y2);
    // A third of the width that the underline has at the same height.
    const double w = height(r) * kLineWidthPerHeight * 0.3333333333333333;
    ContentText c;
    // The clip set below lasts until the matching Q, so both ways out of this function have to
    // write one.
    c << "q ";
    strokeColour(c, d) << w << "w ";
    c << p[1] << "m " << p[4] << "l " << p[5] << "l " << p[8] << "l h W n ";

    // A step that is not finite, or too small for the width, would never
    // reach the end: such a squiggle is left out.
    const double step = 5.5 * w;
    // With a height of 18 and a width of 200, w is about 0.333, a pair of steps 3.667 and the
    // reach 191.06. That makes 52.1 pairs, of which the loop draws 53.
    const double reach = p[8].x - p[1].x;
    const bool drawable = std::isfinite(step) && step >= kMinSquiggleStep && std::isfinite(reach) &&
                          reach / (2 * step) < kMaxSquigglePairs;
    if (!drawable)
        return c.text() + "Q";
    // The rise equals the step, so the zigzag runs at 45 degrees.
    const double low = p[1].y + 4 * w, high = low + 5.5 * w;
    double x = p[1].x;
    c << x << low << "m ";
    for (;;) {
        x += step;
        c << x << high << "l ";
        x += step;
        c << x << low << "l ";
        // Tested after a whole pair, so the line ends at the low level and may run past P8, where
        // the clip cuts it off.
        if (x > p[8].x)
            break;
    }
    c << "S Q";
    return c.text();
}

std::string highlightShapeContent(const PowerDocAnnotDetail& d)
{
    const PdfRect& r = d.rect;
    const OutlinePoints p = PdfRectCornerPoints(r.x1, r.y1, r.x2, r.y2);
    ContentText c;
    c << d.colorR << d.colorG << d.colorB << "rg " << kHighlightLineWidth << "w ";
    // P2, P3 and P6, P7 are control points, so the sides bulge outwards without touching the box:
    // with b at 5 the left side swings out from 5.125 to 1.375. The f operator closes the open
    // bottom edge from P8 to P1 itself.
    c << p[1] << "m " << p[2] << p[3] << p[4] << "c " << p[5] << "l " << p[6] << p[7] << p[8] << "c f";
    return c.text();
}

// Caller content for a note is drawn from 0 0 at the annotation's size, unlike that for the other
// kinds, which is in page coordinates.
bool PdfBuildTextAppearance(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    return buildAndInstall(doc, annot, [&] {
        if (callerContent(d))
            return callerForm(doc, d, sizeForm(doc, d));
        return textIconForm(doc, d);
    });
}

bool PdfBuildHighlightAppearance(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    return buildAndInstall(doc, annot, [&] {
        if (callerContent(d))
            return callerForm(doc, d, rectForm(doc, d));
        return highlightForms(doc, d);
    });
}

bool PdfBuildUnderlineAppearance(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    return buildAndInstall(doc, annot, [&] { return strokeForm(doc, d, underlineContent); });
}

bool PdfBuildSquigglyAppearance(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    return buildAndInstall(doc, annot, [&] { return strokeForm(doc, d, squigglyContent); });
}

bool PdfBuildStrikeOutAppearance(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    return buildAndInstall(doc, annot, [&] { return strokeForm(doc, d, strikeOutContent); });
}

// The kind is looked at here alone; a builder that is called directly does not check it.
bool PdfBuildMarkupAppearance(const Document& doc, const Obj& annot, const PowerDocAnnotDetail& d)
{
    switch (d.kind) {
    case POWERDOC_ANNOT_TEXT: return PdfBuildTextAppearance(doc, annot, d);
    case POWERDOC_ANNOT_HIGHLIGHT: return PdfBuildHighlightAppearance(doc, annot, d);
    case POWERDOC_ANNOT_UNDERLINE: return PdfBuildUnderlineAppearance(doc, annot, d);
    case POWERDOC_ANNOT_SQUIGGLY: return PdfBuildSquigglyAppearance(doc, annot, d);
    case POWERDOC_ANNOT_STRIKE_OUT: return PdfBuildStrikeOutAppearance(doc, annot, d);
    default: return false;
    }
}

} // namespace qv::core
