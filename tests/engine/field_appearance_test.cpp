/*
 * Checks the appearance streams that the form code draws for text and choice fields, and the
 * number formatting those streams depend on. A typical test builds a one-field PDF in memory,
 * opens it through a FormHandle, sets a value or lets the opening itself build the appearance,
 * then searches the widget's normal appearance for exact operators. Some tests also render the
 * stream and count pixels near a colour, which catches operators that are present but paint
 * nothing. The expected coordinates follow from the box size, 100 by 20 where oneFieldPdf gets no
 * size, and from Helvetica's metrics. The table-driven suites keep their expectations in arrays,
 * one row per test.
 */
#include "core/forms/field_appearance.h"
#include "core/forms/field_list.h"
#include "core/base/real_format.h"
#include "form_handle.h"
#include "form_test_helpers.h"
#include "support/environment.h"
#include "support/form_fixture.h"
#include "support/row_name.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using namespace qv::core;
using kestrova::test::countOf;
using kestrova::test::drawAppearance;
using kestrova::test::FormHandle;
using kestrova::test::FormPdf;
using kestrova::test::oneFieldPdf;
using kestrova::test::RawPdf;
using kestrova::test::streamText;
using tk::Obj;

namespace {

// Adds nothing to ToolkitTest except a suite name and a common base for the parameterised fixtures
// below.
class FieldAppearance : public kestrova::test::ToolkitTest {};

// Looks the widget up by object number on each call, so a check made after an edit reads the
// document and not an object kept from before it.
Obj widgetOf(FormHandle& h, const PdfFieldNode* node) { return h.doc().fetch(node->objNum); }
Obj normalOf(FormHandle& h, const PdfFieldNode* node) { return widgetOf(h, node).get("AP").get("N"); }
std::string contentOf(FormHandle& h, const PdfFieldNode* node) { return streamText(normalOf(h, node)); }

// Sets a value that is expected to be accepted. It has to return void because a fatal googletest
// assertion does so, and a failure here leaves only this helper: the calling test runs on.
void setText(FormHandle& h, PdfFieldNode* node, const char* value)
{
    ASSERT_EQ(PdfSetTextField(h.get(), node, value, 0), PDF_FIELD_SET);
}

} // namespace

namespace {

// One number and the exact text numberText must give for it. The expected texts end in one space,
// so the next operand or operator can follow directly.
struct NumberInText {
    const char* name;
    double value;
    const char* text;
};

// The rows pin the shortest digits that still identify the double: 0.1 stays "0.1" although it is
// not exact in binary, while 1.0 / 3 needs sixteen decimals. 1e20 is written out in full because
// PDF number syntax has no exponent form.
const NumberInText kNumbersInText[] = {
    {"One", 1.0, "1 "},
    {"OneDecimal", 98.5, "98.5 "},
    {"Zero", 0.0, "0 "},
    {"NegativeFraction", -0.25, "-0.25 "},
    {"Whole", 18, "18 "},
    {"NotExactInBinary", 0.1, "0.1 "},
    {"NoExponent", 1e20, "100000000000000000000 "},
    {"ATwoThirdsShortestDigits", 1.0 / 3, "0.3333333333333333 "},
};

// Takes WithParamInterface and not TestWithParam, since the latter derives from testing::Test
// itself and would bring in a second Test base beside the one from the fixture.
class FieldAppearanceNumber : public FieldAppearance, public ::testing::WithParamInterface<NumberInText> {};

} // namespace

TEST_P(FieldAppearanceNumber, Text) { EXPECT_EQ(numberText(GetParam().value), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Values, FieldAppearanceNumber, ::testing::ValuesIn(kNumbersInText), kestrova::test::RowName());

// Under a locale with a decimal comma (compiled into the test's own folder),
// numbers and whole appearances come out the same.
TEST_F(FieldAppearance, TheProcessLocaleChangesNothing)
{
    // Lives until the end of the test, so the formatting calls, the opening of the form and the
    // edit all come after it was set up.
    kestrova::test::DecimalCommaLocale locale;
    // A machine that cannot build the locale skips the test, but a locale that was built and is
    // not in force fails it. Otherwise the checks would run with a decimal point anyway and prove
    // nothing.
    if (!locale.built())
        GTEST_SKIP() << "localedef cannot build de_DE (package locales)";
    ASSERT_TRUE(locale.inForce());

    EXPECT_EQ(numberText(98.5), "98.5 ");
    char buffer[32];
    // The result is the length without the terminator: "1.50" gives 4.
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, "%.2f", 1.5), 4);
    EXPECT_STREQ(buffer, "1.50");
    {
        // The size 10.5 is fractional on purpose: it puts a decimal separator into the Tf operator
        // as well as into the text matrix.
        FormHandle h(oneFieldPdf("/FT /Tx /DA (/Helv 10.5 Tf 0 g)"));
        PdfFieldNode* node = h.firstField();
        setText(h, node, "x");
        const std::string content = contentOf(h, node);
        EXPECT_NE(content.find("/Helv 10.5 Tf"), std::string::npos) << content;
        // The baseline grows with the font size: 5.751 is expected at size 10 in the same box, and
        // 5.751 * 1.05 = 6.03855 at size 10.5.
        EXPECT_NE(content.find("1 0 0 1 1 6.03855 Tm"), std::string::npos) << content;
        // The value "x" holds no comma of its own, so a comma anywhere would come from a formatted
        // number.
        EXPECT_EQ(content.find(','), std::string::npos);
    }
}

