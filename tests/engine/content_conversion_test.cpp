// Content conversion through the page conversion export: text runs with
// their flags, positions, style and fonts, image records, forms and the
// private-text mark, and what damaged content leaves.
#include "content_fixtures.h"
#include "conversion_test_support.h"

#include "core/document/private_layer.h"
#include "support/raw_pdf.h"
#include "toolkit/document.h"
#include "toolkit/document_save.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kestrova::test::FixturePage;
using kestrova::test::RawPdf;

// Each test opens a document, converts a range of pages and inspects the records left in `model`.
// `results` holds a status per page, apart from the return value of convert().
class ContentConversion : public kestrova::test::ConversionTest {
protected:
    // Opens a document of pages with these contents on the shared fixture
    // resources (F1 Helvetica with widths, F2 Liberation Sans embedded, F5
    // Courier; images Im1 RGB, Im3 a mask; forms Fm1 and Fm4 draw text).
    void openPages(const std::vector<std::string>& contents)
    {
        std::vector<FixturePage> pages;
        for (const std::string& c : contents) {
            FixturePage p;
            p.content = c;
            pages.push_back(p);
        }
        open(kestrova::test::buildFixture(pages));
    }
};

// A one-page document (200 x 200) whose F1 is Helvetica without widths of its
// own; `resources` are further resource entries, `objects` add the objects
// they refer to.
struct OnePage {
    // Members are initialised in the order of their declaration, so `pdf` has to stay first.
    // Catalog and page tree get only their numbers here, because other objects refer to them
    // before their content is known.
    RawPdf pdf;
    int catalog = pdf.reserve();
    int pages = pdf.reserve();
    int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");

    // Objects named in `resources` must be added to `pdf` before this call, as their references
    // are already part of the text passed in.
    std::string bytes(const std::string& content, const std::string& resources = "")
    {
        int page = pdf.add("<< /Type /Page /Parent " + RawPdf::ref(pages) + " /MediaBox [0 0 200 200] /Contents " +
                           RawPdf::ref(pdf.addStream("<< >>", content)) + " /Resources << /Font << /F1 " +
                           RawPdf::ref(font) + " >> " + resources + " >> >>");
        // The page tree and the catalog are filled last, once the page has a number to list in
        // Kids.
        pdf.set(pages, "<< /Type /Pages /Kids [" + RawPdf::ref(page) + "] /Count 1 >>");
        pdf.set(catalog, "<< /Type /Catalog /Pages " + RawPdf::ref(pages) + " >>");
        return pdf.bytes(catalog);
    }
};

// Offsets of the characters of `s` in F1 (Helvetica) at `size` points and
// `scale` pixels per point, in 1/256 pixel.
std::vector<int32_t> helveticaOffsets(const std::string& s, double size, int scale)
{
    std::vector<int32_t> out;
    double x = 0;
    for (unsigned char c : s) {
        // The offset is stored before the width is added, so the first is 0 and the end of the
        // last character is not recorded. For an H 722 units wide at 12 points and scale 1, the
        // next offset is 722 * 12 / 1000 * 256 = 2217.98, rounded to 2218.
        out.push_back(static_cast<int32_t>(x * 256 * scale + 0.5));
        x += kestrova::test::helveticaWidth(c) * size / 1000.0;
    }
    return out;
}

