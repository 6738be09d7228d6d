// Watermarks: the placement as a table of flags and boxes, and stamps seen in
// rendered pages (in front and behind, transparent, on rotated and cropped
// pages), their layer, the progress callback and the results.
#include "assembly/watermark_placement.h"
#include "engine_matrix.h"
#include "form_handle.h"
#include "quorvel/assembly.h"
#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/raw_pdf.h"
#include "support/temp_folder.h"
#include "support/toolkit_test.h"
#include "toolkit/document.h"
#include "toolkit/page_boxes.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tk = qv::toolkit;
using kestrova::test::FormHandle;
using kestrova::test::RawPdf;
using kestrova::test::RgbImage;
using kestrova::test::TempFolder;
using kestrova::test::u16Path;
namespace Flag = qv::assembly::WatermarkFlag;

using kestrova::test::engineMatrix;
using kestrova::test::pagesPdf;
using kestrova::test::pixel;
using kestrova::test::PlainPage;
using kestrova::test::Rgb;

namespace {

// Opaque blue over the whole 600 x 800 page: a stamp behind it cannot show, so one pixel tells
// which side the stamp went to.
constexpr const char* kBluePage = "0 0 1 rg 0 0 600 800 re f";

const Rgb kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlue{0, 0, 255};

// Gives each test its own temporary folder with a fresh stamp file. No target page uses red, so a
// red pixel can only come from the stamp.
class Watermark : public kestrova::test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The stamp: a 200 x 100 page, red all over.
        kestrova::test::writeFile(stampFile(), pagesPdf({{200, 100, 0, "", "1 0 0 rg 0 0 200 100 re f"}}));
    }
    std::string stampFile() const { return dir.file("stamp.pdf"); }
    // Stamps pages first to last, counted from 1, with page 1 of the stamp file and no progress
    // callback. The tests expect the number of stamped pages back. The path is kept in a local
    // because the call gets only a pointer into it.
    int32_t stamp(FormHandle& h, int first, int last, int foreground, int flags, double percent = 0,
                  const double* matrix = nullptr, int printOn = 1)
    {
        std::u16string path = u16Path(stampFile());
        return PdfWatermarkPage(h.get(), path.c_str(), 1, first, last, foreground, 1, printOn, 1, percent, matrix,
                                flags, nullptr, 0);
    }
    TempFolder dir;
};

} // namespace