namespace {

// A printf-style format with one real conversion, the value to put in, and the exact result.
struct RealFormat {
    const char* name;
    const char* format;
    double value;
    const char* text;
};

// The rows cover flags, width, precision and literal text around the conversion. Width counts the
// sign: -3.14159 with "%08.2f" becomes "-0003.14", eight characters in all. 2.5 with "%.0f" gives
// "2" because the tie goes to the even digit.
const RealFormat kRealFormats[] = {
    {"Precision", "%.16f", 1.0, "1.0000000000000000"},
    {"APercentSign", "%.2f%%", 1.5, "1.50%"},
    {"TextAround", "x=%f;", 2.25, "x=2.250000;"},
    {"Width", "%8.3f", -1.5, "  -1.500"},
    {"LeftAligned", "%-6.1f|", 2, "2.0   |"},
    {"ZeroPadded", "%08.2f", -3.14159, "-0003.14"},
    {"Sign", "%+.1f", 3, "+3.0"},
    {"NoDecimals", "%.0f", 2.5, "2"},
    {"Exponent", "%e", 1234.5, "1.234500e+03"},
    {"Shortest", "%g", 0.0001, "0.0001"},
};

class FieldAppearanceRealFormat : public FieldAppearance, public ::testing::WithParamInterface<RealFormat> {};

} // namespace

// Checks the returned length as well as the text, since callers can use the result to advance
// through a buffer.
TEST_P(FieldAppearanceRealFormat, FollowsItsFormat)
{
    const RealFormat& c = GetParam();
    char buffer[64];
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, c.format, c.value), static_cast<int32_t>(std::strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, FieldAppearanceRealFormat, ::testing::ValuesIn(kRealFormats),
                         kestrova::test::RowName());

// A refusal is reported as 0, the same number an empty result would have, so a caller cannot take
// 0 for written text.
TEST_F(FieldAppearance, FormatRealRefusesWhatItCannotWrite)
{
    char buffer[64];
    // Refused: no room, no real conversion, two conversions, nothing to write into.
    EXPECT_EQ(PdfFormatReal(buffer, 4, "%.2f", 10.0), 0);
    // After a refusal for lack of room the buffer holds an empty string and not a truncated
    // number.
    EXPECT_STREQ(buffer, "");
    // "10.00" is five characters and needs a sixth byte for the terminator, so size 5 is refused
    // and size 6 returns 5.
    EXPECT_EQ(PdfFormatReal(buffer, 5, "%.2f", 10.0), 0);
    EXPECT_EQ(PdfFormatReal(buffer, 6, "%.2f", 10.0), 5);
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, "%d", 1.0), 0);
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, "%s", 1.0), 0);
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, "%f %f", 1.0), 0);
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, "plain", 1.0), 0);
    // A single valid conversion, but the result would be at least 9999 characters long and the
    // buffer has 64 bytes.
    EXPECT_EQ(PdfFormatReal(buffer, sizeof buffer, "%9999f", 1.0), 0);
    EXPECT_EQ(PdfFormatReal(nullptr, 10, "%f", 1.0), 0);
    EXPECT_EQ(PdfFormatReal(buffer, 0, "%f", 1.0), 0);
}

