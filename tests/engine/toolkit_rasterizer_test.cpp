// The drawing facade's device space, pinned with pixels: where user-space
// marks land for a given device matrix, buffer direction, clip and option.
#include "render_fixtures.h"
#include "support/row_name.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/loaded_page.h"
#include "toolkit/page_drawer.h"
#include "toolkit/page_sequence.h"
#include "toolkit/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tk = qv::toolkit;
using namespace kestrova::test;

namespace {

class ToolkitRasterizer : public kestrova::test::ToolkitTest {};

tk::PixelBuffer target(Bitmap& b) { return tk::PixelBuffer{b.top(), b.width(), b.height(), b.stride()}; }

#define EXPECT_PIXEL(bitmap, x, y, colour)                                                                             \
    EXPECT_TRUE(near((bitmap).at(x, y), colour)) << "at (" << (x) << ", " << (y) << ") " << describe((bitmap).at(x, y))

// Scale z, then the page's top edge moved to the bitmap's top edge.
tk::Matrix uprightMatrix(double z, double pageHeight, int bitmapHeight)
{
    return tk::Matrix::scaling(z, z) * tk::Matrix::translation(0, bitmapHeight - pageHeight * z);
}

} // namespace

TEST_F(ToolkitRasterizer, DeviceSpaceIsYUpFromTheBottomEdge)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    tk::Rasterizer r;
    for (double zoom : {1.0, 0.5}) {
        SCOPED_TRACE(zoom);
        Bitmap b(static_cast<int>(612 * zoom), static_cast<int>(792 * zoom));
        r.rasterizeToMemory(page, target(b), uprightMatrix(zoom, 792, b.height()), page.mediaBox());
        // Red square (100..200) x (100..200): rows counted from the top.
        EXPECT_PIXEL(b, int(150 * zoom), b.height() - int(150 * zoom), red());
        EXPECT_PIXEL(b, int(10 * zoom), int(10 * zoom), blue());
        EXPECT_PIXEL(b, int(400 * zoom), int(400 * zoom), white());
        EXPECT_PIXEL(b, int(90 * zoom), b.height() - int(150 * zoom), white());
    }
}

TEST_F(ToolkitRasterizer, ClockwiseRotationKeepsTheMarkOnTop)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    // Turned a quarter clockwise: the page's top-left corner goes to the top-right.
    Bitmap b(792, 612);
    tk::Matrix m = tk::deviceRotation(M_PI / 2) * tk::Matrix::translation(0, 612);
    tk::Rasterizer().rasterizeToMemory(page, target(b), m, page.mediaBox());
    EXPECT_PIXEL(b, 792 - 10, 10, blue());
    // The red square's centre (150,150) lands at x 150, 150 from the bottom... turned: column 150, row 150.
    EXPECT_PIXEL(b, 150, 150, red());
}

TEST_F(ToolkitRasterizer, ABottomUpBufferIsTheRowMirrorInMemory)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    Bitmap down(153, 198);
    Bitmap up(153, 198, true);
    tk::Matrix m = uprightMatrix(0.25, 792, 198);
    tk::Rasterizer r;
    r.rasterizeToMemory(page, target(down), m, page.mediaBox());
    r.rasterizeToMemory(page, target(up), m, page.mediaBox());
    for (int y = 0; y < 198; ++y)
        ASSERT_EQ(std::memcmp(down.memoryRow(y), up.memoryRow(197 - y), 4 * 153), 0) << "row " << y;
    EXPECT_PIXEL(up, 2, 2, blue());
}

TEST_F(ToolkitRasterizer, TouchesNothingOutsideTheClip)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    const Bgra untouched{17, 34, 51, 0};
    Bitmap b(612, 792, false, untouched);
    tk::Rasterizer().rasterizeToMemory(page, target(b), uprightMatrix(1, 792, 792), tk::Rect{50, 50, 250, 250});
    EXPECT_PIXEL(b, 150, 792 - 150, red());
    // Inside the clip the page is composited over what was there, made opaque.
    EXPECT_TRUE(b.at(60, 792 - 60) == (Bgra{17, 34, 51, 255}));
    EXPECT_TRUE(b.at(40, 792 - 150) == untouched);  // left of the clip
    EXPECT_TRUE(b.at(150, 792 - 260) == untouched); // above it
    EXPECT_TRUE(b.at(10, 10) == untouched);         // the blue mark lies outside
}