// W x H is the target, w x h the stamp. Without an alignment flag the stamp sits at the bottom
// left. Fit takes the smaller of W/w and H/h so that the whole stamp stays inside: 600/200 = 3 and
// 800/100 = 8 give 3, the stamp becomes 600 x 300, and middle lifts it by (800 - 300) / 2 = 250.
// Top lifts it by the whole rest, 500.
TEST(WatermarkPlacement, FlagsAndBoxesGiveTheMatrix)
{
    struct Case {
        const char* what;
        double W, H, w, h;
        int flags;
        const PdfMatrix* matrix;
        PdfMatrix expected;
    };
    // Brings the 200 x 100 stamp to x -100..0 and y 0..200. Fit then takes the smaller of 600/100
    // and 800/200, which is 4, for a box of 400 x 800 at x -400..0. Centring puts its left edge at
    // 100, hence the shift of 500 in the expected matrix.
    const PdfMatrix quarterTurn = engineMatrix(0, 1, -1, 0, 0, 0);
    const PdfMatrix caller = engineMatrix(2, 0, 0, 2, 10, 20);
    // Maps every point to (5, 5), so the stamp's box has no size to scale. Like a zero or infinite
    // size, it must end in the identity matrix.
    const PdfMatrix flat = engineMatrix(0, 0, 0, 0, 5, 5);
    const PdfMatrix notFinite = engineMatrix(std::nan(""), 0, 0, 1, 0, 0);
    const PdfMatrix id = engineMatrix(1, 0, 0, 1, 0, 0);
    const double inf = std::numeric_limits<double>::infinity();
    // Shrink scales only below 1 and grow only above 1: 600/1200 = 0.5 is used by shrink and
    // ignored by grow. Where flags compete, shrink goes before fit, centre before right and middle
    // before top.
    const Case cases[] = {
        {"fit, centred, middle", 600, 800, 200, 100, Flag::fit | Flag::centre | Flag::middle, nullptr,
         engineMatrix(3, 0, 0, 3, 0, 250)},
        {"shrink a larger stamp", 600, 800, 1200, 400, Flag::shrinkToFit, nullptr, engineMatrix(0.5, 0, 0, 0.5, 0, 0)},
        {"shrink leaves a smaller one", 600, 800, 200, 100, Flag::shrinkToFit, nullptr, id},
        {"grow a smaller stamp", 600, 800, 200, 100, Flag::growToFit | Flag::top, nullptr,
         engineMatrix(3, 0, 0, 3, 0, 500)},
        {"grow leaves a larger one", 600, 800, 1200, 100, Flag::growToFit, nullptr, id},
        {"no scaling, right and top", 600, 800, 200, 100, Flag::right | Flag::top, nullptr,
         engineMatrix(1, 0, 0, 1, 400, 700)},
        {"no scaling overhangs", 600, 800, 1200, 1000, 0, nullptr, id},
        {"shrink wins over fit", 600, 800, 200, 100, Flag::shrinkToFit | Flag::fit, nullptr, id},
        {"centre wins over right", 600, 800, 200, 100, Flag::centre | Flag::right | Flag::middle | Flag::top, nullptr,
         engineMatrix(1, 0, 0, 1, 200, 350)},
        {"the caller's placement", 600, 800, 200, 100, Flag::callerPlacement | Flag::fit, &caller, caller},
        {"a placement flag without a matrix", 600, 800, 200, 100, Flag::callerPlacement, nullptr, id},
        {"the caller's matrix first", 600, 800, 200, 100, Flag::callerMatrixFirst | Flag::fit | Flag::centre,
         &quarterTurn, engineMatrix(0, 4, -4, 0, 500, 0)},
        {"a stamp without width", 600, 800, 0, 100, Flag::fit, nullptr, id},
        {"a target without height", 600, 0, 200, 100, Flag::fit, nullptr, id},
        {"a target of infinite size", inf, 800, 200, 100, Flag::fit, nullptr, id},
        {"a flattening matrix", 600, 800, 200, 100, Flag::callerMatrixFirst | Flag::fit, &flat, id},
        {"a placement that is not a number", 600, 800, 200, 100, Flag::callerPlacement, &notFinite, id},
    };
    for (const Case& c : cases) {
        PdfMatrix m = qv::assembly::watermarkPlacement(c.W, c.H, c.w, c.h, c.matrix, c.flags);
        const double got[] = {m.a, m.b, m.c, m.d, m.h, m.v};
        const double want[] = {c.expected.a, c.expected.b, c.expected.c, c.expected.d, c.expected.h, c.expected.v};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << c.what << " element " << i;
    }
}

TEST_F(Watermark, TheStampIsDrawnWhereItIsPlaced)
{
    FormHandle h(pagesPdf({{}, {}}), false);
    ASSERT_EQ(stamp(h, 1, 2, 1, Flag::fit | Flag::centre | Flag::middle), 2);
    // renderPageRgb counts pages from 0, the stamp call from 1. At 72 dpi a pixel is a point.
    // Column 5 shows that the stamp reaches the side of the page, rows 240 and 560 that it ends
    // above and below.
    for (int page = 0; page < 2; ++page) {
        RgbImage image = kestrova::test::renderPageRgb(h.doc(), page, 72);
        // y 250..550 up from the bottom: rows 250..550 from the top.
        EXPECT_EQ(pixel(image, 300, 400), kRed) << page;
        EXPECT_EQ(pixel(image, 5, 260), kRed) << page;
        EXPECT_EQ(pixel(image, 300, 240), kWhite) << page;
        EXPECT_EQ(pixel(image, 300, 560), kWhite) << page;
    }
    // Saved and opened again, the stamp is still there.
    tk::Document reopened = tk::Document::openMemory(h.saved());
    EXPECT_EQ(pixel(kestrova::test::renderPageRgb(reopened, 1, 72), 300, 400), kRed);
}