TEST_F(FieldAppearance, OnlyTheFirstTextSectionIsReplaced)
{
    FormPdf form;
    const int helv = form.helvetica();
    form.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";
    // Three parts tell the cases apart: a stroked rectangle outside any text section, the section
    // to be replaced, and a second section that must survive.
    const int ap = form.addAppearance(100, 20,
                                      "0 0 1 RG 0.5 0.5 99 19 re S /Tx BMC BT /Helv 12 Tf 2 5 Td (Old) Tj ET EMC "
                                      "/Tx BMC BT /Helv 8 Tf 2 2 Td (Second) Tj ET EMC",
                                      "<< /Font << /Helv " + RawPdf::ref(helv) + " >> >>");
    // The same stream serves as /N and /D, so the later check on /D shows that the edit touches
    // only the normal appearance. The widget rectangle 10 10 110 30 gives the 100 by 20 box of the
    // stream.
    form.addField("/FT /Tx /T (f) /DA (/Helv 12 Tf 0 g) /AP << /N " + RawPdf::ref(ap) + " /D " + RawPdf::ref(ap) +
                  " >> " + form.widget(10, 10, 110, 30));
    FormHandle h(form.bytes());
    PdfFieldNode* node = h.firstField();
    setText(h, node, "New");

    const std::string content = contentOf(h, node);
    EXPECT_NE(content.find("0 0 1 RG"), std::string::npos);
    EXPECT_NE(content.find("0.5 0.5 99 19 re"), std::string::npos);
    EXPECT_EQ(content.find("(Old)"), std::string::npos);
    EXPECT_NE(content.find("(New) Tj"), std::string::npos);
    EXPECT_NE(content.find("(Second) Tj"), std::string::npos);
    // The order matters as well as the presence: the new text takes the place of the first section
    // and is not appended after the second.
    EXPECT_LT(content.find("(New)"), content.find("(Second)"));
    // Still two sections, so the old one was exchanged and no third was added.
    EXPECT_EQ(countOf(content, "/Tx BMC"), 2);
    EXPECT_EQ(countOf(content, "EMC"), 2);
    // The text section: save, clip to the inset box, save, the text, restore, restore.
    EXPECT_NE(content.find("/Tx BMC\nq\n1 1 98 18 re\nW\nn\nq\nBT\n/Helv 12 Tf"), std::string::npos) << content;

    Obj normal = normalOf(h, node);
    // The font must be the very object the form already had, not a copy of it.
    EXPECT_TRUE(normal.get("Resources").get("Font").get("Helv").sameObject(h.doc().reference(helv)));
    EXPECT_EQ(normal.get("Subtype").asName(), "Form");
    EXPECT_EQ(normal.get("Type").asName(), "XObject");
    EXPECT_EQ(normal.get("FormType").asInt(), 1);
    EXPECT_EQ(normal.get("BBox").at(2).asReal(), 100.0);
    EXPECT_EQ(normal.get("BBox").at(3).asReal(), 20.0);
    EXPECT_EQ(normal.get("Matrix").at(0).asReal(), 1.0);
    // Other appearances stay; the temporary resources never reach the widget.
    EXPECT_EQ(widgetOf(h, node).get("AP").get("D").num(), ap);
    EXPECT_FALSE(widgetOf(h, node).has("KSTVTempResDict"));
}

TEST_F(FieldAppearance, AFieldWithoutAppearanceGetsOneTextSection)
{
    FormHandle h(oneFieldPdf("/FT /Tx /V (Hello)"));
    PdfFieldNode* node = h.firstField();
    // Built at open: the field has a value and a resolvable font.
    const std::string content = contentOf(h, node);
    // A reverse search limited to position 0 is a "starts with" test: nothing is drawn before the
    // text section when the widget has no frame.
    EXPECT_EQ(content.rfind("/Tx BMC", 0), 0u) << content;
    EXPECT_EQ(countOf(content, "BMC"), 1);
    EXPECT_NE(content.find("(Hello) Tj"), std::string::npos);
    // The form's default appearance asks for size 0: half the box height.
    EXPECT_NE(content.find("/Helv 10 Tf"), std::string::npos) << content;
    // The box is 20 high, so the automatic size is 10 and the baseline equals the one expected for
    // an explicit size 10.
    EXPECT_NE(content.find("1 0 0 1 1 5.751 Tm"), std::string::npos) << content;
    // The flag is 1 even though a stream has been built by now, so it does not tell whether the
    // widget currently has an /AP.
    EXPECT_EQ(static_cast<PdfTextFieldInfo*>(node->typeInfo)->noAppearance, 1);
}

// With neither /V nor /DV there is nothing to draw, and opening the form leaves the widget without
// an /AP.
TEST_F(FieldAppearance, AFieldWithoutValueIsNotGivenAnAppearanceAtOpen)
{
    FormHandle h(oneFieldPdf("/FT /Tx"));
    EXPECT_FALSE(widgetOf(h, h.firstField()).has("AP"));
}

// Emptying the field removes the whole /AP, including the /D entry the file came with. An empty
// string and a null value act alike, and a later value builds the stream again. This holds for a
// widget without a frame; one with /MK colours keeps its stream, as tested further down.
TEST_F(FieldAppearance, ClearingTheValueRemovesTheAppearance)
{
    FormHandle h(oneFieldPdf("/FT /Tx /V (Hello) /AP << /D 99 0 R >>"));
    PdfFieldNode* node = h.firstField();
    setText(h, node, "Hello again");
    ASSERT_TRUE(widgetOf(h, node).get("AP").get("N").isStream());
    setText(h, node, "");
    EXPECT_FALSE(widgetOf(h, node).has("AP"));
    setText(h, node, "Back");
    EXPECT_TRUE(normalOf(h, node).isStream());
    ASSERT_EQ(PdfSetTextField(h.get(), node, nullptr, 0), PDF_FIELD_SET);
    EXPECT_FALSE(widgetOf(h, node).has("AP"));
}

