/*
 * Builds small PDFs in memory, reads their pages element by element and checks what the elements
 * carry: kind, order, geometry, text and the graphics state in force. Simple cases put content
 * strings on the shared fixture resources and copy the elements of a page into a vector. Cases
 * about forms, failures or special objects drive a reader by hand: beginPage first, next until it
 * returns null, and an end for each formBegin that returned true. Where the shared resources are
 * not enough, the PDF is assembled from numbered objects, whose numbers are reserved first so that
 * they can refer to each other.
 */
#include "content_fixtures.h"

#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace tk = qv::toolkit;
using kestrova::test::FixturePage;
using tk::ElementType;

namespace {

// Gives each test its own document. Tests that need special objects skip open and assign doc
// themselves; readPage works either way.
class ContentReaderTest : public kestrova::test::ToolkitTest {
protected:
    // Opens a document of pages with these contents (on the shared fixture resources).
    void open(const std::vector<std::string>& contents)
    {
        // One page per content string, so the first string is page 1 for readPage. The other page
        // settings keep their defaults: 200 by 200, not rotated, nothing inherited.
        std::vector<FixturePage> pages;
        for (const auto& c : contents) {
            FixturePage p;
            p.content = c;
            pages.push_back(p);
        }
        doc = tk::Document::openMemory(kestrova::test::buildFixture(pages));
    }

    // Page numbers start at 1. The elements are copied out because they have to outlive the local
    // reader. Forms are not entered here, so a form drawn by the page shows up as a single Form
    // element.
    std::vector<tk::Element> readPage(int number)
    {
        tk::ContentReader reader;
        reader.beginPage(doc, doc.pageObject(number));
        std::vector<tk::Element> out;
        while (const tk::Element* e = reader.next())
            out.push_back(*e);
        return out;
    }

    // Reduces the elements to their kinds, so that one comparison checks the whole sequence before
    // a test picks elements by index.
    static std::vector<ElementType> types(const std::vector<tk::Element>& elements)
    {
        std::vector<ElementType> t;
        for (const auto& e : elements)
            t.push_back(e.type());
        return t;
    }