TEST_F(ToolkitRasterizer, AnnotationsAndPrintUsageFollowTheOptions)
{
    MarkerPage markerPage;
    markerPage.annotations = true;
    tk::Document doc = tk::Document::openMemory(markerPdf(markerPage));
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    tk::Matrix m = uprightMatrix(1, 792, 792);
    struct Case {
        bool annotations;
        Bgra greenSpot, magentaSpot;
    } cases[] = {{true, green(), white()}, {false, white(), white()}};
    for (const Case& c : cases) {
        Bitmap b(612, 792);
        tk::Rasterizer r;
        r.setDrawAnnotations(c.annotations);
        r.rasterizeToMemory(page, target(b), m, page.mediaBox());
        EXPECT_PIXEL(b, 350, 792 - 350, c.greenSpot);
        EXPECT_PIXEL(b, 350, 792 - 550, c.magentaSpot);
    }
    // Drawn for printing, the annotation hidden from view appears.
    Bitmap printed(612, 792);
    tk::PageDrawer d(72);
    d.setDrawAnnotations(true);
    d.setPrintMode(true);
    d.drawInRect(page, target(printed), tk::Rect{0, 0, 612, 792});
    EXPECT_PIXEL(printed, 350, 792 - 550, magenta());
}

TEST_F(ToolkitRasterizer, GammaBrightensOnlyTheDrawnArea)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    // A mid-grey page would show gamma best; the red channel of white stays white,
    // so look at what gamma does to a dark edge: anti-aliased pixels of the red square.
    tk::Rasterizer plain;
    tk::Rasterizer brighter;
    brighter.setGamma(2.2);
    Bitmap a(612, 792), b(612, 792);
    tk::Matrix m = tk::Matrix::translation(0.5, 0.5) * uprightMatrix(1, 792, 792);
    plain.rasterizeToMemory(page, target(a), m, page.mediaBox());
    brighter.rasterizeToMemory(page, target(b), m, page.mediaBox());
    // The half-covered edge column of the square differs, solid colours do not.
    EXPECT_NE(a.at(100, 792 - 150).g, b.at(100, 792 - 150).g);
    EXPECT_PIXEL(b, 150, 792 - 150, red());
    EXPECT_THROW(brighter.setGamma(0), tk::ToolkitError);
    EXPECT_THROW(brighter.setGamma(std::nan("")), tk::ToolkitError);
}

TEST_F(ToolkitRasterizer, RefusesBuffersItCannotAddress)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    uint8_t pixels[64] = {};
    tk::Rasterizer r;
    tk::Matrix m;
    EXPECT_THROW(r.rasterizeToMemory(page, tk::PixelBuffer{nullptr, 2, 2, 8}, m, page.mediaBox()), tk::ToolkitError);
    EXPECT_THROW(r.rasterizeToMemory(page, tk::PixelBuffer{pixels, 0, 2, 8}, m, page.mediaBox()), tk::ToolkitError);
    EXPECT_THROW(r.rasterizeToMemory(page, tk::PixelBuffer{pixels, 2, -1, 8}, m, page.mediaBox()), tk::ToolkitError);
    EXPECT_THROW(r.rasterizeToMemory(page, tk::PixelBuffer{pixels, 2, 2, 7}, m, page.mediaBox()), tk::ToolkitError);
    EXPECT_THROW(r.rasterizeToMemory(page, tk::PixelBuffer{pixels + 8, 2, 2, -7}, m, page.mediaBox()),
                 tk::ToolkitError);
}

TEST_F(ToolkitRasterizer, PageBoxesAndRotationComeFromThePageTree)
{
    MarkerPage markerPage;
    markerPage.rotate = -90;
    markerPage.cropBox = true;
    tk::Document doc = tk::Document::openMemory(markerPdf(markerPage));
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    EXPECT_EQ(page.rotation(), 270);
    tk::Rect crop = page.cropBox();
    EXPECT_EQ(crop.x0, 90);
    EXPECT_EQ(crop.y1, 300);
    EXPECT_EQ(page.mediaBox().x1, 612);
}

TEST_F(ToolkitRasterizer, APageStillHeldKeepsItsIdentityAfterTheTreeChanged)
{
    tk::Document doc = tk::Document::openMemory(markerPdf(MarkerPage(), 4));
    tk::LoadedPage third = tk::LoadedPage::load(doc, 3);
    int thirdNum = third.object().num();
    int fourthNum = doc.pageObject(4).num();
    tk::deletePage(doc, 1);
    // Page 3 is now the old page 4, even though the old page 3 is still open.
    EXPECT_EQ(tk::LoadedPage::load(doc, 3).object().num(), fourthNum);
    EXPECT_EQ(tk::LoadedPage::load(doc, 2).object().num(), thirdNum);
}

TEST_F(ToolkitRasterizer, DrawingLeavesTheDocumentUnchanged)
{
    MarkerPage markerPage;
    markerPage.annotations = true;
    markerPage.widgetWithoutAppearance = true;
    tk::Document doc = tk::Document::openMemory(markerPdf(markerPage));
    {
        tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
        Bitmap b(306, 396);
        tk::Rasterizer().rasterizeToMemory(page, target(b), uprightMatrix(0.5, 792, 396), page.mediaBox());
    }
    EXPECT_FALSE(doc.hasUnsavedChanges());
    EXPECT_FALSE(doc.pageObject(1).get("Annots").at(2).has("AP"));
}