TEST_F(FieldAppearance, ADefaultValueIsDrawnWhenAskedFor)
{
    FormHandle h(oneFieldPdf("/FT /Tx /DV (Default)"));
    PdfFieldNode* node = h.firstField();
    // Built at open with the default value.
    EXPECT_NE(contentOf(h, node).find("(Default) Tj"), std::string::npos);
    // The last argument decides whether /DV may stand in for a missing value. With 0 the field
    // counts as empty and the appearance built at open is removed; with 1 the default text is
    // drawn again.
    PdfBuildTextFieldAppearance(*h.get(), h.doc(), node, 0);
    EXPECT_FALSE(widgetOf(h, node).has("AP"));
    PdfBuildTextFieldAppearance(*h.get(), h.doc(), node, 1);
    EXPECT_NE(contentOf(h, node).find("(Default) Tj"), std::string::npos);
}

namespace {

struct MultiLineValue {
    const char* name;
    const char* value;
    std::vector<std::string> lines; // the text matrices of the drawn lines, in order
    // Runs parallel to lines: entry i is the string shown under matrix i, so both vectors need the
    // same length.
    std::vector<std::string> texts;
};

// Size 10 in a box 50 high: n lines are centred, line i at y0 - 10 i.
const MultiLineValue kMultiLineValues[] = {
    {"TwoCarriageReturns", "a\r\rb", {"1 0 0 1 1 30 Tm", "1 0 0 1 1 10 Tm"}, {"(a)", "(b)"}},
    {"LineFeed", "a\nb", {"1 0 0 1 1 25 Tm", "1 0 0 1 1 15 Tm"}, {"(a)", "(b)"}},
    {"CarriageReturnLineFeed", "a\r\nb", {"1 0 0 1 1 25 Tm", "1 0 0 1 1 15 Tm"}, {"(a)", "(b)"}},
    {"ATrailingCarriageReturn", "a\r", {"1 0 0 1 1 20 Tm"}, {"(a)"}},
    {"OneLine", "one line", {"1 0 0 1 1 20 Tm"}, {"(one line)"}},
};

class FieldAppearanceMultiLine : public FieldAppearance, public ::testing::WithParamInterface<MultiLineValue> {};

} // namespace

// One line sits at 20, two at 25 and 15, three at 30, 20 and 10. "a\r\rb" therefore counts as
// three lines: the empty middle one takes up its 10 units but gets no Tj. A carriage return and
// line feed together make one break, and a trailing carriage return adds no line, or "a" would
// move up to 25.
TEST_P(FieldAppearanceMultiLine, ValuesBreakAtEveryLineEnd)
{
    const MultiLineValue& c = GetParam();
    // The value 4096 in /Ff is the multiline flag.
    FormHandle h(oneFieldPdf("/FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g)", 200, 50));
    PdfFieldNode* node = h.firstField();
    setText(h, node, c.value);
    const std::string content = contentOf(h, node);
    EXPECT_EQ(countOf(content, " Tj"), static_cast<int>(c.texts.size())) << content;
    size_t at = 0;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        // Each search starts at the previous match, so the lines must appear in table order. A
        // miss leaves the position at npos, and the rows after it then fail too.
        at = content.find(c.lines[i] + "\n" + c.texts[i] + " Tj", at);
        EXPECT_NE(at, std::string::npos) << c.lines[i] << "\n" << content;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, FieldAppearanceMultiLine, ::testing::ValuesIn(kMultiLineValues),
                         kestrova::test::RowName());

// The comb flag with /MaxLen 5 divides the width of 100 into five cells. The sixth digit is
// accepted by the setter but not drawn.
TEST_F(FieldAppearance, CombFieldsDrawOneCharacterPerCell)
{
    FormHandle h(oneFieldPdf("/FT /Tx /Ff 16777216 /MaxLen 5 /DA (/Helv 10 Tf 0 g)"));
    PdfFieldNode* node = h.firstField();
    setText(h, node, "123456");
    const std::string content = contentOf(h, node);
    EXPECT_EQ(countOf(content, " Tj"), 5) << content;
    EXPECT_EQ(content.find("(6)"), std::string::npos);
    // Cells of 20: a digit of Helvetica is 5.56 wide at size 10.
    for (const char* placed : {"1 0 0 1 7.22 5.751 Tm\n(1) Tj", "1 0 0 1 87.22 5.751 Tm\n(5) Tj"})
        EXPECT_NE(content.find(placed), std::string::npos) << placed << "\n" << content;
}