    // A member rather than a local of open, so that it outlives the elements and readers a test
    // body takes from it.
    tk::Document doc;
};

TEST_F(ContentReaderTest, EveryElementKindInContentOrder)
{
    // Operators that only set state, such as Tf, give no element, while Td gives a TextNewLine.
    // The path operators m, l and S together give one Path. That makes 14 elements for this
    // content.
    open({"q BT /F1 12 Tf 10 10 Td (a) Tj ET 10 10 m 20 20 l S /Im1 Do "
          "BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 80> EI /Sh1 sh /Fm1 Do /Tag BMC EMC /Pt MP Q"});
    auto elements = readPage(1);
    std::vector<ElementType> expected = {ElementType::GroupBegin,
                                         ElementType::TextBegin,
                                         ElementType::TextNewLine,
                                         ElementType::Text,
                                         ElementType::TextEnd,
                                         ElementType::Path,
                                         ElementType::Image,
                                         ElementType::InlineImage,
                                         ElementType::Shading,
                                         ElementType::Form,
                                         ElementType::MarkedContentBegin,
                                         ElementType::MarkedContentEnd,
                                         ElementType::MarkedContentPoint,
                                         ElementType::GroupEnd};
    // An assertion that stops the test, because the checks below use fixed indices up to 12 and
    // would read past the end of a shorter list.
    ASSERT_EQ(types(elements), expected);

    EXPECT_EQ(elements[2].newLineOffset().x, 10);
    EXPECT_EQ(elements[3].unicodeText(), u"a");
    const tk::PathData& path = elements[5].path();
    EXPECT_EQ(path.ops, (std::vector<tk::PathOp>{tk::PathOp::MoveTo, tk::PathOp::LineTo}));
    EXPECT_TRUE(path.stroke);
    EXPECT_FALSE(path.fill);
    EXPECT_EQ(elements[6].image().width, 4);
    EXPECT_EQ(elements[6].image().name, "Im1");
    EXPECT_FALSE(elements[6].image().xobject.empty());
    EXPECT_EQ(elements[7].image().width, 1);
    // The inline image keeps the colour space name as the content spells it, the short G and not
    // DeviceGray.
    EXPECT_EQ(elements[7].image().inlineColorSpaceName, "G");
    EXPECT_EQ(elements[8].shading().name, "Sh1");
    const tk::FormData& form = elements[9].form();
    EXPECT_EQ(form.name, "Fm1");
    // The matrix is reported beside the box, not applied to it: the box still ends at 100 in the
    // form's own space although the form is drawn at half size.
    EXPECT_DOUBLE_EQ(form.matrix.a, 0.5);
    EXPECT_DOUBLE_EQ(form.bbox.x1, 100);
    EXPECT_EQ(elements[10].markedContent().tag, "Tag");
    EXPECT_EQ(elements[12].markedContent().tag, "Pt");
}

// Origins and advances of a known line, computed by hand from F1's /Widths:
// A 667, B 667, space 278, C 722; size 10, Tc 2, Tw 5, Tz 50, Ts 3, and a TJ
// adjustment of -500 between "AB" and " C".
TEST_F(ContentReaderTest, CharacterPositionsFollowWidthsAndTextState)
{
    open({"BT /F1 10 Tf 2 Tc 5 Tw 50 Tz 3 Ts 1 0 0 1 100 200 Tm [(AB) -500 ( C)] TJ ET"});
    auto elements = readPage(1);
    // BT, the TJ and ET. Unlike Td, the Tm operator gives no element, so the text is at index 1.
    ASSERT_EQ(elements.size(), 3u);
    const tk::Element& text = elements[1];
    const auto& chars = text.text().chars;
    ASSERT_EQ(chars.size(), 4u);
    // Tz 50 as a factor. It scales the glyph widths, both spacings and the TJ adjustment alike,
    // but not the rise.
    const double th = 0.5;
    // Positions count from the start of the string, before the text matrix is applied; the matrix
    // adds its 100 and 200 only in charOrigin.
    struct Expected {
        uint32_t code;
        double x;
        double advance;
    };
    // In numbers: A and B advance (6.67 + 2) * 0.5 = 4.335 each. The space advances 2.39 + 2.5 =
    // 4.89, as the word spacing applies to code 32 only. C advances 4.61.
    double a = (667 * 0.01 + 2) * th;
    double space = (278 * 0.01 + 2) * th + 5 * th;
    // TJ numbers are thousandths of the font size and are subtracted, so -500 moves forward by 5 *
    // 0.5 = 2.5. The space then starts at 8.67 + 2.5 = 11.17 and C at 16.06.
    double adjustment = 500 * 10 * 0.001 * th;
    const Expected table[] = {
        {'A', 0, a},
        {'B', a, a},
        {' ', 2 * a + adjustment, space},
        {'C', 2 * a + adjustment + space, (722 * 0.01 + 2) * th},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chars[i].code, table[i].code);
        EXPECT_EQ(chars[i].byteCount, 1);
        EXPECT_NEAR(chars[i].x, table[i].x, 1e-9);
        // The rise of 3 is part of the character's own position, which is why the user space
        // height below is 200 + 3.
        EXPECT_NEAR(chars[i].y, 3, 1e-9);
        EXPECT_NEAR(chars[i].advance, table[i].advance, 1e-9);
        tk::Point user = text.charOrigin(i);
        EXPECT_NEAR(user.x, 100 + table[i].x, 1e-9);
        EXPECT_NEAR(user.y, 203, 1e-9);
    }
    EXPECT_EQ(text.unicodeText(), u"AB C");
    // The length runs to the end of the last advance, with the adjustment included: 16.06 + 4.61 =
    // 20.67.
    EXPECT_NEAR(text.textLength(), table[3].x + table[3].advance, 1e-9);
    // The -500 stands between two strings and shows in the character positions, so it does not
    // appear here.
    EXPECT_DOUBLE_EQ(text.posAdjustment(), 0);
    EXPECT_TRUE(text.text().array);
    // The text matrix moved past the string.
    EXPECT_NEAR(text.text().endMatrix.e, 100 + text.textLength(), 1e-9);
}