namespace {

struct StampLayer {
    const char* name;
    int foreground;
    double percent;
    Rgb expected;
};

// percent is transparency, not opacity. Values past either end count as that end, 150 as 100 and
// -20 as 0, and one that is not a number counts as 0. Half transparent red over blue leaves 255 /
// 2 of each, rounded to 128. Behind the opaque blue the stamp is hidden at 0 and at 50 alike.
const StampLayer kStampLayers[] = {
    {"BehindOpaque", 0, 0, kBlue},
    {"InFrontOpaque", 1, 0, kRed},
    {"InFrontBeyondFullTransparency", 1, 150, kBlue},
    {"InFrontNegative", 1, -20, kRed},
    {"InFrontNotANumber", 1, std::nan(""), kRed},
    {"InFrontFullyTransparent", 1, 100, kBlue},
    {"InFrontHalfTransparent", 1, 50, Rgb{128, 0, 128}},
    {"BehindHalfTransparent", 0, 50, kBlue},
};

class WatermarkLayer : public Watermark, public ::testing::WithParamInterface<StampLayer> {};

} // namespace

TEST_P(WatermarkLayer, BehindOrInFrontOfTheContentWithItsTransparency)
{
    const StampLayer& c = GetParam();
    FormHandle h(pagesPdf({{600, 800, 0, "", kBluePage}}), false);
    ASSERT_EQ(stamp(h, 1, 1, c.foreground, Flag::fit, c.percent), 1);
    // Fit alone leaves the stamp at the bottom: 600 x 300 points, rows 500..800 of the image, with
    // row 700 well inside.
    Rgb got = pixel(kestrova::test::renderPageRgb(h.doc(), 0, 72), 100, 700);
    EXPECT_NEAR(got.r, c.expected.r, 2) << c.foreground << " " << c.percent;
    EXPECT_NEAR(got.g, c.expected.g, 2) << c.foreground << " " << c.percent;
    EXPECT_NEAR(got.b, c.expected.b, 2) << c.foreground << " " << c.percent;
}

INSTANTIATE_TEST_SUITE_P(Layers, WatermarkLayer, ::testing::ValuesIn(kStampLayers), kestrova::test::RowName());

// Unscaled at the bottom left of the page as it is shown: the corner of the
// rendered page holds the stamp, on rotated and cropped pages too.
namespace {

struct ShownPage {
    const char* name;
    PlainPage page;
    int flags;
    int x, y;           // a pixel of the rendered page that must be red
    int clearX, clearY; // one that must stay white
};

// The stamp keeps its 200 x 100 size. A page turned by 90 is shown 800 x 600, so its bottom left
// is at (5, 595); an unrotated stamp sits in the corner that the clockwise turn brings to the top
// left. By media boxes the stamp covers y 0..100 while the crop box starts at y 50, so only rows
// 400..450 are red. Placed by the crop box it would reach up to row 350 and cover the pixel in row
// 395.
const ShownPage kShownPages[] = {
    {"upright", {}, 0, 5, 795, 5, 5},
    {"turned 90", {600, 800, 90, "", ""}, 0, 5, 595, 5, 5},
    {"turned 180", {600, 800, 180, "", ""}, 0, 5, 795, 595, 5},
    {"turned 270", {600, 800, 270, "", ""}, 0, 5, 595, 795, 5},
    {"turned 90, stamped unrotated", {600, 800, 90, "", ""}, Flag::unrotated, 5, 5, 5, 595},
    {"cropped", {600, 800, 0, "[100 100 400 500]", ""}, 0, 5, 395, 295, 5},
    {"cropped, by media boxes", {600, 800, 0, "[0 50 400 500]", ""}, Flag::mediaBoxes, 5, 445, 5, 395},
};

class WatermarkShownPage : public Watermark, public ::testing::WithParamInterface<ShownPage> {};

} // namespace

TEST_P(WatermarkShownPage, IsStampedAsShown)
{
    const ShownPage& c = GetParam();
    FormHandle h(pagesPdf({c.page}), false);
    ASSERT_EQ(stamp(h, 1, 1, 1, c.flags), 1);
    RgbImage image = kestrova::test::renderPageRgb(h.doc(), 0, 72);
    EXPECT_EQ(pixel(image, c.x, c.y), kRed);
    EXPECT_EQ(pixel(image, c.clearX, c.clearY), kWhite);
    // The placement makes up for the page's rotation; the page's own entry must not change.
    EXPECT_EQ(tk::readPageRotation(h.doc().pageObject(1)), c.page.rotate) << c.name << ": rotation kept";
}

INSTANTIATE_TEST_SUITE_P(Pages, WatermarkShownPage, ::testing::ValuesIn(kShownPages), kestrova::test::RowName());

