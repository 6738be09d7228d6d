// Appearance streams of markup annotations: the numbers they write, the
// highlight's three forms, the stroke builders' content and its limits, and
// content given by the caller.
#include "core/markup/markup_appearance.h"
#include "core/base/real_format.h"
#include "form_test_helpers.h"
#include "support/fixture_pdf.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/numbers.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrova::test;
using qv::toolkit::Document;
using qv::toolkit::Obj;

using kestrova::test::countOf;
using kestrova::test::numbersOf;

namespace {

// Each test starts with a one-page document and an empty annotation dictionary added to it as an
// object. The builder is handed both and writes its result under the annotation's AP entry, so no
// test has to attach the annotation to the page.
class MarkupAppearance : public ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        doc = Document::openMemory(numberedPagesPdf(1));
        annot = doc.addObject(doc.newDict());
    }

    // The braces clear what is not set here, so a test starts without caller content and changes
    // just the fields it is about. The default rectangle is 200 wide and 20 high and lies away
    // from the origin, so that a form in page coordinates can be told from one that starts at 0 0.
    PowerDocAnnotDetail detail(int32_t kind, PdfRect rect = {100, 200, 300, 220})
    {
        PowerDocAnnotDetail d{};
        d.page = 1;
        d.kind = kind;
        d.rect = rect;
        d.colorR = 1;
        d.colorG = 1;
        d.colorB = 0;
        return d;
    }

    // Looked up anew on each call, so after a second build in the same test it gives the stream of
    // that build.
    Obj normal() const { return annot.get("AP").get("N"); }

    Document doc;
    Obj annot;
};

// The operators and numbers of content, numbers parsed.
struct Token {
    bool isNumber;
    double number;
    std::string op;
};

// Splits at white space alone, so an operator that runs into the next name, as in
// "gs/HighlightForm", would come out as one word. That suits the stroke builders' content; the
// highlight is compared as text instead.
std::vector<Token> tokens(const std::string& content)
{
    std::vector<Token> out;
    std::istringstream in(content);
    std::string word;
    while (in >> word) {
        if (auto n = qv::toolkit::parseNumber(word))
            out.push_back({true, *n, ""});
        else
            out.push_back({false, 0, word});
    }
    return out;
}

// Numbers are compared by value, because the expected ones are computed in double and need not
// match the written digits. A failed ASSERT leaves this helper but not the test that called it.
void expectContent(const std::string& content, const std::vector<Token>& expected)
{
    const std::vector<Token> got = tokens(content);
    ASSERT_EQ(got.size(), expected.size()) << content;
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].isNumber, expected[i].isNumber) << "token " << i << " of " << content;
        if (got[i].isNumber)
            EXPECT_NEAR(got[i].number, expected[i].number, 1e-9) << "token " << i << " of " << content;
        else
            EXPECT_EQ(got[i].op, expected[i].op) << "token " << i << " of " << content;
    }
}

Token n(double v) { return {true, v, ""}; }
Token op(const char* o) { return {false, 0, o}; }

} // namespace

namespace {

struct MarkupValue {
    const char* name;
    double value;
    const char* text;
};

// Beyond plain values the rows hold the cases that would spoil a content stream: PDF numbers have
// no exponent, so 1e-20 becomes 0, and NaN and the infinities become 0 because PDF has no way to
// write them. Negative zero must lose its sign.
const MarkupValue kMarkupValues[] = {
    {"One", 1.0, "1 "},
    {"FourDecimals", 0.9982, "0.9982 "},
    {"FiveDecimals", 104.96875, "104.96875 "},
    {"Zero", 0, "0 "},
    {"Hundred", 100.0, "100 "},
    {"Half", 0.5, "0.5 "},
    {"Negative", -2.25, "-2.25 "},
    {"NegativeZero", -0.0, "0 "},
    {"Tiny", 1e-20, "0 "},
    {"NotANumber", std::nan(""), "0 "},
    {"Infinity", std::numeric_limits<double>::infinity(), "0 "},
    {"NegativeInfinity", -std::numeric_limits<double>::infinity(), "0 "},
};

class MarkupNumber : public ::testing::TestWithParam<MarkupValue> {};

} // namespace