TEST_F(ContentReaderTest, CompositeFontHasTwoByteCodesWidthsAndUnicode)
{
    const auto& fonts = kestrova::test::fixtureFonts();
    // F3 is an Identity-H font, so the codes in the content are glyph ids of the embedded font and
    // have to be looked up, not typed as letters.
    open({"BT /F3 20 Tf 10 10 Td " + kestrova::test::cidCodes(fonts, U"Aä€") + " Tj ET"});
    auto elements = readPage(1);
    ASSERT_EQ(elements.size(), 4u);
    const tk::Element& text = elements[2];
    const auto& chars = text.text().chars;
    ASSERT_EQ(chars.size(), 3u);
    const tk::Font& font = text.gstate().text.font;
    ASSERT_TRUE(font);
    double x = 0;
    const char32_t expected[] = {U'A', U'ä', U'€'};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chars[i].byteCount, 2);
        EXPECT_EQ(chars[i].code, static_cast<uint32_t>(fonts.serifGids.at(expected[i])));
        EXPECT_EQ(font->codeLength(chars[i].code), 2);
        EXPECT_NEAR(chars[i].x, x, 1e-9);
        // Widths are in thousandths of the font size: at size 20 the factor is 20 / 1000 = 0.02.
        // No spacing is set, so nothing else enters the advance.
        EXPECT_NEAR(chars[i].advance, font->width(chars[i].code) * 0.02, 1e-9);
        // Without this a reader that found no widths at all would pass, with zero on both sides of
        // the check above.
        EXPECT_GT(chars[i].advance, 0);
        x += chars[i].advance;
    }
    EXPECT_EQ(text.unicodeText(), u"Aä€");
    EXPECT_EQ(text.charUnicode(2), u"€");
    // The way back from a character to its code, which text built from Unicode relies on.
    EXPECT_EQ(font->codeForUnicode(U'€'), static_cast<uint32_t>(fonts.serifGids.at(U'€')));
}

// With writing mode 1 the pen moves along y instead of x. At size 10 an advance of -1000
// thousandths is -10, so B sits straight below A.
TEST_F(ContentReaderTest, VerticalFontAdvancesDownwards)
{
    const auto& fonts = kestrova::test::fixtureFonts();
    open({"BT /F6 10 Tf 100 100 Td " + kestrova::test::cidCodes(fonts, U"AB") + " Tj ET"});
    auto elements = readPage(1);
    const auto& chars = elements[2].text().chars;
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(elements[2].gstate().text.font->writingMode(), 1);
    EXPECT_DOUBLE_EQ(chars[1].x, 0);
    EXPECT_NEAR(chars[1].y, -10, 1e-9); // default vertical advance: -1000 per em
}

