/*
 * Checks the content streams and resources that ContentWriter produces from elements read from a
 * page or made by ElementBuilder. Most cases write elements and then judge the result from
 * outside, by reading the page again or by comparing rendered pixels; a few look at the written
 * text itself. A writer is started with begin for free-standing content or with beginOnPage for a
 * page, and the result is taken with content, endAsForm or endOnPage. The number, name and string
 * formatting underneath is tested on its own.
 */
#include "content_compare.h"
#include "content_fixtures.h"

#include "support/environment.h"
#include "support/toolkit_test.h"
#include "toolkit/content_reader.h"
#include "toolkit/content_syntax.h"
#include "toolkit/content_writer.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/element_builder.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tk = qv::toolkit;
using tk::ElementType;

namespace {

class ContentWriterTest : public kestrova::test::ToolkitTest {
protected:
    void open(const std::vector<std::string>& contents)
    {
        std::vector<kestrova::test::FixturePage> pages;
        for (const auto& c : contents) {
            kestrova::test::FixturePage p;
            p.content = c;
            pages.push_back(p);
        }
        doc = tk::Document::openMemory(kestrova::test::buildFixture(pages));
    }
    // Needs an opened document. The fixture pages share their resources, so page 1 serves for any
    // font name.
    tk::Obj fontResource(const char* name) { return doc.pageObject(1).get("Resources").get("Font").get(name); }
    tk::Document doc;
};

namespace {

struct ContentNumber {
    const char* name;
    double value;
    const char* text;
};

// A float widened to double is not the decimal it was written as: 0.1f is 0.10000000149 to twelve
// digits, yet has to print as 0.1. PDF has no notation for an exponent, NaN or infinity, hence the
// plain digits of the tiny value and the 0 for the last two rows.
const ContentNumber kContentNumbers[] = {
    {"Zero", 0, "0"},
    {"NegativeZero", -0.0, "0"},
    {"One", 1, "1"},
    {"NegativeWithADecimal", -12.5, "-12.5"},
    {"AFloatTenth", static_cast<double>(0.1f), "0.1"}, // floats read from content come back as written
    {"AFloatWithTwoDecimals", static_cast<double>(622.92f), "622.92"},
    {"ATinyFloat", static_cast<double>(1e-7f), "0.0000001"},
    {"ADoubleTenth", 0.1, "0.1"}, // doubles keep twelve significant digits
    {"AThird", 1.0 / 3.0, "0.333333333333"},
    {"TwelveSignificantDigits", 123456.789012345, "123456.789012"},
    {"BeyondAPdfInteger", 3e9, "3000000000.0"}, // beyond a PDF integer: stays a real
    {"NotANumber", std::numeric_limits<double>::quiet_NaN(), "0"},
    {"Infinity", std::numeric_limits<double>::infinity(), "0"},
};

class ContentSyntaxNumber : public ::testing::TestWithParam<ContentNumber> {};

} // namespace

TEST_P(ContentSyntaxNumber, IsShortAndExact)
{
    const ContentNumber& c = GetParam();
    EXPECT_EQ(tk::content::number(c.value), c.text) << c.value;
}

INSTANTIATE_TEST_SUITE_P(Values, ContentSyntaxNumber, ::testing::ValuesIn(kContentNumbers), kestrova::test::RowName());

TEST(ContentSyntax, HugeNumbersNamesAndStrings)
{
    // Far beyond what a PDF real holds: the largest one, in plain digits.
    std::string huge = tk::content::number(-1e300);
    // Values out of range are pulled in to the limit with their sign kept.
    EXPECT_EQ(huge, "-" + tk::content::number(static_cast<double>(3.0e38f)));
    EXPECT_EQ(huge.find('e'), std::string::npos);
    // The decimal point keeps a large whole number from being taken for an integer that does not
    // fit.
    EXPECT_EQ(huge.substr(huge.size() - 2), ".0");

    std::string s;
    tk::content::appendName(s, "A b/c#(d)");
    // Delimiters, the space and # itself become # and two hex digits, since each of them would
    // otherwise end the name or be read as an escape.
    EXPECT_EQ(s, "/A#20b#2Fc#23#28d#29");
    s.clear();
    // Eight bytes, counting the newline and the control byte. Brackets and the backslash get a
    // backslash; the other two become octal with three digits, so that a digit following them
    // could not be read as part of the code.
    tk::content::appendString(s, std::string("a(b)\\c\n\x01", 8));
    EXPECT_EQ(s, "(a\\(b\\)\\\\c\\012\\001)");
}

TEST_F(ContentWriterTest, CommaLocaleDoesNotChangeTheBytesWritten)
{
    // Fractions in as many operators as possible, since each operand is a place where a locale's
    // comma could slip in and split one number into something PDF cannot read.
    open({"/GS1 gs 0.25 0.5 0.75 rg 1.5 w [2.5 1.25] 0.5 d 0.5 0 0 0.5 10.25 20.75 cm 0 0 10.5 10.5 re B "
          "BT /F1 12.5 Tf 1.5 Tc 0.25 Tw 87.5 Tz 13.5 TL 1.5 Ts 10.5 20.5 Td [(ab) -12.5 (c)] TJ ET"});
    auto elements = kestrova::test::readPageElements(doc, 1);
    // Run twice on the same elements, so that the locale is the one thing that differs between the
    // two results.
    auto write = [&] {
        tk::ContentWriter writer(doc);
        writer.begin();
        for (const auto& e : elements)
            writer.writeElement(e);
        // Adds a value that did not come from content and needs all twelve digits.
        tk::ElementBuilder builder;
        builder.state().lineWidth = 1.0 / 3.0;
        writer.writeElement(builder.rectangle(0.125, 1.5, 2.25, 3.75, false, true));
        return writer.content();
    };
    std::string plain = write();
    // Makes sure the reference text really holds fractions; otherwise two equally wrong results
    // would compare equal.
    ASSERT_NE(plain.find("0.25 0.5 0.75 rg"), std::string::npos) << plain;
    ASSERT_NE(plain.find("0.333333333333 w"), std::string::npos) << plain;

    kestrova::test::DecimalCommaLocale locale;
    if (!locale.inForce())
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    std::string underComma = write();
    EXPECT_EQ(underComma, plain);
    EXPECT_EQ(tk::content::number(2.5), "2.5");
}

TEST_F(ContentWriterTest, CompositeFontRunsKeepTwoByteCodes)
{
    open({""});
    const auto& fonts = kestrova::test::fixtureFonts();
    tk::Font serif = tk::ElementBuilder::fontFromObject(doc, fontResource("F3"));
    std::vector<uint32_t> codes;
    for (char32_t ch : std::u32string(U"Kä€"))
        codes.push_back(static_cast<uint32_t>(fonts.serifGids.at(ch)));
    ASSERT_GT(codes[2], 255u); // a code that one byte cannot hold

    tk::ElementBuilder builder;
    tk::Element run = builder.textRun(serif, 20, codes);
    run.text().textMatrix = tk::Matrix::translation(10, 100);
    // The matrix was set directly on the element, so its derived positions have to be brought up
    // to date before charOrigin is used.
    tk::ElementBuilder::updateTextMetrics(run);
    // Three codes of two bytes each.
    ASSERT_EQ(run.text().bytes.size(), 6u);
    ASSERT_EQ(run.text().chars.size(), 3u);
    tk::Element fromUnicode = builder.textRunUnicode(serif, 20, u"Kä€");
    EXPECT_EQ(fromUnicode.text().bytes, run.text().bytes);

    tk::ContentWriter writer(doc);
    writer.beginOnPage(doc.pageObject(1), tk::ContentWriter::Placement::Replace);
    // Text may be shown only between BT and ET, and the run does not write them itself.
    writer.writeElement(builder.textBegin());
    writer.writeElement(run);
    writer.writeElement(builder.textEnd());
    writer.endOnPage();

    auto elements = kestrova::test::readPageElements(doc, 1);
    // The run's position gives no element of its own, so just the begin, the text and the end come
    // back.
    ASSERT_EQ(elements.size(), 3u);
    const tk::Element& text = elements[1];
    ASSERT_EQ(text.text().chars.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(text.text().chars[i].code, codes[i]);
        EXPECT_EQ(text.text().chars[i].byteCount, 2);
        EXPECT_NEAR(text.charOrigin(i).x, run.charOrigin(i).x, 1e-4);
    }
    EXPECT_EQ(text.unicodeText(), u"Kä€");
}

TEST_F(ContentWriterTest, BuiltElementsCarryTheirState)
{
    open({""});
    tk::Font helvetica = tk::ElementBuilder::standardFont(doc, "Helvetica");
    tk::ElementBuilder builder;
    // A reference to the builder's own state: what is set here goes into the elements built
    // afterwards.
    tk::GState& g = builder.state();
    g.fill.space = tk::ColorSpaceResource::deviceRGB();
    g.fill.n = 3;
    g.fill.values = {0, 0.5, 1};
    g.fillOpacity = 0.5;
    g.blendMode = "Multiply";
    g.text.charSpacing = 2;

    tk::ContentWriter writer(doc);
    writer.beginOnPage(doc.pageObject(1), tk::ContentWriter::Placement::Replace);
    // The offset belongs to the group, so both the rectangle and the text inside it move by 50 and
    // 60.
    writer.writeElement(builder.groupBegin(tk::Matrix::translation(50, 60)));
    writer.writeElement(builder.rectangle(0, 0, 20, 10, true, false));
    writer.writeElement(builder.textBegin());
    tk::Element run = builder.textRunUnicode(helvetica, 14, u"Hi");
    run.text().textMatrix = tk::Matrix::translation(5, 5);
    tk::ElementBuilder::updateTextMetrics(run);
    writer.writeElement(run);
    writer.writeElement(builder.textEnd());
    writer.writeElement(builder.groupEnd());
    writer.endOnPage();

    auto elements = kestrova::test::readPageElements(doc, 1);
    ASSERT_EQ(elements.size(), 6u);
    const tk::Element& rect = elements[1];
    ASSERT_EQ(rect.type(), ElementType::Path);
    EXPECT_EQ(rect.ctm(), tk::Matrix::translation(50, 60));
    EXPECT_EQ(rect.gstate().fill.rgb(), (std::array<double, 3>{0, 0.5, 1}));
    EXPECT_DOUBLE_EQ(rect.gstate().fillOpacity, 0.5);
    EXPECT_EQ(rect.gstate().blendMode, "Multiply");
    const tk::Element& text = elements[3];
    ASSERT_EQ(text.type(), ElementType::Text);
    EXPECT_EQ(text.unicodeText(), u"Hi");
    EXPECT_EQ(text.gstate().text.charSpacing, 2);
    EXPECT_EQ(text.gstate().text.fontSize, 14);
    // The group's 50 and the run's 5 give 55; the H adds 722 * 0.014 + 2 = 12.108, so the i starts
    // at 67.108.
    EXPECT_NEAR(text.charOrigin(1).x, 55 + (722 * 0.014 + 2), 1e-4); // Helvetica H is 722 wide
    EXPECT_NEAR(text.charOrigin(1).y, 65, 1e-9);
}

TEST_F(ContentWriterTest, PlacementDecidesWhereNewContentGoes)
{
    // Two sample points tell the placements apart: the centre shows which content is on top, the
    // corner whether the old content is still there.
    struct Case {
        tk::ContentWriter::Placement placement;
        unsigned char centre[3]; // colour at the centre, where both contents draw
        unsigned char corner[3]; // colour near the corner, only the old content
    };
    const Case cases[] = {
        {tk::ContentWriter::Placement::Overlay, {0, 0, 255}, {255, 0, 0}},
        {tk::ContentWriter::Placement::Underlay, {255, 0, 0}, {255, 0, 0}},
        {tk::ContentWriter::Placement::Replace, {0, 0, 255}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        // The old content leaves a transformation and a colour set behind.
        open({"2 0 0 2 0 0 cm 1 0 0 rg 0 0 100 100 re f"});
        tk::ElementBuilder builder;
        builder.state().fill.space = tk::ColorSpaceResource::deviceRGB();
        builder.state().fill.n = 3;
        builder.state().fill.values = {0, 0, 1};
        tk::ContentWriter writer(doc);
        writer.beginOnPage(doc.pageObject(1), c.placement);
        // If the old scale of 2 reached this square, it would move from 50..150 to 100..300 and no
        // longer cover the whole centre.
        writer.writeElement(builder.rectangle(50, 50, 100, 100, true, false));
        writer.endOnPage();
        kestrova::test::Raster r = kestrova::test::renderPage(doc, 0, 72);
        // Rows of three bytes per pixel without padding. At 72 dpi a point is a pixel, so (100,
        // 100) on the 200 wide page starts at byte (100 * 200 + 100) * 3 = 60300.
        auto at = [&](int x, int y) { return &r.rgb[(static_cast<size_t>(y) * r.width + x) * 3]; };
        const unsigned char* centre = at(100, 100);
        const unsigned char* corner = at(10, 10);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(centre[k], c.centre[k]) << int(c.placement);
            EXPECT_EQ(corner[k], c.corner[k]) << int(c.placement);
        }
    }
}

TEST_F(ContentWriterTest, FormsMadeFromElementsDrawLikeThem)
{
    open({"1 0 0 rg 20 20 60 60 re f BT /F1 20 Tf 0 0 1 rg 10 150 Td (Form) Tj ET", ""});
    kestrova::test::Raster original = kestrova::test::renderPage(doc, 0, 72);
    auto elements = kestrova::test::readPageElements(doc, 1);

    tk::ContentWriter writer(doc);
    writer.begin();
    for (const auto& e : elements)
        writer.writeElement(e);
    // The rectangle becomes the form's BBox. It covers the whole page, so the form clips nothing
    // that the page showed.
    tk::Obj form = writer.endAsForm(tk::Rect{0, 0, 200, 200});
    tk::Obj dict = form.resolve();
    EXPECT_TRUE(dict.get("Subtype").isName("Form"));
    EXPECT_EQ(dict.get("BBox").size(), 4);
    EXPECT_EQ(dict.get("Matrix").size(), 6);
    EXPECT_TRUE(dict.get("Resources").get("Font").isDict());
    EXPECT_TRUE(dict.get("Filter").isName("FlateDecode"));

    // Page 2 draws the new form.
    tk::ElementBuilder builder;
    tk::ContentWriter page2(doc);
    page2.beginOnPage(doc.pageObject(2), tk::ContentWriter::Placement::Replace);
    page2.writeElement(builder.form(form));
    page2.endOnPage();
    // renderPage counts pages from 0 and pageObject from 1, so this is the page just written.
    kestrova::test::Raster drawn = kestrova::test::renderPage(doc, 1, 72);
    EXPECT_EQ(kestrova::test::comparePixels(original, drawn, kestrova::test::kPixelThreshold).differing, 0);
}

TEST_F(ContentWriterTest, ElementsOfAnotherDocumentAreCopiedIn)
{
    auto pages = kestrova::test::variedPages(kestrova::test::fixtureFonts());
    tk::Document source = tk::Document::openMemory(kestrova::test::buildFixture(pages));
    // One page of the target for every source page, empty at first.
    std::vector<kestrova::test::FixturePage> blank(pages.size());
    doc = tk::Document::openMemory(kestrova::test::buildFixture(blank));
    // (Optional content is left out: a copied group is off only where the target
    // document's own optional-content configuration says so.)
    for (int n : {3, 4, 5, 11, 13, 14, 15, 16, 26}) {
        SCOPED_TRACE(n);
        auto elements = kestrova::test::readPageElements(source, n);
        // The writer belongs to the target while the elements still point at objects of the
        // source, so the fonts, images and other resources they use have to be copied over.
        tk::ContentWriter writer(doc);
        writer.beginOnPage(doc.pageObject(n), tk::ContentWriter::Placement::Replace);
        for (const auto& e : elements)
            writer.writeElement(e);
        writer.endOnPage();
        // Nothing of the target refers to the source: it renders on its own.
        auto diff =
            kestrova::test::comparePixels(kestrova::test::renderPage(source, n - 1, 72),
                                          kestrova::test::renderPage(doc, n - 1, 72), kestrova::test::kPixelThreshold);
        EXPECT_EQ(diff.differing, 0);
    }
    // Drops the source, then draws page 13, one of the pages written above, once more. A leftover
    // link to the source would show here.
    source = tk::Document();
    kestrova::test::Raster again = kestrova::test::renderPage(doc, 12, 72);
    EXPECT_GT(again.width, 0);
}

TEST_F(ContentWriterTest, RawContentAndMarkedContentPassThrough)
{
    open({""});
    tk::ElementBuilder builder;
    tk::ContentWriter writer(doc);
    writer.begin();
    writer.writeRaw(" /Tx BMC ");
    // An indirect object, so the property list can be shared by reference; its entry is put in
    // through resolve.
    tk::Obj props = doc.addObject(doc.newDict());
    props.resolve().put("MCID", tk::Obj::integer(7));
    writer.writeElement(builder.markedContentBegin("Span", props));
    writer.writeElement(builder.markedContentEnd());
    writer.writeRaw(" EMC ");
    const std::string& content = writer.content();
    // Raw content is kept byte for byte, spaces included, with a line break added after it. rfind
    // from position 0 tests that the text starts this way.
    EXPECT_EQ(content.rfind(" /Tx BMC \n", 0), 0u);
    // The property list is written as a name beginning with MC and not spelled out in the content,
    // so the writer's resources must hold the matching Properties entry.
    EXPECT_NE(content.find("/Span /MC"), std::string::npos) << content;
    EXPECT_TRUE(writer.resources().get("Properties").isDict());
}

} // namespace