TEST_P(MarkupNumber, FormattedWithTrailingSpace)
{
    const MarkupValue& c = GetParam();
    char buffer[32];
    // Filled with a visible character first, so that a byte the formatter leaves untouched behind
    // the text shows up as 'x' in the loop below.
    std::memset(buffer, 'x', sizeof buffer);
    const int32_t length = qv::core::PdfFormatNumber(buffer, sizeof buffer, c.value, true);
    EXPECT_STREQ(buffer, c.text) << c.value;
    // The returned length counts the trailing space but not the terminator: "1 " gives 2.
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.text)));
    // The whole buffer is cleared behind the text.
    for (size_t i = std::strlen(c.text); i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], '\0') << c.value;
}

INSTANTIATE_TEST_SUITE_P(Values, MarkupNumber, ::testing::ValuesIn(kMarkupValues), kestrova::test::RowName());

TEST(MarkupNumbers, TooLongForTheBufferLosesFractionDigitsOnly)
{
    // Eight bytes hold seven characters and the terminator. With the trailing space, six are left
    // for the number, and 1.23456789 becomes "1.2345": the digits are cut, since rounding would
    // give 1.2346.
    char buffer[8];
    EXPECT_EQ(qv::core::PdfFormatNumber(buffer, sizeof buffer, 1.23456789, true), 7);
    EXPECT_STREQ(buffer, "1.2345 ");
    // Without the space seven characters fit, "1.23000"; the zeros that the cut leaves at the end
    // go too, which makes it 1.23 with length 4.
    EXPECT_EQ(qv::core::PdfFormatNumber(buffer, sizeof buffer, 1.2300009, false), 4);
    EXPECT_STREQ(buffer, "1.23");
    // An integer part that does not fit is not cut into another number.
    EXPECT_EQ(qv::core::PdfFormatNumber(buffer, sizeof buffer, 12345678.5, true), 0);
    EXPECT_STREQ(buffer, "");
    // Beyond the PDF real range: its end, in full.
    const std::string big = qv::core::numberText(1e300);
    EXPECT_EQ(big.size(), 40u) << big;
    // Compared as a ratio, because at 39 integer digits a fixed tolerance would say nothing.
    EXPECT_NEAR(qv::toolkit::parseNumber(big).value_or(0) / 3.403e38, 1, 1e-12);
    EXPECT_EQ(qv::core::numberText(-1e300)[0], '-');
}

TEST(MarkupOutline, CornerPointsAndTheHighlightShape)
{
    // The points count from 1, as P1 to P8. They run from the bottom left up the left side, across
    // the top and down the right side to the bottom right.
    const qv::core::OutlinePoints p = qv::core::PdfRectCornerPoints(100, 200, 300, 220);
    // The outline is inset by 0.125 at the left, right and bottom and by 0.5 at the top, which
    // leaves an inner height of 219.5 - 200.125 = 19.375. A quarter of that, 4.84375, is how far
    // the corners reach: 100.125 + 4.84375 = 104.96875, and 219.5 - 4.84375 = 214.65625.
    const double expected[8][2] = {{104.96875, 200.125}, {100.125, 204.96875}, {100.125, 214.65625},
                                   {104.96875, 219.5},   {295.03125, 219.5},   {299.875, 214.65625},
                                   {299.875, 204.96875}, {295.03125, 200.125}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(p[i + 1].x, expected[i][0]) << "P" << i + 1;
        EXPECT_DOUBLE_EQ(p[i + 1].y, expected[i][1]) << "P" << i + 1;
    }
}