TEST_F(ContentReaderTest, GraphicsStateCarriesColoursOpacityAndLineStyle)
{
    // Five painted paths with state changes between them. Each element keeps the state that was in
    // force when it was painted, so the first is still red and blue after the later colour
    // operators.
    open({"/GS1 gs 1 0 0 rg 0 0 1 RG 3 w 1 J 2 j 4 M [6 3] 1 d /Perceptual ri 10 10 50 50 re B "
          "/CS3 cs 0.7 sc 0 0 10 10 re f 0 1 1 0 k 0 0 10 10 re f /Pattern cs /P2 scn 0 0 10 10 re f "
          "/CS1 cs 0 0.5 1 /P3 scn 0 0 10 10 re f"});
    auto elements = readPage(1);
    ASSERT_EQ(elements.size(), 5u);
    const tk::GState& g = elements[0].gstate();
    EXPECT_DOUBLE_EQ(g.fillOpacity, 0.5);
    // 0.5 is exact in binary and can be compared directly. 0.3 is not: in single precision it is
    // off by about 1e-8, hence the tolerance.
    EXPECT_NEAR(g.strokeOpacity, 0.3, 1e-7);
    EXPECT_EQ(g.blendMode, "Multiply");
    EXPECT_EQ(g.fill.rgb(), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(g.stroke.rgb(), (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ(g.lineWidth, 3);
    EXPECT_EQ(g.lineCap, 1);
    EXPECT_EQ(g.lineJoin, 2);
    EXPECT_EQ(g.miterLimit, 4);
    EXPECT_EQ(g.dashArray, (std::vector<double>{6, 3}));
    EXPECT_EQ(g.dashPhase, 1);
    EXPECT_EQ(g.renderingIntent, "Perceptual");
    EXPECT_TRUE(elements[0].path().fill && elements[0].path().stroke);

    const tk::Paint& spot = elements[1].gstate().fill;
    EXPECT_EQ(spot.space->family(), tk::ColorSpaceFamily::Separation);
    // The RGB of a Separation colour comes out of its tint transform, so only rough bounds are
    // checked: much red, clearly less green.
    auto rgb = spot.rgb();
    EXPECT_GT(rgb[0], 0.9);
    EXPECT_LT(rgb[1], 0.6);

    const tk::Paint& cmyk = elements[2].gstate().fill;
    EXPECT_EQ(cmyk.space->family(), tk::ColorSpaceFamily::DeviceCMYK);
    // n tells how many entries of values count for the current space, here the four operands of k.
    EXPECT_EQ(cmyk.n, 4);

    const tk::Paint& pattern = elements[3].gstate().fill;
    EXPECT_TRUE(pattern.isPattern());
    EXPECT_EQ(pattern.patternName, "P2");
    EXPECT_FALSE(pattern.pattern.empty());

    // An uncoloured tiling takes its colour from the operands before the pattern name. They belong
    // to the DeviceRGB space under CS1, so 0 0.5 1 gives three components, and the paint is a
    // pattern and a colour at once.
    const tk::Paint& uncoloured = elements[4].gstate().fill;
    EXPECT_TRUE(uncoloured.isPattern());
    EXPECT_EQ(uncoloured.n, 3);
    EXPECT_EQ(uncoloured.values[2], 1);
    EXPECT_EQ(uncoloured.space->components(), 3);
}

TEST_F(ContentReaderTest, StateIsSavedAndRestoredAndTextStatePersistsAcrossTextObjects)
{
    // Tf and Tc stand in the first text object, before the q, so neither ET nor Q may undo them.
    // The cm and rg stand inside the q and must be gone after Q.
    open({"BT /F1 12 Tf 3 Tc ET q 2 0 0 2 10 20 cm 1 0 0 rg 0 0 5 5 re f Q 0 0 5 5 re f "
          "BT 0 0 Td (x) Tj ET"});
    auto elements = readPage(1);
    ASSERT_EQ(types(elements), (std::vector<ElementType>{
                                   ElementType::TextBegin, ElementType::TextEnd, ElementType::GroupBegin,
                                   ElementType::Path, ElementType::GroupEnd, ElementType::Path, ElementType::TextBegin,
                                   ElementType::TextNewLine, ElementType::Text, ElementType::TextEnd}));
    EXPECT_EQ(elements[3].ctm(), (tk::Matrix{2, 0, 0, 2, 10, 20}));
    EXPECT_EQ(elements[3].gstate().fill.rgb()[0], 1);
    // Q brought back both the matrix and the default black, whose red is 0.
    EXPECT_TRUE(elements[5].ctm().isIdentity());
    EXPECT_EQ(elements[5].gstate().fill.rgb()[0], 0);
    const tk::GState& g = elements[8].gstate();
    EXPECT_EQ(g.text.charSpacing, 3);
    EXPECT_EQ(g.text.fontSize, 12);
    ASSERT_TRUE(g.text.font);
    EXPECT_EQ(g.text.font->resourceName(), "F1");
    // A path's bounds are in page space.
    auto box = elements[3].bbox();
    ASSERT_TRUE(box);
    // The rectangle runs from 0 to 5 in its own space. Scaled by 2 and moved by 10 it covers 0 * 2
    // + 10 = 10 to 5 * 2 + 10 = 20.
    EXPECT_DOUBLE_EQ(box->x0, 10);
    EXPECT_DOUBLE_EQ(box->x1, 20);
}

TEST_F(ContentReaderTest, UnbalancedSaveIsClosedAtTheEnd)
{
    // Two q but one Q. The reader adds the second GroupEnd itself, so that code walking the
    // elements finds a matching end for each begin.
    open({"q q 0 0 1 1 re f Q"});
    auto elements = readPage(1);
    ASSERT_EQ(types(elements),
              (std::vector<ElementType>{ElementType::GroupBegin, ElementType::GroupBegin, ElementType::Path,
                                        ElementType::GroupEnd, ElementType::GroupEnd}));
}

TEST_F(ContentReaderTest, ClipNarrowsTheClipBoxOfWhatFollows)
{
    // W n paints nothing but still gives a Path, marked as a clip. The clip takes effect after
    // that path, so the path itself still sees the infinite box. The operands of re are x, y,
    // width and height, so the clip runs from 10 to 10 + 50 = 60.
    open({"10 10 50 50 re W n 0 0 200 200 re f"});
    auto elements = readPage(1);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_TRUE(elements[0].path().clip);
    EXPECT_TRUE(elements[0].gstate().clipBox.isInfinite());
    const tk::Rect& clip = elements[1].gstate().clipBox;
    EXPECT_DOUBLE_EQ(clip.x0, 10);
    EXPECT_DOUBLE_EQ(clip.x1, 60);
}

TEST_F(ContentReaderTest, FormsAreEnteredOnRequestWithTheirMatrixAndState)
{
    open({"1 0 0 rg q 2 0 0 2 0 0 cm /Fm2 Do Q"});
    tk::ContentReader reader;
    reader.beginPage(doc, doc.pageObject(1));
    const tk::Element* e = nullptr;
    // Stops with e on the form, or null if the page had none. formBegin enters the form that next
    // returned last, so nothing may be read in between.
    while ((e = reader.next()) && e->type() != ElementType::Form) {
    }
    ASSERT_TRUE(e);
    EXPECT_EQ(e->form().name, "Fm2");
    ASSERT_TRUE(reader.formBegin());
    // The page itself counts as depth 1.
    EXPECT_EQ(reader.depth(), 2);
    // Fm2: q 1 0 0 1 0 0 cm /Fm1 Do Q ...
    int inner = 0;
    // Inside a form next returns null at the end of the form's content, not of the page. The
    // reader stays in the form until end is called.
    while (const tk::Element* f = reader.next()) {
        if (f->type() != ElementType::Form)
            continue;
        // The page's colour reaches the form's content.
        EXPECT_EQ(f->gstate().fill.rgb()[0], 1);
        // Fm2 draws Fm1 twice. The first is entered and the second passed over, which also shows
        // that a form need not be entered for reading to go on.
        if (inner++ == 0) {
            ASSERT_TRUE(reader.formBegin());
            const tk::Element* rect = reader.next();
            ASSERT_TRUE(rect);
            ASSERT_EQ(rect->type(), ElementType::Path);
            // Fm1's Matrix (0.5, translate 10) under Fm2 under the page's scale 2.
            EXPECT_EQ(rect->ctm(), (tk::Matrix{1, 0, 0, 1, 20, 20}));
            // The transform of the state counts from the start of the form's own content, where no
            // cm has run yet; ctm adds everything around the form.
            EXPECT_TRUE(rect->gstate().transform.isIdentity());
            auto box = rect->bbox();
            ASSERT_TRUE(box);
            EXPECT_DOUBLE_EQ(box->x0, 20);
            EXPECT_DOUBLE_EQ(box->x1, 120);
            // The form's BBox clips its content: its right edge 100 at scale 1, moved by 20, gives
            // 120.
            EXPECT_DOUBLE_EQ(rect->gstate().clipBox.x1, 120);
            // Leaves Fm1 before its content has been read to the end. The next call then goes on
            // in Fm2 after the Do.
            reader.end();
        }
    }
    EXPECT_EQ(inner, 2);
    // Back on the page, just after the Do of Fm2, so the next element is the one from Q.
    reader.end();
    EXPECT_EQ(reader.depth(), 1);
    const tk::Element* after = reader.next();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->type(), ElementType::GroupEnd);
}

// Walks everything, entering every form it may; returns the deepest level.
int walkAll(tk::ContentReader& reader, int* refused)
{
    // The current level counts even if it holds no forms; called on a page that has just begun,
    // this is 1.
    int deepest = reader.depth();
    while (const tk::Element* e = reader.next()) {
        if (e->type() != ElementType::Form)
            continue;
        // A refused form is not entered, so end belongs in this branch alone. Calling it after a
        // refusal would leave the level being walked.
        if (reader.formBegin()) {
            deepest = std::max(deepest, walkAll(reader, refused));
            reader.end();
        } else {
            ++*refused;
        }
    }
    return deepest;
}

TEST_F(ContentReaderTest, FormCyclesAndDeepNestingEndCleanly)
{
    kestrova::test::RawPdf pdf;
    // All numbers are reserved up front because the forms name each other in circles and no order
    // of adding them would do.
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int self = pdf.reserve();
    int a = pdf.reserve();
    int b = pdf.reserve();
    // Sixty levels are more than the reader allows, so the walk has to be stopped before it
    // reaches the last one.
    std::vector<int> chain(60);
    for (int& n : chain)
        n = pdf.reserve();
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    pdf.setStream(self,
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /S " + ref(self) +
                      " >> >> >>",
                  "0 0 1 1 re f /S Do");
    pdf.setStream(
        a, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /B " + ref(b) + " >> >> >>",
        "/B Do");
    pdf.setStream(
        b, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /A " + ref(a) + " >> >> >>",
        "/A Do");
    // Each form draws the next under the name N. The last has no resources and paints a rectangle,
    // so the chain itself is finite.
    for (size_t i = 0; i < chain.size(); ++i) {
        std::string next = i + 1 < chain.size() ? "/Resources << /XObject << /N " + ref(chain[i + 1]) + " >> >>" : "";
        pdf.setStream(chain[i], "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] " + next + " >>",
                      i + 1 < chain.size() ? "/N Do" : "0 0 1 1 re f");
    }
    int p1 = pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 10 10] /Contents " +
                     ref(pdf.addStream("<< >>", "/S Do /A Do /C Do")) + " /Resources << /XObject << /S " + ref(self) +
                     " /A " + ref(a) + " /C " + ref(chain[0]) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    doc = tk::Document::openMemory(pdf.bytes(catalog));

    tk::ContentReader reader;
    reader.beginPage(doc, doc.pageObject(1));
    // Counted over all levels. S is entered at depth 2 and refused inside itself; A at depth 2
    // enters B at 3, where A is refused; the chain is refused once at the limit.
    int refused = 0;
    int deepest = walkAll(reader, &refused);
    // The self-drawing form and the pair refuse once each; the chain stops at the depth limit.
    EXPECT_EQ(deepest, tk::ContentReader::kMaxFormDepth);
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(reader.depth(), 1);
    // An end at page level closes the page, which leaves depth 0 and nothing more to read.
    reader.end();
    EXPECT_EQ(reader.depth(), 0);
    EXPECT_EQ(reader.next(), nullptr);
}

TEST_F(ContentReaderTest, MuPdfFailureBecomesToolkitError)
{
    kestrova::test::RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
    // An image of width 0 is one MuPDF refuses to load.
    int image = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 0 /Height 4 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 >>",
                              "");
    int p1 = pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 10 10] /Contents " +
                     ref(pdf.addStream("<< >>", "0 0 1 1 re f /Im Do")) + " /Resources << /XObject << /Im " +
                     ref(image) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    doc = tk::Document::openMemory(pdf.bytes(catalog));
    tk::ContentReader reader;
    // The error comes from beginPage, not from a later next, although a rectangle stands before
    // the image. After it the reader gives no elements, not even that rectangle.
    EXPECT_THROW(reader.beginPage(doc, doc.pageObject(1)), tk::ToolkitError);
    EXPECT_EQ(reader.next(), nullptr);
}