namespace {

// A /Q value and the text matrix it must lead to.
struct Quadding {
    const char* name;
    int q;
    const char* matrix;
};

// "ab" in Helvetica at size 10 is 11.12 wide.
const Quadding kQuaddings[] = {{"Left", 0, "1 0 0 1 1 5.751 Tm"},
                               {"Centred", 1, "1 0 0 1 44.44 5.751 Tm"},
                               {"Right", 2, "1 0 0 1 87.88 5.751 Tm"}};

class FieldAppearanceQuadding : public FieldAppearance, public ::testing::WithParamInterface<Quadding> {};

} // namespace

// In the box of 100, left starts at the inset of 1, centred at (100 - 11.12) / 2 = 44.44, and
// right at 100 - 11.12 - 1 = 87.88. The baseline is the same for all three.
TEST_P(FieldAppearanceQuadding, PlacesTheLine)
{
    const Quadding& c = GetParam();
    FormHandle h(oneFieldPdf("/FT /Tx /Q " + std::to_string(c.q) + " /DA (/Helv 10 Tf 0 g)"));
    PdfFieldNode* node = h.firstField();
    setText(h, node, "ab");
    EXPECT_NE(contentOf(h, node).find(c.matrix), std::string::npos) << contentOf(h, node);
}

INSTANTIATE_TEST_SUITE_P(Q, FieldAppearanceQuadding, ::testing::ValuesIn(kQuaddings), kestrova::test::RowName());

TEST_F(FieldAppearance, PasswordsAreDrawnAsAsterisks)
{
    FormHandle h(oneFieldPdf("/FT /Tx /Ff 8192 /DA (/Helv 10 Tf 0 g)"));
    PdfFieldNode* node = h.firstField();
    // Seven bytes but six characters, as the accented letter takes two bytes in UTF-8. Six
    // asterisks show that characters are counted and not bytes.
    setText(h, node, "s3cr\xC3\xA9t");
    const std::string content = contentOf(h, node);
    EXPECT_NE(content.find("(******) Tj"), std::string::npos) << content;
    EXPECT_EQ(content.find("s3cr"), std::string::npos);
}

TEST_F(FieldAppearance, AFontThatCannotBeFoundFallsBackToHelvetica)
{
    // "Nope" is in no resources: the value still gets an appearance.
    FormHandle h(oneFieldPdf("/FT /Tx /DA (/Nope 10 Tf 0 0 1 rg) /V (Kept)"));
    PdfFieldNode* node = h.firstField();
    auto* info = static_cast<PdfTextFieldInfo*>(node->typeInfo);
    // Object number 0 shows that the named font was not resolved, so the rest of the test really
    // exercises the fallback.
    EXPECT_EQ(info->daFont->fontObjNum, 0);
    setText(h, node, "Visible");
    Obj normal = normalOf(h, node);
    ASSERT_TRUE(normal.isStream());
    const std::string content = streamText(normal);
    EXPECT_NE(content.find("(Visible) Tj"), std::string::npos) << content;
    EXPECT_NE(content.find("0 0 1 rg"), std::string::npos);
    Obj fonts = normal.get("Resources").get("Font");
    // With a single entry the font can be read by position, and the test does not depend on the
    // resource name the fallback picks.
    ASSERT_EQ(fonts.dictSize(), 1);
    EXPECT_EQ(fonts.valueAt(0).get("BaseFont").asName(), "Helvetica");
    // The fallback replaces only the font: the blue from the field's own /DA still colours the
    // text.
    EXPECT_GT(drawAppearance(h.doc(), normal).near(0, 0, 255), 20);
}

// Compares a wide and a narrow value in pixels, so text that is present in the stream but not
// painted would fail.
TEST_F(FieldAppearance, TheValueIsVisibleInTheDrawnAppearance)
{
    FormHandle h(oneFieldPdf("/FT /Tx /DA (/Helv 14 Tf 1 0 0 rg)", 200, 30));
    PdfFieldNode* node = h.firstField();
    setText(h, node, "WWWW");
    const auto wide = drawAppearance(h.doc(), normalOf(h, node));
    setText(h, node, "i");
    const auto narrow = drawAppearance(h.doc(), normalOf(h, node));
    EXPECT_GT(wide.near(255, 0, 0), 4 * narrow.near(255, 0, 0));
    EXPECT_GT(narrow.near(255, 0, 0), 5);
    // Left aligned: the ink starts near the left edge and stays in the box's left part.
    EXPECT_GT(wide.inked(0, 0, 40, wide.height), 0);
    // Four W of 0.944 em at size 14 are about 53 units wide, so the ink ends near 54 of 200 and
    // leaves the right half empty.
    EXPECT_EQ(wide.inked(wide.width / 2, 0, wide.width, wide.height), 0);
}