TEST_F(Watermark, StampsOfOneSettingShareTheirLayer)
{
    FormHandle h(pagesPdf({{}, {}, {}}), false);
    // Two separate calls with the same settings: the second has to find the layer that the first
    // one left in the document.
    ASSERT_EQ(stamp(h, 1, 2, 0, 0), 2);
    ASSERT_EQ(stamp(h, 3, 3, 0, 0), 1);
    tk::Obj properties = h.doc().catalog().get("OCProperties");
    ASSERT_EQ(properties.get("OCGs").size(), 1);
    tk::Obj layer = properties.get("OCGs").at(0);
    EXPECT_EQ(layer.get("Name").asText(), "Background");
    EXPECT_TRUE(layer.get("Usage").get("PageElement").get("Subtype").isName("BG"));
    // Three AS entries belong to a layer. A second set for the stamp on page 3 would give 6 here,
    // the count that two layers reach below.
    EXPECT_EQ(properties.get("D").get("AS").size(), 3);
    EXPECT_EQ(properties.get("D").get("ON").size(), 1);

    // Every page has a form of its own, each a member of the one layer.
    std::vector<int> forms;
    for (int n = 1; n <= 3; ++n) {
        tk::Obj xobjects = h.doc().pageObject(n).get("Resources").get("XObject");
        ASSERT_EQ(xobjects.dictSize(), 1) << n;
        tk::Obj form = xobjects.valueAt(0);
        EXPECT_TRUE(form.get("OC").get("Type").isName("OCMD"));
        EXPECT_TRUE(form.get("OC").get("OCGs").sameObject(layer));
        EXPECT_TRUE(form.get("Group").get("S").isName("Transparency"));
        forms.push_back(form.num());
    }
    EXPECT_NE(forms[0], forms[1]);

    // In front of the content: a second layer, "Watermark".
    ASSERT_EQ(stamp(h, 1, 1, 1, 0), 1);
    EXPECT_EQ(properties.get("OCGs").size(), 2);
    EXPECT_EQ(properties.get("OCGs").at(1).get("Name").asText(), "Watermark");
    EXPECT_EQ(properties.get("D").get("AS").size(), 6);

    // Not printed: the layer starts hidden, and viewers do not show it.
    FormHandle hidden(pagesPdf({{}}), false);
    // printOn is 0 here. The layer is then listed under OFF, and ON is left out altogether, not
    // written empty.
    ASSERT_EQ(stamp(hidden, 1, 1, 1, Flag::fit, 0, nullptr, 0), 1);
    tk::Obj config = hidden.doc().catalog().get("OCProperties").get("D");
    EXPECT_EQ(config.get("OFF").size(), 1);
    EXPECT_FALSE(config.has("ON"));
    EXPECT_EQ(pixel(kestrova::test::renderPageRgb(hidden.doc(), 0, 72), 300, 400), kWhite);
}

TEST_F(Watermark, ProgressIsReportedAndCanEndTheRun)
{
    struct Calls {
        std::vector<int> pages;
        int stopAfter;
    };
    // A lambda without captures turns into the plain function pointer the call takes, so its state
    // travels through user. It returns 0, the sign to stop, as soon as stopAfter pages are
    // recorded.
    auto progress = [](int32_t page, intptr_t user) -> int32_t {
        auto* calls = reinterpret_cast<Calls*>(user);
        calls->pages.push_back(page);
        return static_cast<int>(calls->pages.size()) < calls->stopAfter ? 1 : 0;
    };
    std::u16string path = u16Path(stampFile());
    for (int stopAfter : {1, 2, 9}) {
        FormHandle h(pagesPdf({{}, {}, {}, {}}), false);
        Calls calls{{}, stopAfter};
        int32_t result = PdfWatermarkPage(h.get(), path.c_str(), 1, 2, 4, 1, 1, 1, 1, 0, nullptr, 0, progress,
                                          reinterpret_cast<intptr_t>(&calls));
        // The range 2..4 holds three pages, so 9 never stops the run. The page on which the
        // callback stops still counts as stamped: stopAfter 2 gives the result 2 after two calls.
        int stamped = std::min(stopAfter, 3);
        EXPECT_EQ(result, stamped);
        EXPECT_EQ(calls.pages.size(), static_cast<size_t>(stamped));
        EXPECT_EQ(calls.pages.front(), 2);
        EXPECT_EQ(h.doc().pageCount(), 4) << "no page is left behind";
        EXPECT_EQ(h.doc().pageObject(4).get("Resources").get("XObject").dictSize(), stopAfter >= 3 ? 1 : 0);
    }
}