// A page whose content draws an image that cannot be loaded, between two
// pieces of text; `middle` replaces the image when given.
std::string pageWithBrokenPart(const std::string& middle)
{
    kestrova::test::RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    auto ref = kestrova::test::RawPdf::ref;
    // Added to the file in every case, but named in the page's resources only when the page draws
    // it.
    int image = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 0 /Height 4 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 >>",
                              "");
    // One gray pixel of 8 bits, so its data is exactly one byte.
    int good = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8 >>",
                             "A");
    int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The text on both sides shows how far the reading got, and the good image ahead of the middle
    // must not be counted as a failure.
    std::string content = "BT /F1 12 Tf (before) Tj ET q /Good Do Q " + (middle.empty() ? "/Im Do" : middle) +
                          " BT /F1 12 Tf (after) Tj ET";
    int p1 =
        pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 100 100] /Contents " +
                ref(pdf.addStream("<< >>", content)) + " /Resources << /Font << /F1 " + ref(font) + " >> /XObject << " +
                (middle.empty() ? "/Im " + ref(image) : "") + " /Good " + ref(good) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    return pdf.bytes(catalog);
}

// Reads on from where the reader stands and uses up the current level, so after formBegin it gives
// the texts of the form alone.
std::vector<std::u16string> shownTexts(tk::ContentReader& reader)
{
    std::vector<std::u16string> texts;
    while (const tk::Element* e = reader.next())
        if (e->type() == ElementType::Text)
            texts.push_back(e->unicodeText());
    return texts;
}