TEST_F(ContentConversion, EachStringOfATextObjectIsARunMarkedFirstAndLast)
{
    // The first text object shows two strings and the second shows one, which covers a run that
    // only opens its object, one that only ends it, and one that does both.
    openPages({"BT /F1 12 Tf 10 100 Td (Hello) Tj (World) Tj ET BT /F1 12 Tf 10 50 Td (Alone) Tj ET"});
    ASSERT_EQ(convert(1, 1), 1);
    EXPECT_EQ(results[0], 0);
    const PowerDocPage& p = page(0);
    ASSERT_EQ(texts(p), (std::vector<std::u16string>{u"Hello", u"World", u"Alone"}));
    const auto r = runs(p);
    // Masking with both flags also proves the absence of the other one, and leaves unrelated flags
    // out of the test.
    EXPECT_EQ(r[0]->flags & (POWERDOC_RUN_FIRST_IN_OBJECT | POWERDOC_RUN_OBJECT_ENDED), POWERDOC_RUN_FIRST_IN_OBJECT);
    EXPECT_EQ(r[1]->flags & (POWERDOC_RUN_FIRST_IN_OBJECT | POWERDOC_RUN_OBJECT_ENDED), POWERDOC_RUN_OBJECT_ENDED);
    EXPECT_EQ(r[2]->flags & (POWERDOC_RUN_FIRST_IN_OBJECT | POWERDOC_RUN_OBJECT_ENDED),
              POWERDOC_RUN_FIRST_IN_OBJECT | POWERDOC_RUN_OBJECT_ENDED);
    for (const PowerDocTextRun* run : r) {
        EXPECT_EQ(run->charCount, 5);
        // Five UTF-16 units and the terminator take 6 * 2 = 12 bytes, while charCount leaves the
        // terminator out.
        EXPECT_EQ(run->textBytes, 12);
        EXPECT_EQ(run->text[5], 0);
        EXPECT_EQ(run->prev == nullptr, run == r[0]);
    }
    // The list crosses text objects and the page's tail is its last run, so all three runs hang on
    // one chain.
    EXPECT_EQ(r[1]->prev, r[0]);
    EXPECT_EQ(p.textRunTail, r[2]);
}

TEST_F(ContentConversion, CharacterPositionsFollowTheFontWidthsInDevicePixels)
{
    openPages({"BT /F1 12 Tf 10 100 Td (Hello, World) Tj ET"});
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        // The model keeps its pages between conversions; without clearing, page(0) could still be
        // the one made at the previous scale.
        ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
        ASSERT_EQ(convert(1, 1, scale), 1);
        const PowerDocTextRun& r = run(page(0), u"Hello, World");
        ASSERT_TRUE(r.flags & POWERDOC_RUN_POSITIONED);
        const auto expected = helveticaOffsets("Hello, World", 12, scale);
        ASSERT_EQ(r.charCount, static_cast<int32_t>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            // One unit is 1/256 pixel, which leaves room for rounding only. The vertical offsets
            // are exact because the text runs along the baseline.
            EXPECT_NEAR(r.charX[i], expected[i], 1) << i;
            EXPECT_EQ(r.charY[i], 0) << i;
        }
        EXPECT_EQ(r.originX, 10 * scale);
        // On a page 200 points high, y = 100 lies equally far from both edges, so this value alone
        // does not show the direction of the axis. The checks on top and bottom do: y grows
        // downwards.
        EXPECT_EQ(r.baselineY, 100 * scale);
        EXPECT_EQ(r.sizeX, 12 * scale);
        EXPECT_EQ(r.sizeY, 12 * scale);
        EXPECT_DOUBLE_EQ(r.fontSize, 12.0 * scale);
        EXPECT_EQ(r.styleMark, 1);
        EXPECT_NEAR(r.boxLeft, 10.0 * scale, 1e-6);
        EXPECT_LT(r.top, r.baselineY);
        EXPECT_GT(r.bottom, r.baselineY);
        // The glyph band of the font's box around the baseline.
        EXPECT_LT(r.glyphTop, r.baselineY);
        EXPECT_GT(r.glyphBottom, r.baselineY);
        // The whole-pixel band is rounded outwards, up at the top and down at the bottom, so it
        // covers the exact band.
        EXPECT_EQ(r.glyphTopPx, static_cast<int32_t>(std::floor(r.glyphTop)));
        EXPECT_EQ(r.glyphBottomPx, static_cast<int32_t>(std::ceil(r.glyphBottom)));
        EXPECT_EQ(page(0).textState.positionedChars, 12);
    }
}