TEST_F(FieldAppearance, ImagesOfTheAppearanceGetADirectColourSpace)
{
    FormPdf form;
    const int helv = form.helvetica();
    const int cs = form.add("/DeviceRGB");
    // The length 3 is passed explicitly because the pixel data holds zero bytes, at which a plain
    // C string would end.
    const int image = form.addStream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                     "/ColorSpace " +
                                         RawPdf::ref(cs) + " >>",
                                     std::string("\xff\x00\x00", 3));
    const int ap = form.addAppearance(100, 20, "q 20 0 0 20 0 0 cm /Im Do Q /Tx BMC EMC",
                                      "<< /Font << /Helv " + RawPdf::ref(helv) + " >> /XObject << /Im " +
                                          RawPdf::ref(image) + " >> >>");
    form.addField("/FT /Tx /T (f) /DA (/Helv 10 Tf 0 g) /AP << /N " + RawPdf::ref(ap) + " >> " +
                  form.widget(10, 10, 110, 30));
    FormHandle h(form.bytes());
    PdfFieldNode* node = h.firstField();
    setText(h, node, "x");
    // The image object itself is changed, not a copy: its /ColorSpace went in as a reference and
    // is the name itself after the edit.
    EXPECT_TRUE(h.doc().fetch(image).get("ColorSpace").isName("DeviceRGB"));
    EXPECT_FALSE(h.doc().fetch(image).get("ColorSpace").isIndirect());
    EXPECT_NE(contentOf(h, node).find(" Do"), std::string::npos);
}

// Three states of a list box: scrolled past its end, showing only a default, and with a selection.
TEST_F(FieldAppearance, ListBoxRows)
{
    // Five options, 10 high each at size 10 (line height 11.8 with the font's metrics).
    const std::string opts = "/Opt [(a) (b) (c) (d) (e)]";
    {
        // A top index beyond the last option starts at the last option and is stored back.
        FormHandle h(oneFieldPdf("/FT /Ch " + opts + " /TI 9 /DA (/Helv 10 Tf 0 g)", 100, 60));
        PdfFieldNode* node = h.firstField();
        auto* info = static_cast<PdfChoiceFieldInfo*>(node->typeInfo);
        // Five options have the indices 0 to 4, so 9 is cut down to 4 and only the row "e" is left
        // to draw.
        EXPECT_EQ(info->topIndex, 4);
        const std::string content = contentOf(h, node);
        EXPECT_EQ(countOf(content, " Tj"), 1) << content;
        EXPECT_NE(content.find("(e) Tj"), std::string::npos);
    }
    {
        // No selection and a default value equal to an option: that row is red.
        FormHandle h(oneFieldPdf("/FT /Ch " + opts + " /DV (b) /DA (/Helv 10 Tf 0 g)", 100, 60));
        PdfFieldNode* node = h.firstField();
        const std::string content = contentOf(h, node);
        // The field's own colour is black, so red can come only from the row that marks the
        // default value.
        EXPECT_NE(content.find("1 0 0 rg"), std::string::npos) << content;
        EXPECT_GT(drawAppearance(h.doc(), normalOf(h, node)).near(255, 0, 0), 100);
        // Once an option is selected, no red row.
        const int32_t selection[] = {0, 0, 0, 1, 0};
        ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, selection, nullptr, 0), PDF_FIELD_SET);
        const std::string selected = contentOf(h, node);
        EXPECT_EQ(selected.find("1 0 0 rg"), std::string::npos) << selected;
        EXPECT_NE(selected.find("0.192154 0.41568 0.772552 rg"), std::string::npos);
        // The selected row's text is white.
        EXPECT_NE(selected.find("1 1 1 rg\n(d) Tj"), std::string::npos) << selected;
        const auto pixels = drawAppearance(h.doc(), normalOf(h, node));
        // The fill colour scaled to bytes: 0.192154, 0.41568 and 0.772552 times 255 round to 49,
        // 106 and 197.
        EXPECT_GT(pixels.near(49, 106, 197), 100);
        EXPECT_EQ(pixels.near(255, 0, 0), 0);
    }
}

TEST_F(FieldAppearance, ComboBoxText)
{
    FormHandle h(oneFieldPdf("/FT /Ch /Ff 131072 /Opt [(Red) (Green)] /V (Green) /DA (/Helv 10 Tf 0 g)"));
    PdfFieldNode* node = h.firstField();
    const std::string content = contentOf(h, node);
    // A combo box clips to the box inset by 2 on each side, 96 by 16, where a text field insets by
    // 1.
    EXPECT_NE(content.find("2 2 96 16 re\nW\nn"), std::string::npos) << content;
    EXPECT_NE(content.find("(Green) Tj"), std::string::npos);
    EXPECT_GT(drawAppearance(h.doc(), normalOf(h, node)).inked(), 20);
}