namespace {

struct TolerantReading {
    const char* name;
    // Content put between the two texts; empty stands for drawing the unloadable image.
    std::string middle;
    std::vector<std::u16string> texts;
    // Expected right after beginPage, before any element is taken.
    int failures;
};

const TolerantReading kTolerantReadings[] = {
    // The image is left out and the content read again: the text after it stays.
    {"unloadable image", "", {u"before", u"after"}, 1},
    // An inline image that cannot be read ends the reading: what came before stays.
    {"unreadable inline image", "BI /W 0 /H 4 /CS /G /BPC 8 ID \x01 EI", {u"before"}, 1},
    {"nothing broken", "/Good Do", {u"before", u"after"}, 0},
};

class ContentReaderTolerant : public ContentReaderTest, public ::testing::WithParamInterface<TolerantReading> {};

} // namespace

TEST_P(ContentReaderTolerant, LeavesOutWhatCannotBeRead)
{
    const TolerantReading& c = GetParam();
    doc = tk::Document::openMemory(pageWithBrokenPart(c.middle));
    tk::ContentReader reader;
    // Set before beginPage, because that is where the content is read and where a strict reader
    // throws.
    reader.setTolerant(true);
    ASSERT_NO_THROW(reader.beginPage(doc, doc.pageObject(1)));
    EXPECT_EQ(reader.failures(), c.failures);
    EXPECT_EQ(shownTexts(reader), c.texts);
    // The broken image is left out of the reading, not out of the document.
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentReaderTolerant, ::testing::ValuesIn(kTolerantReadings),
                         kestrova::test::RowName());