namespace {

// `fill` and `stroke` are the four bytes expected in the run's colours, and `lineWidth` is in
// hundredths of a point at scale 1.
struct RenderingMode {
    const char* name;
    const char* operators;
    bool positioned;
    bool stroked;
    uint8_t fill[4];
    uint8_t stroke[4];
    int32_t lineWidth;
};

// The bytes run blue, green, red and then transparency: 0 0 1 rg gives 255, 0, 0, 0. With 1 Tr the
// glyphs are only stroked, so the fill is fully transparent at 255; 2 Tr paints both, so the black
// fill stays at 0. The width is 200 after 2 w and 100 where PDF's default of 1 applies. Mode 3
// keeps its positions with both colours transparent, whereas 7 has neither positions nor colours.
const RenderingMode kRenderingModes[] = {
    {"Fill", "0 0 1 rg 0 Tr", true, false, {255, 0, 0, 0}, {0, 0, 0, 0}, 0},
    {"FillWithAGraphicsStatesOpacity", "/GS1 gs 1 0 0 rg 0 Tr", true, false, {0, 0, 255, 128}, {0, 0, 0, 0}, 0},
    {"FillAndStroke", "0 1 0 RG 2 w 1 Tr", true, true, {0, 0, 0, 255}, {0, 255, 0, 0}, 200},
    {"Stroke", "0 1 0 RG 2 Tr", true, true, {0, 0, 0, 0}, {0, 255, 0, 0}, 100},
    {"Invisible", "3 Tr", true, false, {0, 0, 0, 255}, {0, 0, 0, 255}, 0},
    {"ClipOnly", "7 Tr", false, false, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
};

class ContentConversionRenderingMode : public ContentConversion, public ::testing::WithParamInterface<RenderingMode> {};

} // namespace

TEST_P(ContentConversionRenderingMode, DecidesColoursAndPositions)
{
    const RenderingMode& c = GetParam();
    SCOPED_TRACE(c.operators);
    // The operators stand before BT because colour, line width and rendering mode belong to the
    // graphics state and carry over into the text object.
    openPages({std::string(c.operators) + " BT /F1 12 Tf 10 100 Td (Text) Tj ET"});
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    ASSERT_EQ(convert(1, 1), 1);
    const PowerDocTextRun& r = run(page(0), u"Text");
    EXPECT_EQ((r.flags & POWERDOC_RUN_POSITIONED) != 0, c.positioned);
    // The position array exists exactly when the flag is set, so a reader of the run may rely on
    // the flag before using charX.
    EXPECT_EQ(r.charX != nullptr, c.positioned);
    EXPECT_EQ((r.flags & POWERDOC_RUN_STROKED) != 0, c.stroked);
    EXPECT_EQ(std::memcmp(r.fillColor, c.fill, 4), 0);
    EXPECT_EQ(std::memcmp(r.strokeColor, c.stroke, 4), 0);
    EXPECT_EQ(r.lineWidth, c.lineWidth);
    EXPECT_GT(r.right, r.left); // the box is there with or without positions
}

INSTANTIATE_TEST_SUITE_P(Modes, ContentConversionRenderingMode, ::testing::ValuesIn(kRenderingModes),
                         kestrova::test::RowName());

namespace {

// `placement` leaves its text object open, and the test adds the string and ET to it.
struct TextPlacement {
    const char* name;
    const char* placement;
    bool positioned;
};

// A font size of 1 under a matrix of 12 equals size 12 under a plain one. In the last row the page
// maps y = 100 to 200 - 100 = 100, and the two flips multiply to -1 * -1 = 1, so the text is
// upright at the same spot. The 1 by 0.5 matrix fails because the two sizes differ.
const TextPlacement kTextPlacements[] = {
    {"Upright", "BT /F1 12 Tf 1 0 0 1 10 100 Tm", true},
    {"UprightByTheMatrix", "BT /F1 1 Tf 12 0 0 12 10 100 Tm", true},
    {"Rotated", "BT /F1 12 Tf 0 1 -1 0 100 100 Tm", false},       // rotated
    {"Mirrored", "BT /F1 12 Tf -1 0 0 1 100 100 Tm", false},      // mirrored
    {"WiderThanHigh", "BT /F1 12 Tf 1 0 0 0.5 10 100 Tm", false}, // wider than high
    {"Skewed", "BT /F1 12 Tf 1 0.2 0 1 10 100 Tm", false},        // skewed
    {"RotatedByThePage", "0 1 -1 0 200 0 cm BT /F1 12 Tf 10 100 Td", false},
    // A page that flips its coordinates and its text back stands upright.
    {"FlippedTwice", "1 0 0 -1 0 200 cm BT /F1 12 Tf 1 0 0 -1 10 100 Tm", true},
};

class ContentConversionPlacement : public ContentConversion, public ::testing::WithParamInterface<TextPlacement> {};

} // namespace

TEST_P(ContentConversionPlacement, OnlyUprightTextGetsPositions)
{
    const TextPlacement& c = GetParam();
    SCOPED_TRACE(c.placement);
    // The Courier run comes first so that the page already has a style with another font. Only
    // then can the checks on styleFontId show that the second run replaced it.
    openPages({"BT /F5 10 Tf 10 150 Td (Courier) Tj ET " + std::string(c.placement) + " (Text) Tj ET"});
    ASSERT_EQ(PowerDocClearPages(&model), POWERDOC_DONE);
    ASSERT_EQ(convert(1, 1), 1);
    const PowerDocPage& p = page(0);
    const PowerDocTextRun& courier = run(p, u"Courier");
    const PowerDocTextRun& r = run(p, u"Text");
    EXPECT_EQ((r.flags & POWERDOC_RUN_POSITIONED) != 0, c.positioned);
    if (c.positioned) {
        // Every positioned row ends up at the same size and origin, however its matrices split the
        // work.
        EXPECT_EQ(r.sizeY, 12);
        EXPECT_EQ(p.textState.styleFontId, r.fontId);
        EXPECT_EQ(r.baselineY, 100);
        EXPECT_EQ(r.originX, 10);
    } else {
        // The page's style names the font of the text that has no positions.
        EXPECT_NE(p.textState.styleFontId, courier.fontId);
        EXPECT_EQ(r.charX, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Placements, ContentConversionPlacement, ::testing::ValuesIn(kTextPlacements),
                         kestrova::test::RowName());

TEST_F(ContentConversion, StyleChangesAreMarkedAgainstTheLastRecordedStyle)
{
    // The runs change, in turn, nothing yet, the font, the colour, nothing, and the size. Each is
    // compared with the style recorded just before it, not with the first one.
    openPages({"BT /F1 12 Tf 10 100 Td (One) Tj /F5 12 Tf (Two) Tj 1 0 0 rg (Three) Tj (Four) Tj /F5 14 Tf (Five) "
               "Tj ET"});
    ASSERT_EQ(convert(1, 1), 1);
    const PowerDocPage& p = page(0);
    constexpr uint32_t both = POWERDOC_RUN_STYLE_CHANGED | POWERDOC_RUN_FONT_CHANGED;
    // The first run sets the style and has nothing to differ from, so it carries neither flag.
    EXPECT_EQ(run(p, u"One").flags & both, 0u);
    EXPECT_EQ(run(p, u"Two").flags & both, both);
    EXPECT_EQ(run(p, u"Three").flags & both, POWERDOC_RUN_STYLE_CHANGED);
    EXPECT_EQ(run(p, u"Four").flags & both, 0u);
    // A new size counts as a font change too, although the font is still F5.
    EXPECT_EQ(run(p, u"Five").flags & both, both);
    EXPECT_EQ(p.textState.styleSet, 1);
    EXPECT_EQ(p.textState.styleSizeY, 14);
    // The colour starts with blue, so index 2 is the red set by 1 0 0 rg.
    EXPECT_EQ(p.textState.styleFill[2], 255);
    EXPECT_NE(run(p, u"One").fontId, run(p, u"Two").fontId);
}

TEST_F(ContentConversion, EmbeddedFontIsRegisteredOnceForEveryPage)
{
    // The pages use different sizes to show that size is no part of a font's identity: both runs
    // share record 0, and only the first page counts it as added.
    openPages({"BT /F2 12 Tf 10 100 Td (Sans) Tj ET", "BT /F2 10 Tf 10 100 Td (Again) Tj ET"});
    ASSERT_EQ(convert(1, 2), 1);
    ASSERT_EQ(model.fontCount, 1);
    const PowerDocFont& f = model.fonts[0];
    EXPECT_STREQ(f.filePath, "0000000000000000.t3t");
    EXPECT_EQ(std::string(f.name, 16), "0000000000000000");
    EXPECT_STREQ(f.faceNames[0], "0000000000000000");
    EXPECT_EQ(f.kind, 13);
    // An embedded font has a key, while the fonts taken from the system in the next test have
    // none.
    EXPECT_NE(f.key, nullptr);
    EXPECT_EQ(run(page(0), u"Sans").fontId, 0);
    EXPECT_EQ(run(page(1), u"Again").fontId, 0);
    EXPECT_EQ(page(0).fontsAdded, 1);
    EXPECT_EQ(page(1).fontsAdded, 0);
}

TEST_F(ContentConversion, StandardFontsStandOnTheSystemsLiberationFonts)
{
    struct Case {
        const char* font;
        const char* file;
        const char* face;
    };
    const Case cases[] = {
        {"F1", "LiberationSans-Regular.ttf", "ArialMT"},
        {"F5", "LiberationMono-Regular.ttf", "CourierNewPSMT"},
    };
    // An empty folder leaves the search to the system, so the resulting file must exist. A given
    // folder is only joined to the file name, with one slash whether or not it ends in one, so
    // /opt/fonts need not be there.
    for (const char* folder : {"", "/opt/fonts", "/opt/fonts/"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(folder) + " " + c.font);
            openPages({std::string("BT /") + c.font + " 12 Tf 10 100 Td (Text) Tj ET"});
            // Fonts belong to the model and would pile up over the cases. A fresh model makes the
            // count of 1 mean this case alone.
            PowerDocFree(&model);
            model = PowerDoc{};
            ASSERT_EQ(PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0), POWERDOC_DONE);
            // The folder is set after the model is created and before the conversion that uses it.
            std::strcpy(model.fontFolder, folder);
            ASSERT_EQ(convert(1, 1), 1);
            EXPECT_EQ(results[0], 0);
            ASSERT_EQ(model.fontCount, 1);
            const PowerDocFont& f = model.fonts[0];
            const std::string path = f.filePath;
            EXPECT_EQ(std::filesystem::path(path).filename(), c.file);
            if (*folder) {
                EXPECT_EQ(path, std::string("/opt/fonts/") + c.file);
            } else {
                EXPECT_TRUE(std::filesystem::exists(path)) << path;
            }
            EXPECT_STREQ(f.faceNames[0], c.face);
            EXPECT_EQ(f.kind, 14);
            EXPECT_EQ(f.style, 3);
            EXPECT_EQ(f.key, nullptr);
        }
    }
}

TEST_F(ContentConversion, FontFolderTooLongForTheRecordLeavesTheTextWithoutFont)
{
    openPages({"BT /F1 12 Tf 10 100 Td (Text) Tj ET"});
    // Every byte is filled, so code that looked for the end of the string would run past the
    // field; the length has to be bounded by the array.
    std::memset(model.fontFolder, 'a', sizeof model.fontFolder); // no terminator at all
    ASSERT_EQ(convert(1, 1), 1);
    // A missing font does not fail the conversion: it still returns 1 and reports the trouble in
    // the page's status, but the text gets no run.
    EXPECT_EQ(results[0] & POWERDOC_CONVERT_FONT_SUBSTITUTED, POWERDOC_CONVERT_FONT_SUBSTITUTED);
    EXPECT_EQ(model.fontCount, 0);
    EXPECT_EQ(page(0).textRunHead, nullptr);
}

// A document whose F2 is an embedded Type 1 font (its program is not a
// usable font: the toolkit draws with a stand-in).
std::string embeddedType1Document()
{
    OnePage one;
    // Length1 is the size of "junk", and the two other parts of a Type 1 program are declared
    // empty.
    int program = one.pdf.addStream("<< /Length1 4 /Length2 0 /Length3 0 >>", "junk");
    int descriptor = one.pdf.add("<< /Type /FontDescriptor /FontName /Junk /Flags 32 /FontBBox [0 -200 1000 800] "
                                 "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile " +
                                 RawPdf::ref(program) + " >>");
    int font = one.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Junk /FontDescriptor " + RawPdf::ref(descriptor) +
                           " >>");
    return one.bytes("BT /F2 12 Tf 10 100 Td (Type one) Tj ET", "/Font << /F2 " + RawPdf::ref(font) + " >>");
}