TEST_F(FieldAppearance, ChoiceFieldsWithoutOptions)
{
    {
        // A combo box that is not editable and has no options has nothing to show, so the /AP from
        // the file is removed.
        FormHandle h(oneFieldPdf("/FT /Ch /Ff 131072 /AP << /N << >> >>"));
        EXPECT_FALSE(widgetOf(h, h.firstField()).has("AP"));
    }
    {
        // An editable combo box shows the typed text without options.
        FormHandle h(oneFieldPdf("/FT /Ch /Ff 393216 /V (Typed) /AP << /D 99 0 R >>"));
        PdfFieldNode* node = h.firstField();
        EXPECT_NE(contentOf(h, node).find("(Typed) Tj"), std::string::npos);
        // Without options the /AP is made anew and /D is lost, unlike the field with options in
        // the next test, which keeps it.
        EXPECT_FALSE(widgetOf(h, node).get("AP").has("D"));
    }
}

TEST_F(FieldAppearance, AChoiceFieldKeepsItsOtherAppearances)
{
    FormHandle h(oneFieldPdf("/FT /Ch /Ff 131072 /Opt [(x)] /V (x) /AP << /N << >> /D 99 0 R >>"));
    PdfFieldNode* node = h.firstField();
    Obj ap = widgetOf(h, node).get("AP");
    EXPECT_TRUE(ap.get("N").isStream());
    EXPECT_TRUE(ap.has("D"));
}

// Null nodes, a node of the wrong type and object numbers that lead to no widget must all be
// ignored, and the real field must keep its stream.
TEST_F(FieldAppearance, BuildersIgnoreNodesTheyCannotDraw)
{
    FormHandle h(oneFieldPdf("/FT /Tx /V (x)"));
    PdfFieldNode* node = h.firstField();
    PdfBuildTextFieldAppearance(*h.get(), h.doc(), nullptr, 0);
    PdfBuildChoiceFieldAppearance(h.doc(), node); // a text field
    PdfBuildChoiceFieldAppearance(h.doc(), nullptr);
    // A shallow copy: it shares what the original points to, and only its own object number is
    // changed, so the open form's node stays intact.
    PdfFieldNode copy = *node;
    copy.objNum = 0;
    PdfBuildTextFieldAppearance(*h.get(), h.doc(), &copy, 0);
    copy.objNum = 9999;
    PdfBuildTextFieldAppearance(*h.get(), h.doc(), &copy, 0);
    EXPECT_TRUE(normalOf(h, node).isStream());
}

TEST_F(FieldAppearance, CharactersTheFontCannotShowAreDrawnAsQuestionMarks)
{
    FormHandle h(oneFieldPdf("/FT /Tx /DA (/Helv 10 Tf 0 g)"));
    PdfFieldNode* node = h.firstField();
    setText(h, node, "Grüße Жук");
    // Helvetica with WinAnsiEncoding has ü and ß but no Cyrillic.
    EXPECT_NE(contentOf(h, node).find("(Gr\\374\\337e ?\?\?) Tj"), std::string::npos) << contentOf(h, node);
}