TEST_F(ContentReaderTest, TolerantFormKeepsItsReadablePart)
{
    kestrova::test::RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    auto ref = kestrova::test::RawPdf::ref;
    int image = pdf.addStream("<< /Type /XObject /Subtype /Image /Width 0 /Height 4 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 >>",
                              "");
    int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The broken image stands between two texts inside the form, so the page's own content has
    // nothing wrong in it.
    int form = pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 " +
                                 ref(font) + " >> /XObject << /Im " + ref(image) + " >> >> >>",
                             "BT /F1 12 Tf (in) Tj ET /Im Do BT /F1 12 Tf (form) Tj ET");
    int p1 =
        pdf.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 100 100] /Contents " +
                ref(pdf.addStream("<< >>", "/Fm Do")) + " /Resources << /XObject << /Fm " + ref(form) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    doc = tk::Document::openMemory(pdf.bytes(catalog));

    tk::ContentReader strict;
    // Does not throw: a form's content is read when the form is entered, and until then the page
    // only has a Form element.
    strict.beginPage(doc, doc.pageObject(1));
    ASSERT_NE(strict.next(), nullptr);
    EXPECT_THROW(strict.formBegin(), tk::ToolkitError);
    // The failed formBegin leaves the reader on the page, so no end is due for it.
    EXPECT_EQ(strict.depth(), 1);

    tk::ContentReader reader;
    reader.setTolerant(true);
    reader.beginPage(doc, doc.pageObject(1));
    EXPECT_EQ(reader.failures(), 0);
    ASSERT_NE(reader.next(), nullptr);
    ASSERT_TRUE(reader.formBegin());
    // The count belongs to the level being read: 1 inside the form, and 0 again once end returns
    // to the page.
    EXPECT_EQ(reader.failures(), 1);
    EXPECT_EQ(shownTexts(reader), (std::vector<std::u16string>{u"in", u"form"}));
    reader.end();
    EXPECT_EQ(reader.failures(), 0);
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