// Runs `work` with the current folder switched to `folder`.
template <class F>
void inFolder(const std::string& folder, F&& work)
{
    // The current folder belongs to the whole process. A failed ASSERT in `work` returns from the
    // lambda only, so the old folder is still restored here.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    work();
    std::filesystem::current_path(before);
}

TEST_F(ContentConversion, Type1TemplateIsCopiedOnlyIntoTheTemplateFolder)
{
    // The slash at the end matters, because file names are appended to this string directly.
    const std::string templates = dir.file("templates") + "/";
    const std::string cwd = dir.file("cwd");
    std::filesystem::create_directories(templates);
    std::filesystem::create_directories(cwd);
    kestrova::test::writeFile(templates + "t3tpl.fnt", "template");
    // The same template also lies in the current folder, so a copy made from there or into there
    // by mistake would be noticed.
    kestrova::test::writeFile(cwd + "/t3tpl.fnt", "template");

    // No template folder: nothing is written anywhere.
    open(embeddedType1Document());
    // The text must come out even though no template could be copied, and the font keeps the file
    // name it would have had.
    inFolder(cwd, [&] { ASSERT_EQ(convert(1, 1), 1); });
    ASSERT_EQ(model.fontCount, 1);
    EXPECT_STREQ(model.fonts[0].filePath, "0000000000000000.t31");
    EXPECT_EQ(text(page(0).textRunHead), u"Type one");
    EXPECT_FALSE(std::filesystem::exists(cwd + "/0000000000000000.t31"));

    // With one: the copy is made there, under the font's name.
    PowerDocFree(&model);
    // A new model has no fonts yet, so the font is registered again and the copy is attempted,
    // this time with a template folder.
    model = PowerDoc{};
    ASSERT_EQ(PowerDocCreate(&model, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, nullptr, 0), POWERDOC_DONE);
    std::strcpy(model.templateFolder, templates.c_str());
    inFolder(cwd, [&] { ASSERT_EQ(convert(1, 1), 1); });
    EXPECT_STREQ(model.fonts[0].filePath, "0000000000000000.t31");
    // The content shows that the new file is a copy of the template and not an empty file under
    // the right name.
    EXPECT_EQ(kestrova::test::readFile(templates + "0000000000000000.t31"), "template");
    EXPECT_FALSE(std::filesystem::exists(cwd + "/0000000000000000.t31"));
}