namespace {

struct DrawerRotation {
    const char* name;
    int quarterTurns;
    int blueX, blueY; // where the page's top-left corner shows, in a 792 x 792 rectangle at 72 dpi
};

const DrawerRotation kDrawerRotations[] = {
    {"Upright", 0, 90 + 5, 5},         // 612 wide, centred: starts at x 90
    {"Clockwise", 1, 792 - 5, 90 + 5}, // top-left corner at the top-right
    {"UpsideDown", 2, 792 - 90 - 5, 787},
    {"CounterClockwise", 3, 5, 792 - 90 - 5}, // bottom-left
};

class ToolkitRasterizerRotation : public ToolkitRasterizer, public ::testing::WithParamInterface<DrawerRotation> {};

} // namespace

TEST_P(ToolkitRasterizerRotation, DrawerFitsTheRotatedPageBoxAndCentresIt)
{
    const DrawerRotation& c = GetParam();
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    const Bgra untouched{1, 2, 3, 4};
    Bitmap b(792, 792, false, untouched);
    tk::PageDrawer d(72);
    d.setRotation(c.quarterTurns);
    d.drawInRect(page, target(b), tk::Rect{0, 0, 792, 792});
    EXPECT_PIXEL(b, c.blueX, c.blueY, blue());
    // The strips beside the page are not the page's: untouched.
    if (c.quarterTurns % 2 == 0)
        EXPECT_TRUE(b.at(45, 400) == untouched);
    else
        EXPECT_TRUE(b.at(400, 45) == untouched);
}

INSTANTIATE_TEST_SUITE_P(QuarterTurns, ToolkitRasterizerRotation, ::testing::ValuesIn(kDrawerRotations),
                         kestrova::test::RowName());

// Twice the resolution: the same rectangle in points covers twice the pixels.
TEST_F(ToolkitRasterizer, DrawerAtTwiceTheResolution)
{
    tk::Document doc = tk::Document::openMemory(markerPdf());
    tk::LoadedPage page = tk::LoadedPage::load(doc, 1);
    Bitmap big(1224, 1584);
    tk::PageDrawer d(144);
    d.drawInRect(page, target(big), tk::Rect{0, 0, 612, 792});
    EXPECT_PIXEL(big, 300, 1584 - 300, red());
}

TEST_F(ToolkitRasterizer, ARetiredPageIsLoadedAfreshWithItsAnnotations)
{
    MarkerPage markerPage;
    markerPage.annotations = true;
    tk::Document doc = tk::Document::openMemory(markerPdf(markerPage, 3));
    tk::LoadedPage kept = tk::LoadedPage::load(doc, 2);
    tk::LoadedPage other = tk::LoadedPage::load(doc, 3);
    auto greenShown = [&](const tk::LoadedPage& page) {
        Bitmap b(612, 792);
        tk::Rasterizer r;
        r.setDrawAnnotations(true);
        r.rasterizeToMemory(page, target(b), uprightMatrix(1, 792, 792), page.mediaBox());
        return near(b.at(350, 792 - 350), green());
    };
    ASSERT_TRUE(greenShown(kept));

    // The page loses its annotations at the dictionary level.
    const tk::Obj pageObject = doc.pageObject(2);
    pageObject.remove("Annots");
    EXPECT_TRUE(greenShown(tk::LoadedPage::load(doc, 2))) << "MuPDF hands out the open page as it was loaded";
    tk::retirePage(doc, pageObject);
    EXPECT_TRUE(kept.isRetired());
    EXPECT_FALSE(other.isRetired());
    EXPECT_FALSE(greenShown(tk::LoadedPage::load(doc, 2)));

    // A page moved since is found at its new number; one reload makes it current.
    tk::deletePage(doc, 1);
    kept.reloadIfRetired();
    EXPECT_FALSE(kept.isRetired());
    EXPECT_TRUE(kept.object().sameObject(pageObject));
    EXPECT_FALSE(greenShown(kept));

    // A retired page that left the tree stays as it is.
    tk::retirePage(doc, pageObject);
    tk::deletePage(doc, 1);
    kept.reloadIfRetired();
    EXPECT_TRUE(kept.isRetired());
    EXPECT_TRUE(kept.object().sameObject(pageObject));
}

TEST_F(ToolkitRasterizer, APageDeletedWhileHeldLeavesTheOthersLoadable)
{
    tk::Document doc = tk::Document::openMemory(markerPdf(MarkerPage(), 3));
    tk::LoadedPage first = tk::LoadedPage::load(doc, 1);
    const int secondNum = doc.pageObject(2).num();
    tk::deletePage(doc, 1);
    EXPECT_EQ(tk::LoadedPage::load(doc, 1).object().num(), secondNum);
}