TEST_F(Watermark, ArgumentsAndFilesAreChecked)
{
    FormHandle h(pagesPdf({{}, {}}), false);
    std::string locked = dir.file("locked.pdf");
    kestrova::test::writeFile(locked, kestrova::test::encryptedPdf(kestrova::test::FixtureEncryption::Aes128));
    struct Case {
        std::u16string path;
        int markPage, first, last;
        int result;
    };
    const std::u16string stampPath = u16Path(stampFile());
    // The document has two pages. -2 refuses the path itself, -3 a range that leaves 1..2 or runs
    // backwards, and -4 a stamp page outside the one-page file or a file that is missing or
    // encrypted.
    const Case cases[] = {
        {u"ab", 1, 1, 1, -2},           {stampPath, 1, 0, 1, -3},  {stampPath, 1, 1, 3, -3},
        {stampPath, 1, 2, 1, -3},       {stampPath, 1, -1, 1, -3}, {stampPath, 1, 1, -1, -3},
        {stampPath, 0, 1, 1, -4},       {stampPath, 2, 1, 1, -4},  {u16Path(dir.file("missing.pdf")), 1, 1, 1, -4},
        {u16Path(locked), 1, 1, 1, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PdfWatermarkPage(h.get(), c.path.c_str(), c.markPage, c.first, c.last, 1, 1, 1, 1, 0, nullptr, 0,
                                   nullptr, 0),
                  c.result)
            << c.markPage << " " << c.first << " " << c.last;
    EXPECT_FALSE(h.doc().catalog().has("OCProperties")) << "refused calls leave the document alone";
    EXPECT_EQ(PdfWatermarkPage(h.get(), nullptr, 1, 1, 1, 1, 1, 1, 1, 0, nullptr, 0, nullptr, 0),
              PDF_WATERMARK_BAD_MARK_PATH);
    EXPECT_EQ(PdfWatermarkPage(nullptr, stampPath.c_str(), 1, 1, 1, 1, 1, 1, 1, 0, nullptr, 0, nullptr, 0),
              PDF_WATERMARK_NULL_HANDLE);
    // A handle that exists but holds no document gets the same code as a null handle.
    PdfDocHandle empty{};
    EXPECT_EQ(PdfWatermarkPage(&empty, stampPath.c_str(), 1, 1, 1, 1, 1, 1, 1, 0, nullptr, 0, nullptr, 0),
              PDF_WATERMARK_NULL_HANDLE);
}

// A turned stamp page is placed as it is shown, or unrotated with flag 0x4.
TEST_F(Watermark, ATurnedStampIsPlacedAsShown)
{
    std::string turned = dir.file("turned.pdf");
    kestrova::test::writeFile(turned, pagesPdf({{200, 100, 90, "", "1 0 0 rg 0 0 200 100 re f"}}));
    std::u16string path = u16Path(turned);
    struct Case {
        int flags;
        Rgb atSide, atTop; // pixels (50, 400) and (300, 100)
    };
    // Turned by 90 the stamp is shown 100 x 200: the scale is min(600/100, 800/200) = 4 and it
    // covers x 100..500 over the full height. Unrotated it is scaled by 3 into rows 250..550 at
    // full width, so the two pixels swap colours.
    for (const Case& c : {Case{0, kWhite, kRed}, Case{Flag::unrotated, kRed, kWhite}}) {
        FormHandle h(pagesPdf({{}}), false);
        ASSERT_EQ(PdfWatermarkPage(h.get(), path.c_str(), 1, 1, 1, 1, 1, 1, 1, 0, nullptr,
                                   c.flags | Flag::fit | Flag::centre | Flag::middle, nullptr, 0),
                  1);
        RgbImage image = kestrova::test::renderPageRgb(h.doc(), 0, 72);
        EXPECT_EQ(pixel(image, 50, 400), c.atSide) << c.flags;
        EXPECT_EQ(pixel(image, 300, 100), c.atTop) << c.flags;
        EXPECT_EQ(pixel(image, 300, 400), kRed) << c.flags;
    }
}