// Marks form Fm1 and page 2 of `bytes` as the OCR overlay; the new bytes.
std::string markedCopy(const std::string& bytes, const std::string& path)
{
    qv::toolkit::Document doc = qv::toolkit::Document::openMemory(bytes);
    qv::toolkit::Obj page1 = doc.pageObject(1);
    // The mark goes on the form object itself, reached through the resources of page 1, which
    // stays unmarked.
    qv::core::PdfSetPrivateLayerMark(page1.get("Resources").get("XObject").get("Fm1"), qv::core::kLayerOcrOverlay, 0);
    qv::core::PdfSetPrivateLayerMark(doc.pageObject(2), qv::core::kLayerOcrOverlay, 0);
    qv::toolkit::saveDocument(doc, kestrova::test::u16Path(path), 0);
    return kestrova::test::readFile(path);
}

// The mark is not inherited in either direction: a form's text follows the form's own mark, and
// the page's mark covers only what the page shows itself.
TEST_F(ContentConversion, PrivateTextFollowsTheMarkOfThePageOrForm)
{
    std::vector<FixturePage> pages(2);
    pages[0].content = "BT /F1 12 Tf 10 150 Td (page) Tj ET /Fm1 Do";
    // TL sets the leading that T* moves by, so "next" really starts a new line.
    pages[1].content = "BT /F1 12 Tf 14 TL 10 150 Td (marked) Tj T* (next) Tj ET /Fm4 Do";
    open(markedCopy(kestrova::test::buildFixture(pages), dir.file("marked.pdf")));
    ASSERT_EQ(convert(1, 2), 1);
    // A marked form on an unmarked page, an unmarked form on a marked page.
    EXPECT_FALSE(run(page(0), u"page").flags & POWERDOC_RUN_PRIVATE_TEXT);
    EXPECT_TRUE(run(page(0), u"Fm").flags & POWERDOC_RUN_PRIVATE_TEXT);
    EXPECT_TRUE(run(page(1), u"marked").flags & POWERDOC_RUN_PRIVATE_TEXT);
    EXPECT_FALSE(run(page(1), u"nores").flags & POWERDOC_RUN_PRIVATE_TEXT);
    // A new line in private text ends the line there; elsewhere it is only noted.
    constexpr uint32_t newLine = POWERDOC_RUN_NEWLINE_OPERATOR | POWERDOC_RUN_LINE_END;
    // The flags sit on the run before the T*, since that is the line being ended.
    EXPECT_EQ(run(page(1), u"marked").flags & newLine, newLine);
}