TEST_F(ContentReaderTest, ReadingLeavesTheDocumentUnchanged)
{
    auto pages = kestrova::test::variedPages(kestrova::test::fixtureFonts());
    doc = tk::Document::openMemory(kestrova::test::buildFixture(pages));
    for (int n = 1; n <= doc.pageCount(); ++n) {
        tk::ContentReader reader;
        reader.beginPage(doc, doc.pageObject(n));
        // Only there because walkAll needs a counter; the number is not checked.
        int refused = 0;
        walkAll(reader, &refused);
    }
    EXPECT_FALSE(doc.hasUnsavedChanges());
}

TEST_F(ContentReaderTest, MissingFontStillGivesTextElements)
{
    // The fixture has no F99. The text still gets a font handle that is not null but has an empty
    // object, and one character per byte of the string.
    open({"BT /F99 12 Tf 10 10 Td (abc) Tj ET"});
    auto elements = readPage(1);
    ASSERT_EQ(elements.size(), 4u);
    const tk::Font& font = elements[2].gstate().text.font;
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->object().empty());
    EXPECT_EQ(elements[2].text().chars.size(), 3u);
}

// Characters that stand for several Unicode values each, more than one per
// byte of the string, in a string of several pieces: every character keeps
// its own values, in order.
TEST_F(ContentReaderTest, CharactersStandingForManyUnicodeValuesKeepThemAll)
{
    kestrova::test::RawPdf pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    // a: eight values (the most a character gives), b: three, c: one.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "/CMapName /Many def /CMapType 2 def\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "3 beginbfchar\n"
                             "<61> <00410042004300440045004600470048>\n"
                             "<62> <00780079007A>\n"
                             "<63> <0063>\n"
                             "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
    const int toUnicode = pdf.addStream("<< >>", cmap);
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                             kestrova::test::RawPdf::ref(toUnicode) + " >>");
    // Strings of 4, 5 and 8 bytes. The numbers between them move the pen but add no characters, so
    // 17 characters are expected.
    const int content = pdf.addStream("<< >>", "BT /F1 12 Tf 10 100 Td [(aaaa) -50 (bcbab) 20 (aaaaaaaa)] TJ ET");
    const int page = pdf.add("<< /Type /Page /Parent " + kestrova::test::RawPdf::ref(pages) +
                             " /MediaBox [0 0 200 200] /Contents " + kestrova::test::RawPdf::ref(content) +
                             " /Resources << /Font << /F1 " + kestrova::test::RawPdf::ref(font) + " >> >> >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + kestrova::test::RawPdf::ref(page) + "] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + kestrova::test::RawPdf::ref(pages) + " >>");
    doc = tk::Document::openMemory(pdf.bytes(catalog));

    const auto elements = readPage(1);
    ASSERT_EQ(elements.size(), 4u); // BT, Td, TJ, ET
    const tk::Element& text = elements[2];
    const std::string shown = "aaaabcbabaaaaaaaa";
    ASSERT_EQ(text.text().chars.size(), shown.size());
    std::u16string expected;
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        const std::u16string one = shown[i] == 'a' ? u"ABCDEFGH" : shown[i] == 'b' ? u"xyz" : u"c";
        EXPECT_EQ(text.charUnicode(i), one);
        expected += one;
    }
    EXPECT_EQ(text.unicodeText(), expected);
    // 13 a, 3 b and one c give 13 * 8 + 3 * 3 + 1 = 114 values for 17 bytes, so room sized by the
    // length of the string would not do.
    EXPECT_EQ(text.text().unicode.size(), expected.size());
}

} // namespace