// A widget's frame (/MK background and border) is drawn into the appearance
// a text field starts from, and stays, once, through every later edit, also
// while the field is empty.
TEST_F(FieldAppearance, TheWidgetFrameStaysThroughEveryEdit)
{
    // The third number of /Border is the width, 2.
    FormHandle h(oneFieldPdf("/FT /Tx /DA (/Helv 10 Tf 0 g) /Border [0 0 2] /MK << /BC [1 0 0] /BG [0.9 0.95 1] >>"));
    PdfFieldNode* node = h.firstField();
    // Empty at open: no appearance is made for it yet.
    EXPECT_FALSE(widgetOf(h, node).has("AP"));
    // The empty value stands between two texts to show that the frame survives emptying and is not
    // doubled by the next edit. The cast gives the null entry the same type as the strings, which
    // the braced list needs.
    for (const char* value : {"First", "Second", "", "Third", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(value ? value : "(null)");
        ASSERT_EQ(PdfSetTextField(h.get(), node, value, 0), PDF_FIELD_SET);
        ASSERT_TRUE(normalOf(h, node).isStream());
        const std::string content = contentOf(h, node);
        // The background over the box, then the border of width 2 inside it, then the text section.
        EXPECT_EQ(countOf(content, "0.9 0.95 1 rg"), 1) << content;
        EXPECT_EQ(countOf(content, "0 0 100 20 re\nf"), 1) << content;
        EXPECT_EQ(countOf(content, "1 0 0 RG"), 1) << content;
        // A stroke is centred on its path, so a border of width 2 follows a rectangle inset by 1
        // and covers the outer two units of the box.
        EXPECT_EQ(countOf(content, "1 1 98 18 re\nS"), 1) << content;
        EXPECT_NE(content.find("2 w"), std::string::npos) << content;
        EXPECT_LT(content.find("1 0 0 RG"), content.find("/Tx BMC")) << content;
        EXPECT_EQ(countOf(content, "/Tx BMC"), 1) << content;
        const bool hasText = value && *value;
        EXPECT_EQ(content.find(" Tj") != std::string::npos, hasText) << content;
        if (hasText) {
            EXPECT_NE(content.find("(" + std::string(value) + ") Tj"), std::string::npos) << content;
        }
        const auto pixels = drawAppearance(h.doc(), normalOf(h, node));
        EXPECT_GT(pixels.near(255, 0, 0), 2 * (pixels.width + pixels.height)) << "border";
        // 0.9 and 0.95 times 255 round to 230 and 242. The background has to fill more than half
        // of the picture.
        EXPECT_GT(pixels.near(230, 242, 255), pixels.width * pixels.height / 2) << "background";
    }
}

// Where the frame comes from: a value at open draws it at once, a field
// whose appearance has content of its own keeps that content instead, and
// a choice field, drawn anew each time, draws it first.
TEST_F(FieldAppearance, TheWidgetFrameIsDrawnOnlyWhereAnAppearanceIsMadeAnew)
{
    // Blue and yellow occur nowhere else in these forms, so finding them in a stream means the
    // frame was drawn.
    const std::string frame = " /MK << /BC [0 0 1] /BG [1 1 0] >>";
    {
        FormHandle h(oneFieldPdf("/FT /Tx /V (Hello)" + frame));
        const std::string content = contentOf(h, h.firstField());
        EXPECT_NE(content.find("0 0 1 RG"), std::string::npos) << content;
        EXPECT_NE(content.find("1 1 0 rg"), std::string::npos) << content;
        EXPECT_NE(content.find("(Hello) Tj"), std::string::npos) << content;
    }
    {
        FormPdf form;
        const int helv = form.helvetica();
        form.acroFormEntries = "/DA (/Helv 0 Tf 0 g)";
        // The stream has a green border of its own outside the text section, which counts as
        // content to keep.
        const int ap = form.addAppearance(100, 20, "0 1 0 RG 0.5 0.5 99 19 re S /Tx BMC EMC",
                                          "<< /Font << /Helv " + RawPdf::ref(helv) + " >> >>");
        form.addField("/FT /Tx /T (f) /DA (/Helv 12 Tf 0 g) /AP << /N " + RawPdf::ref(ap) + " >>" + frame + " " +
                      form.widget(10, 10, 110, 30));
        FormHandle h(form.bytes());
        PdfFieldNode* node = h.firstField();
        // Emptying the field is tried too: the file's own drawing stays, and the /MK frame is not
        // added in its place.
        for (const char* value : {"New", ""}) {
            setText(h, node, value);
            const std::string content = contentOf(h, node);
            EXPECT_NE(content.find("0 1 0 RG"), std::string::npos) << content;
            EXPECT_EQ(content.find("0 0 1 RG"), std::string::npos) << content;
            EXPECT_EQ(content.find("1 1 0 rg"), std::string::npos) << content;
        }
    }
    {
        FormHandle h(oneFieldPdf("/FT /Ch /Ff 131072 /Opt [(Red) (Green)] /V (Green) /DA (/Helv 10 Tf 0 g)" + frame));
        PdfFieldNode* node = h.firstField();
        const std::string content = contentOf(h, node);
        EXPECT_LT(content.find("0 0 1 RG"), content.find("2 2 96 16 re\nW\nn")) << content;
        EXPECT_NE(content.find("(Green) Tj"), std::string::npos) << content;
        const auto pixels = drawAppearance(h.doc(), normalOf(h, node));
        EXPECT_GT(pixels.near(0, 0, 255), 2 * (pixels.width + pixels.height)) << "border";
        EXPECT_GT(pixels.near(255, 255, 0), pixels.width * pixels.height / 2) << "background";
        const int32_t selection[] = {1, 0};
        ASSERT_EQ(PdfSetChoiceField(h.get(), node, 0, selection, nullptr, 0), PDF_FIELD_SET);
        // The second build starts from an empty stream, so the frame is there once and not twice.
        EXPECT_EQ(countOf(contentOf(h, node), "0 0 1 RG"), 1);
    }
}