TEST_F(ContentConversion, ImageXObjectsAreRecordedInlineImagesAndMasksAreNot)
{
    // Each image has its own q and Q, so the matrices do not add up. Only the first is an ordinary
    // image XObject; the mask and the inline image must leave no record, which the null `next`
    // below confirms.
    openPages({"q 80 0 0 80 10 10 cm /Im1 Do Q q 50 0 0 50 100 100 cm /Im3 Do Q "
               "q 20 0 0 20 150 10 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02\x03\x04 EI Q"});
    ASSERT_EQ(convert(1, 1, 2), 1);
    const PowerDocImage* image = page(0).imageHead;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->next, nullptr);
    EXPECT_EQ(page(0).imageTail, image);
    EXPECT_GT(image->objNum, 0);
    EXPECT_EQ(image->left, 20);
    EXPECT_EQ(image->right, 180);
    // Image space is the unit square, so the matrix spans y from 10 to 90. Measured from the top
    // of a 200 point page at scale 2, that gives 220 for the top and 380 for the bottom.
    EXPECT_EQ(image->top, 2 * (200 - 90));
    EXPECT_EQ(image->bottom, 2 * (200 - 10));
}

TEST_F(ContentConversion, DamagedPartsAreLeftOutAndTheRestConverted)
{
    OnePage one;
    // An image of width 0 cannot be decoded. It is drawn both on the page and inside a form, to
    // show that neither loses the text after it.
    int bad = one.pdf.addStream("<< /Type /XObject /Subtype /Image /Width 0 /Height 4 /ColorSpace /DeviceGray "
                                "/BitsPerComponent 8 >>",
                                "");
    int form = one.pdf.addStream("<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /F1 " +
                                     RawPdf::ref(one.font) + " >> /XObject << /Bad " + RawPdf::ref(bad) + " >> >> >>",
                                 "BT /F1 12 Tf 10 80 Td (in) Tj ET /Bad Do BT /F1 12 Tf 10 60 Td (form) Tj ET");
    // The text object of "no end" lacks its ET before the next BT. The following text sets no font
    // and relies on F1, which stays in the graphics state.
    open(one.bytes("BT /F1 12 Tf 10 100 Td (before) Tj ET /Bad Do /Fm Do "
                   "BT /F1 12 Tf 10 40 Td (no end) Tj BT 10 20 Td (after) Tj ET",
                   "/XObject << /Bad " + RawPdf::ref(bad) + " /Fm " + RawPdf::ref(form) + " >>"));
    ASSERT_EQ(convert(1, 1), 1);
    EXPECT_EQ(texts(page(0)), (std::vector<std::u16string>{u"before", u"in", u"form", u"no end", u"after"}));
    // The loss is reported in the page's status, while the conversion itself still returns 1.
    EXPECT_EQ(results[0] & POWERDOC_CONVERT_CONTENT_FAILED, POWERDOC_CONVERT_CONTENT_FAILED);
}