TEST_F(MarkupAppearance, HighlightIsThreeNestedForms)
{
    ASSERT_TRUE(qv::core::PdfBuildMarkupAppearance(doc, annot, detail(POWERDOC_ANNOT_HIGHLIGHT)));
    const Obj n = normal();
    ASSERT_TRUE(n.isStream());
    // The graphics state has to be set before Do, so that Multiply applies to the highlight as a
    // whole. No space is needed before the slash, which starts a new token by itself.
    EXPECT_EQ(n.streamBytes(), "/R0 gs/HighlightForm Do");
    EXPECT_EQ(numbersOf(n.get("BBox")), (std::vector<double>{0, 0, 200, 20}));
    EXPECT_EQ(numbersOf(n.get("Matrix")), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    const Obj r0 = n.get("Resources").get("ExtGState").get("R0");
    EXPECT_TRUE(r0.get("BM").isName("Multiply"));
    EXPECT_TRUE(r0.get("AIS").isBool());
    EXPECT_FALSE(r0.get("AIS").asBool());

    const Obj group = n.get("Resources").get("XObject").get("HighlightForm");
    ASSERT_TRUE(group.isStream());
    EXPECT_EQ(group.streamBytes(), "/Form Do");
    EXPECT_EQ(numbersOf(group.get("BBox")), (std::vector<double>{0, 0, 200, 20}));
    // As a transparency group the shape is composited first and then blended with the page as one
    // object.
    EXPECT_TRUE(group.get("Group").get("S").isName("Transparency"));

    const Obj shape = group.get("Resources").get("XObject").get("Form");
    ASSERT_TRUE(shape.isStream());
    // The path starts at P1, curves to P4 with P2 and P3 as control points, goes straight to P5
    // and curves by P6 and P7 to P8. There is no closing operator: f closes the open path from P8
    // back to P1 before it fills.
    EXPECT_EQ(shape.streamBytes(), "1 1 0 rg 0.9982 w 104.96875 200.125 m 100.125 204.96875 100.125 214.65625 "
                                   "104.96875 219.5 c 295.03125 219.5 l 299.875 214.65625 299.875 204.96875 "
                                   "295.03125 200.125 c f");
    EXPECT_EQ(numbersOf(shape.get("BBox")), (std::vector<double>{100, 200, 300, 220}));
    // The innermost form alone is drawn in page coordinates. Its matrix moves (100, 200) to the
    // origin, where it fills the 0 0 200 20 boxes of the two forms around it.
    EXPECT_EQ(numbersOf(shape.get("Matrix")), (std::vector<double>{1, 0, 0, 1, -100, -200}));
    EXPECT_TRUE(shape.get("Subtype").isName("Form"));
    EXPECT_TRUE(shape.get("Resources").get("ProcSet").isArray());
}

TEST_F(MarkupAppearance, StrokeBuildersDrawTheirLine)
{
    PowerDocAnnotDetail d = detail(POWERDOC_ANNOT_UNDERLINE);
    d.colorR = 0;
    d.colorG = 0;
    d.colorB = 1;
    // The line width comes from the height of the rectangle: 20 * 0.0555543 = 1.111086. The
    // underline therefore lies at 204.96875 - 1.111086 = 203.857664 and runs from the x of P1 to
    // the x of P8.
    const double w0 = 20 * 0.0555543;
    // The underline sits a quarter of the inner height above its bottom, the
    // strike-out line at the middle, each lowered by the line width.
    expectContent(qv::core::underlineContent(d),
                  {n(0), n(0), n(1), op("RG"), n(w0), op("w"), n(104.96875), n(204.96875 - w0), op("m"), n(295.03125),
                   n(204.96875 - w0), op("l"), op("S")});
    // The middle is that of the rectangle, (200 + 220) / 2 = 210, and not that of the inset
    // outline, which would be 209.8125. Less the width, the line lies at 208.888914.
    expectContent(qv::core::strikeOutContent(d), {n(0), n(0), n(1), op("RG"), n(w0), op("w"), n(104.96875), n(210 - w0),
                                                  op("m"), n(295.03125), n(210 - w0), op("l"), op("S")});

    ASSERT_TRUE(qv::core::PdfBuildMarkupAppearance(doc, annot, d));
    EXPECT_EQ(normal().streamBytes(), qv::core::underlineContent(d));
    EXPECT_EQ(numbersOf(normal().get("BBox")), (std::vector<double>{100, 200, 300, 220}));
    // A stroke is a single form, so this one form has both the page coordinates and the shift to
    // the origin that the highlight keeps in its innermost form.
    EXPECT_EQ(numbersOf(normal().get("Matrix")), (std::vector<double>{1, 0, 0, 1, -100, -200}));
    EXPECT_FALSE(normal().get("Resources").has("ExtGState"));
}

TEST_F(MarkupAppearance, SquiggleIsClippedAndAlwaysEnds)
{
    // Wide enough for several steps: the zigzag starts at P1 and its last
    // point lies beyond P8.
    std::string wide = qv::core::squigglyContent(detail(POWERDOC_ANNOT_SQUIGGLY));
    // The clip is set between q and Q, so it ends with the squiggle.
    EXPECT_EQ(wide.rfind("q ", 0), 0u);
    EXPECT_NE(wide.find("h W n "), std::string::npos);
    EXPECT_EQ(wide.substr(wide.size() - 3), "S Q");
    const std::vector<Token> t = tokens(wide);
    // The content ends in "x y l S Q", so the fifth token from the end is the x of the last point.
    const double lastX = t[t.size() - 5].number;
    EXPECT_GT(lastX, 295.03125);
    // The zigzag may overshoot P8 by 2 * 5.5 * 1.111086 / 3, about 4.074, which puts the last
    // point at about 299.105 at most.
    EXPECT_LT(lastX, 295.03125 + 2 * 5.5 * 20 * 0.0555543 / 3 + 1e-9);

    // Narrower than one step: one up-and-down pair after the start.
    const std::string narrow = qv::core::squigglyContent(detail(POWERDOC_ANNOT_SQUIGGLY, {0, 0, 1, 20}));
    // Three lines belong to the clip path, whose fourth side is closed by h, and two to the
    // zigzag.
    EXPECT_EQ(countOf(narrow, "l "), 3 + 2) << narrow;

    // No height, a height too small for its width, and numbers that are not
    // finite: the clip and no zigzag, and no "nan" in the content.
    for (PdfRect r : {PdfRect{0, 0, 100, 0}, PdfRect{0, 0, 1e7, 0.01}, PdfRect{0, 0, 100, std::nan("")},
                      PdfRect{0, 0, std::numeric_limits<double>::infinity(), 20}}) {
        const std::string content = qv::core::squigglyContent(detail(POWERDOC_ANNOT_SQUIGGLY, r));
        EXPECT_EQ(content.substr(content.size() - 7), "h W n Q") << content;
        EXPECT_EQ(content.find("nan"), std::string::npos) << content;
        EXPECT_EQ(content.find("inf"), std::string::npos) << content;
        // Guards against runaway output. Measured by the bound above, the rectangle of 1e7 by 0.01
        // would have steps of about 0.001 units and so need billions of points.
        EXPECT_LT(content.size(), 400u);
    }
}

TEST_F(MarkupAppearance, CallerContentWithItsGraphicsStates)
{
    struct Case {
        int32_t kind;
        // Transparencies from 0 to 255 in the order fill and stroke of GSC0, then fill and stroke
        // of GSC1. They turn into opacity as 1 - value / 255, so 51 gives 0.8, 102 gives 0.6 and
        // 255 gives 0.
        uint8_t options[4];
    };
    for (const Case& c : {Case{POWERDOC_ANNOT_HIGHLIGHT, {0, 0, 0, 0}}, Case{POWERDOC_ANNOT_TEXT, {51, 102, 0, 255}},
                          Case{POWERDOC_ANNOT_STRIKE_OUT, {0, 0, 0, 0}}}) {
        PowerDocAnnotDetail d = detail(c.kind);
        char content[] = "/GSC0 gs 0 0 1 rg 0 0 10 10 re f";
        d.apContent = content;
        d.apOption0 = c.options[0];
        d.apOption1 = c.options[1];
        d.apOption2 = c.options[2];
        d.apOption3 = c.options[3];
        ASSERT_TRUE(qv::core::PdfBuildMarkupAppearance(doc, annot, d));
        const Obj n = normal();
        EXPECT_EQ(n.streamBytes(), content);
        // Content from the caller replaces the built one altogether, so even the highlight has no
        // nested forms here.
        EXPECT_FALSE(n.get("Resources").has("XObject"));
        const Obj gs0 = n.get("Resources").get("ExtGState").get("GSC0");
        const Obj gs1 = n.get("Resources").get("ExtGState").get("GSC1");
        // With both of its options 0, GSC0 gets the Multiply blend mode and no fill opacity;
        // otherwise it gets opacities and no blend mode. GSC1 has its opacities in both cases.
        if (c.options[0] == 0 && c.options[1] == 0) {
            EXPECT_TRUE(gs0.get("BM").isName("Multiply"));
            EXPECT_FALSE(gs0.has("ca"));
        } else {
            EXPECT_FALSE(gs0.has("BM"));
            EXPECT_NEAR(gs0.get("CA").asReal(), 1 - 102 / 255.0, 1e-6);
            EXPECT_NEAR(gs0.get("ca").asReal(), 1 - 51 / 255.0, 1e-6);
        }
        EXPECT_NEAR(gs1.get("CA").asReal(), 1 - c.options[3] / 255.0, 1e-6);
        EXPECT_NEAR(gs1.get("ca").asReal(), 1 - c.options[2] / 255.0, 1e-6);
        // The note's form is of its size, the others in the page's place.
        const double left = c.kind == POWERDOC_ANNOT_TEXT ? 0 : 100;
        EXPECT_EQ(numbersOf(n.get("BBox"))[0], left);
    }
}

TEST_F(MarkupAppearance, NoteIconScaledIntoItsBox)
{
    PowerDocAnnotDetail d = detail(POWERDOC_ANNOT_TEXT, {50, 50, 74, 80});
    d.apOption0 = 0;
    d.apOption1 = 1; // multiply
    d.apOption2 = 0;
    d.apOption3 = 128;
    ASSERT_TRUE(qv::core::PdfBuildMarkupAppearance(doc, annot, d));
    const std::string tall = normal().streamBytes();
    EXPECT_EQ(numbersOf(normal().get("BBox")), (std::vector<double>{0, 0, 24, 30}));
    // The grid is the box: no scaling.
    EXPECT_EQ(tall.find(" cm"), std::string::npos) << tall;
    // Corner, body and five text lines.
    EXPECT_EQ(countOf(tall, " m"), 7) << tall;
    Obj states = normal().get("Resources").get("ExtGState");
    ASSERT_TRUE(states.isDict());
    bool multiplies = false;
    // The test does not rely on the name of the state; it is enough that one of them multiplies.
    for (int i = 0; i < states.dictSize(); ++i)
        multiplies = multiplies || states.valueAt(i).get("BM").isName("Multiply");
    EXPECT_TRUE(multiplies);

    ASSERT_TRUE(qv::core::PdfBuildMarkupAppearance(doc, annot, detail(POWERDOC_ANNOT_TEXT, {0, 0, 48, 15})));
    // The icon's grid is 24 by 30, so a box of 48 by 15 scales it by 48 / 24 = 2 across and 15 /
    // 30 = 0.5 upwards.
    EXPECT_NE(normal().streamBytes().find("2 0 0 0.5 0 0 cm"), std::string::npos) << normal().streamBytes();

    // Lower than 9.5 units: the three lines at 23, 15 and 7 only.
    ASSERT_TRUE(qv::core::PdfBuildMarkupAppearance(doc, annot, detail(POWERDOC_ANNOT_TEXT, {0, 0, 12, 9})));
    EXPECT_EQ(countOf(normal().streamBytes(), " m"), 5) << normal().streamBytes();
}

TEST_F(MarkupAppearance, KindsWithoutBuilderWriteNothing)
{
    // A number is no appearance, so it stands as a mark that any write to AP would replace.
    annot.put("AP", Obj::integer(7));
    for (int32_t kind : std::vector<int32_t>{POWERDOC_ANNOT_STAMP, POWERDOC_ANNOT_LINK, POWERDOC_ANNOT_POPUP, -1, 99}) {
        EXPECT_FALSE(qv::core::PdfBuildMarkupAppearance(doc, annot, detail(kind))) << kind;
        EXPECT_EQ(annot.get("AP").asInt(), 7) << kind;
    }
}