TEST_F(ContentConversion, EveryUnitOfTheTextHasAPosition)
{
    // Code A stands for the two characters "fi", code B for the ligature
    // character U+FB01, which the text holds as the letters it joins.
    OnePage one;
    // The map sends one code to two characters and another to a single ligature, so both ways in
    // which the text becomes longer than the codes are covered.
    int cmap = one.pdf.addStream("<< >>", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                          "/CMapName /Lig def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                                          "2 beginbfchar <41> <00660069> <42> <FB01> endbfchar\n"
                                          "endcmap CMapName currentdict /CMap defineresource pop end end");
    int font = one.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                           "/ToUnicode " +
                           RawPdf::ref(cmap) + " >>");
    open(one.bytes("BT /F2 10 Tf 10 100 Td (AB) Tj ET", "/Font << /F2 " + RawPdf::ref(font) + " >>"));
    ASSERT_EQ(convert(1, 1), 1);
    const PowerDocTextRun& r = run(page(0), u"fifi");
    // Two codes give four UTF-16 units, and charCount counts the units.
    ASSERT_EQ(r.charCount, 4);
    ASSERT_TRUE(r.flags & POWERDOC_RUN_POSITIONED);
    const double a = kestrova::test::helveticaWidth('A') * 10 / 1000.0 * 256;
    const double b = kestrova::test::helveticaWidth('B') * 10 / 1000.0 * 256;
    EXPECT_EQ(r.charX[0], 0);
    // The units of one code share its width evenly. If A and B are each 667 wide, a code advances
    // 6.67 * 256 = 1707.5 units, so the four positions are about 0, 854, 1708 and 2561.
    EXPECT_NEAR(r.charX[1], a / 2, 1);
    EXPECT_NEAR(r.charX[2], a, 1);
    EXPECT_NEAR(r.charX[3], a + b / 2, 1);
}

} // namespace
