/*
 * Checks a single page on its own: rectangle arithmetic, the displayed size under rotation and
 * crop, the cutting of tiles, the mapping between page units and pixels, and the store of rendered
 * images. The drawing tests go round one loop: a draw request cuts the tiles and answers false
 * while pixels are missing, the render side fetches the regions, fills them and hands them back,
 * and the same request then succeeds. Rendered pixels depend on their place (PixelAt), so a tile
 * drawn at a wrong offset shows. In the last test two threads run this loop on one page at once.
 */
#include "reader/document/document_page.h"

#include "reader/document/annotation.h"

#include "page_fixtures.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace kstv;
using namespace kestrova::test;

bool SameRect(const ViewRect& A, const ViewRect& B)
{
    return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// Puts a rectangle into failure messages, where the bare comparison of SameRect would say only
// true or false.
std::string Text(const ViewRect& R)
{
    return "(" + std::to_string(R.Left) + ", " + std::to_string(R.Top) + ", " + std::to_string(R.Right) + ", " +
           std::to_string(R.Bottom) + ")";
}

namespace {

// Class is the class of B's edges as seen from A, so swapping the two rectangles can change it;
// Touch does not depend on the order.
struct RectPair {
    const char* Name;
    ViewRect A, B;
    bool Touch;
    TRectEdges Class;
};

// Edges belong to the rectangle: a B that starts at 100 touches an A that ends at 100, one that
// starts at 101 does not.
const RectPair kRectPairs[] = {
    {"PartlyInside", {0, 0, 100, 100}, {50, 50, 150, 150}, true, EdgesPartlyInside},       // partly inside
    {"Inside", {0, 0, 100, 100}, {10, 10, 20, 20}, true, EdgesInside},                     // inside
    {"SpansAHorizontally", {0, 0, 100, 100}, {-10, 40, 200, 60}, true, EdgesOutside},      // spans A horizontally
    {"SharesTheRightEdge", {0, 0, 100, 100}, {100, 0, 200, 100}, true, EdgesPartlyInside}, // shares the right edge
    {"SharesACorner", {0, 0, 100, 100}, {100, 100, 150, 150}, true, EdgesPartlyInside},    // shares a corner
    {"OnePixelApartSideways", {0, 0, 100, 100}, {101, 0, 200, 100}, false, EdgesOutside},  // one pixel apart
    {"OnePixelApartUpwards", {0, 0, 100, 100}, {0, 101, 100, 200}, false, EdgesOutside},
    {"AUnordered",
     {100, 100, 0, 0},
     {50, 50, 60, 60},
     true,
     EdgesOutside}, // A unordered: RectsTouch orders it, the classes do not
};

class PageRectPair : public ::testing::TestWithParam<RectPair> {};

} // namespace

// The two answers are independent: a B that spans A from -10 to 200 touches it, yet its class is
// EdgesOutside, so the class alone must not be used to rule out an overlap.
TEST_P(PageRectPair, TouchingAndEdgeClasses)
{
    const RectPair& C = GetParam();
    EXPECT_EQ(RectsTouch(C.A, C.B), C.Touch) << Text(C.A) << " " << Text(C.B);
    EXPECT_EQ(ClassifyRectEdges(C.A, C.B), C.Class) << Text(C.A) << " " << Text(C.B);
}

INSTANTIATE_TEST_SUITE_P(Rects, PageRectPair, ::testing::ValuesIn(kRectPairs), kestrova::test::RowName());

namespace {

// Expected lists the oriented size of the whole page, then the displayed size, then the offset of
// the displayed part.
struct RotatedCrop {
    const char* Name;
    std::int32_t Rotation;
    bool UseMediaBox;
    TAdjustedPageSize Expected;
};

// Upright, the crop starts 10 from the left and 792 - 700 = 92 from the top. One turn swaps both
// sizes and makes the offset (20, 10), the crop's bottom and left margins. With the media box the
// crop is ignored, so the displayed size equals the oriented one and the offset is 0.
const RotatedCrop kRotatedCrops[] = {
    {"UprightCropped", 0, false, {612, 792, 490, 680, 10, 92}},
    {"TurnedOnceCropped", 1, false, {792, 612, 680, 490, 20, 10}},
    {"TurnedTwiceCropped", 2, false, {612, 792, 490, 680, 112, -20}},
    {"TurnedThriceCropped", 3, false, {792, 612, 680, 490, 92, 112}},
    {"UprightMediaBox", 0, true, {612, 792, 612, 792, 0, 0}},
    {"TurnedOnceMediaBox", 1, true, {792, 612, 792, 612, 0, 0}},
    {"TurnedTwiceMediaBox", 2, true, {612, 792, 612, 792, 0, 0}},
    {"TurnedThriceMediaBox", 3, true, {792, 612, 792, 612, 0, 0}},
};

class PageFactsRotation : public ::testing::TestWithParam<RotatedCrop> {};

} // namespace

TEST_P(PageFactsRotation, DisplayedSizeAndOffsetOverTheCrop)
{
    // A 612 x 792 page cropped to (10, 20, 500, 700): 490 x 680 points.
    const RotatedCrop& C = GetParam();
    TDocumentPage Page(1);
    // The crop is given in PDF order, left, bottom, right, top, with y counted upward.
    SetUpPage(Page, 612, 792, C.Rotation, {10, 20, 500, 700}, C.UseMediaBox);
    const TAdjustedPageSize S = Page.GetAdjustedPageSize();
    const TAdjustedPageSize& E = C.Expected;
    EXPECT_EQ(S.OrientedWidth, E.OrientedWidth) << C.Rotation << C.UseMediaBox;
    EXPECT_EQ(S.OrientedHeight, E.OrientedHeight) << C.Rotation << C.UseMediaBox;
    EXPECT_EQ(S.DisplayWidth, E.DisplayWidth) << C.Rotation << C.UseMediaBox;
    EXPECT_EQ(S.DisplayHeight, E.DisplayHeight) << C.Rotation << C.UseMediaBox;
    EXPECT_EQ(S.DisplayX, E.DisplayX) << C.Rotation << C.UseMediaBox;
    EXPECT_EQ(S.DisplayY, E.DisplayY) << C.Rotation << C.UseMediaBox;
}

INSTANTIATE_TEST_SUITE_P(Pages, PageFactsRotation, ::testing::ValuesIn(kRotatedCrops), kestrova::test::RowName());

TEST(PageFactsTest, RotationByDirectionAndOrientationFilter)
{
    TDocumentPage Page(1);
    SetUpPage(Page, 612, 792);
    // SetRotate returns its results as code, height, width; the height comes before the width,
    // which is easy to swap by mistake.
    std::int32_t Code = 0, Height = 0, Width = 0;
    // A portrait page refused by the filter that wants landscape pages.
    EXPECT_FALSE(Page.SetRotate(RotateClockwise, OrientationLandscapePages, Code, Height, Width));
    // Code 4 lies outside the rotations 0 to 3 and marks a refusal. The size is filled in all the
    // same, with the page as it stands.
    EXPECT_EQ(Code, 4);
    EXPECT_EQ(Width, 612);
    EXPECT_EQ(Height, 792);
    EXPECT_FALSE(Page.GetChanged());

    // Counterclockwise from 0 wraps to 3, and the quarter turn makes the page 792 x 612.
    ASSERT_TRUE(Page.SetRotate(RotateCounterclockwise, OrientationPortraitPages, Code, Height, Width));
    EXPECT_EQ(Code, 3);
    EXPECT_EQ(Width, 792);
    EXPECT_EQ(Height, 612);
    EXPECT_EQ(Page.Rotation(), 3);
    EXPECT_TRUE(Page.GetChanged());
    // Now landscape: the portrait filter refuses, a half turn is taken.
    EXPECT_FALSE(Page.SetRotate(RotateClockwise, OrientationPortraitPages, Code, Height, Width));
    // The half turn adds 2 to rotation 3, and 5 wraps to 1.
    ASSERT_TRUE(Page.SetRotate(RotateHalfTurn, OrientationAllPages, Code, Height, Width));
    EXPECT_EQ(Code, 1);
    // Values outside the enums must not break the arithmetic: an unknown direction from 3 gives 0,
    // and a rotation of 5 comes back as 5.
    EXPECT_EQ(NextRotation(3, static_cast<TRotateDirection>(7)), 0);
    EXPECT_EQ(NextRotation(5, RotateCounterclockwise), 5);
}

TEST(PageTilesTest, TilesCoverThePageInRowsWithIdsThatAreNeverReused)
{
    TDocumentPage Small(1);
    TDrawPage Whole = DrawRequest({0, 0, 612, 792}, 612, 792, 1.0);
    // 800 x 600 x 10 div (612 x 792) = 9: one tile.
    EXPECT_FALSE(Small.GetDrawPageRegions(Whole, DocumentViewKind)); // no pixels yet
    TPageRegionList Regions;
    TAnnotationList Annotations;
    // After the kind come the page's height, its width, the view's height and the zoom, while the
    // view's width stands second. Height before width holds for the other calls of this method
    // too.
    ASSERT_TRUE(Small.GetPageRegionsToRender({0, 0, 612, 792}, 800, &Annotations, &Regions, DocumentViewKind, 792, 612,
                                             600, 1.0));
    ASSERT_EQ(Regions.size(), 1u);
    EXPECT_TRUE(SameRect({Regions[0].Left, Regions[0].Top, Regions[0].Right, Regions[0].Bottom}, {0, 0, 612, 792}));

    TDocumentPage Large(1);
    SetUpPage(Large, 612, 792);
    // At zoom 2 the same division, 4,800,000 by 1224 x 1584, gives 2, and the page is cut into
    // tiles of the view's size.
    TDrawPage Request = DrawRequest({0, 0, 1224, 1584}, 1224, 1584, 2.0);
    EXPECT_FALSE(Large.GetDrawPageRegions(Request, DocumentViewKind));
    ASSERT_TRUE(Large.GetPageRegionsToRender({0, 0, 1224, 1584}, 800, &Annotations, &Regions, DocumentViewKind, 1584,
                                             1224, 600, 2.0));
    // Row by row from the top left. The last column is 1224 - 800 = 424 wide and the last row 1584
    // - 1200 = 384 high, so no tile reaches beyond the page.
    const ViewRect Expected[] = {{0, 0, 800, 600},       {800, 0, 1224, 600},  {0, 600, 800, 1200},
                                 {800, 600, 1224, 1200}, {0, 1200, 800, 1584}, {800, 1200, 1224, 1584}};
    ASSERT_EQ(Regions.size(), 6u);
    for (std::size_t K = 0; K < 6; ++K) {
        EXPECT_TRUE(SameRect({Regions[K].Left, Regions[K].Top, Regions[K].Right, Regions[K].Bottom}, Expected[K])) << K;
        EXPECT_EQ(Regions[K].Id, static_cast<std::int32_t>(K + 1));
    }
    // Tiles cut again after a drop get new ids.
    Large.ClearCachedDoc();
    // The small area touches the first tile alone. Six ids were used before the drop, so it gets
    // 7, and a late result that carries id 1 cannot be taken for a tile of the new cut.
    ASSERT_TRUE(Large.GetPageRegionsToRender({0, 0, 10, 10}, 800, &Annotations, &Regions, DocumentViewKind, 1584, 1224,
                                             600, 2.0));
    EXPECT_EQ(Regions.front().Id, 7);

    // A page or tile without pixels to cut into gets no tiles (and no division by zero).
    TDocumentPage Empty(1);
    // The rows are tile width, tile height, page width and page height, with one of them zero in
    // each.
    for (const auto& [TW, TH, W, H] : {std::tuple{800, 600, 0, 792}, {800, 600, 612, 0}, {0, 600, 612, 792}}) {
        Empty.BuildPageRegions(TW, TH, W, H);
        EXPECT_FALSE(
            Empty.GetPageRegionsToRender({0, 0, 10, 10}, TW, &Annotations, &Regions, DocumentViewKind, H, W, TH, 1.0));
    }
}

TEST(PageTilesTest, AZoomAtWhichOneTileIsMoreThanTwoGigapixelsIsCutWithoutOverflow)
{
    // 6400 percent of a letter page: 39,168 x 50,688 pixels, more than 2^31.
    TDocumentPage Page(1);
    // At four bytes a pixel the whole page would take 39168 x 50688 x 4 = 7,941,390,336 bytes, far
    // beyond 32 bits, so sizes have to be worked out in 64 bits and tiles cut small.
    SetUpPage(Page, 612, 792);
    TAnnotationList Annotations;
    TPageRegionList Regions;
    ASSERT_TRUE(Page.GetPageRegionsToRender({20000, 30000, 21000, 30800}, 1000, &Annotations, &Regions,
                                            DocumentViewKind, 50688, 39168, 800, 64.0));
    // Columns 19000, 20000 and 21000 (the outer two touch an edge) of rows 29600 and 30400.
    ASSERT_EQ(Regions.size(), 6u);
    EXPECT_EQ(Regions[0].Left, 19000);
    EXPECT_EQ(Regions[0].Top, 29600);
    EXPECT_EQ(Regions[5].Right, 22000);
    EXPECT_EQ(Regions[5].Bottom, 31200);
}

TEST(PageCoordinatesTest, PageUnitsAndPixelsOverRotationsCropAndZoom)
{
    // Page 612 x 792 cropped to (10, 20, 500, 700). The rectangle in page
    // units (y downward) is x 110..210, PDF y 500..600.
    const ViewRect InPage{110, 192, 210, 292};
    struct Case {
        std::int32_t Rotation;
        bool UseMediaBox;
        double Zoom;
        ViewRect Pixels;
        std::int64_t PointX, PointY; // PDF point (110, 600)
    };
    // Upright at zoom 2, x is (110 - 10) x 2 = 200 and y is (192 - 92) x 2 = 200. Turned once, the
    // crop is 680 wide: y 100 to 200 within it becomes x 480 to 580, so 960 to 1160 in pixels. The
    // point, the upper left corner of the rectangle when upright, is then its upper right one, at
    // (1160, 200).
    const Case Cases[] = {
        {0, false, 2.0, {200, 200, 400, 400}, 200, 200},   {1, false, 2.0, {960, 200, 1160, 400}, 1160, 200},
        {2, false, 2.0, {580, 960, 780, 1160}, 780, 1160}, {3, false, 2.0, {200, 580, 400, 780}, 200, 780},
        {0, false, 0.5, {50, 50, 100, 100}, 50, 50},       {0, true, 1.0, {110, 192, 210, 292}, 110, 192},
        {1, true, 1.0, {500, 110, 600, 210}, 600, 110},
    };
    for (const Case& C : Cases) {
        TDocumentPage Page(1);
        SetUpPage(Page, 612, 792, C.Rotation, {10, 20, 500, 700}, C.UseMediaBox);
        TDocPageInfo Layout;
        Layout.Zoom = C.Zoom;
        // The mapping reads the zoom stored here, so it must be updated before the first
        // conversion.
        Page.UpdateCoords(Layout, DocumentViewKind, false);
        ViewRect R = InPage;
        Page.PageRectToDevice(R, false);
        EXPECT_TRUE(SameRect(R, C.Pixels)) << C.Rotation << " " << C.Zoom << " " << Text(R);
        // The way back must give the starting rectangle exactly, for the turned pages and for zoom
        // 0.5 as well.
        Page.DeviceRectToPage(R, false);
        EXPECT_TRUE(SameRect(R, InPage)) << C.Rotation << " " << C.Zoom << " " << Text(R);
        std::int64_t X = 110, Y = 600;
        Page.PageToDevicePoint(X, Y, false);
        EXPECT_EQ(X, C.PointX) << C.Rotation << " " << C.Zoom;
        EXPECT_EQ(Y, C.PointY) << C.Rotation << " " << C.Zoom;
        // The same point given from the top, 792 - 600 = 192, so it must land on the same pixel as
        // the PDF point.
        X = 110, Y = 192;
        Page.TopDownToDevicePoint(X, Y, false);
        EXPECT_EQ(X, C.PointX) << C.Rotation << " " << C.Zoom;
        EXPECT_EQ(Y, C.PointY) << C.Rotation << " " << C.Zoom;
    }
}

TEST(PageCoordinatesTest, FieldRectanglesAreNormalisedAndAtLeastOnePixel)
{
    TDocumentPage Page(1);
    SetUpPage(Page, 612, 792, 1, {10, 20, 500, 700});
    TDocPageInfo Layout;
    Layout.Zoom = 2.0;
    Page.UpdateCoords(Layout, DocumentViewKind, false);
    // Field rectangles come in PDF units with y upward; this is the rectangle of the test above,
    // turned once, and gives the same pixels.
    EXPECT_TRUE(SameRect(Page.FieldRectToDevice({110, 500, 210, 600}, nullptr), {960, 200, 1160, 400}));
    // The offset moves the edges before scaling: the top 600.3 gives (600.3 - 20) x 2 = 1160.6, so
    // 1161. The sides give 199.5 and 400.5, and the expected 200 and 400 are their even
    // neighbours.
    const PdfRect Offset{-0.25, 0, 0.25, 0.3};
    EXPECT_TRUE(SameRect(Page.FieldRectToDevice({110, 500, 210, 600}, &Offset), {960, 200, 1161, 400}));
    // An empty rectangle is widened by one pixel each way, so the field keeps an area that can be
    // drawn and hit.
    EXPECT_TRUE(SameRect(Page.FieldRectToDevice({110, 500, 110, 500}, nullptr), {960, 200, 961, 201}));
}

// Each test gets a new upright page of 612 x 792 points without tiles, so ids, zoom and cached
// bytes start afresh.
class PageDrawTest : public ::testing::Test {
protected:
    void SetUp() override { SetUpPage(Page_, 612, 792); }

    TDocumentPage Page_{1};
};

TEST_F(PageDrawTest, TilesAreCutByTheFirstDrawRenderedAndThenDrawnInTheirPlaces)
{
    TDrawPage Request = DrawRequest({0, 0, 800, 600}, 1224, 1584, 2.0);
    // The first draw finds nothing to show, but it cuts the tiles for zoom 2 that the rendering
    // then fills.
    EXPECT_FALSE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
    EXPECT_TRUE(Request.IsEmpty());
    ASSERT_TRUE(RenderFor(Page_, Request));
    ASSERT_TRUE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
    ASSERT_EQ(Request.Regions.size(), 1u); // the tiles that only touch it add nothing
    EXPECT_TRUE(RegionsShowTheirPlace(Request));
    EXPECT_TRUE(Page_.GetCachedDocAvailable());
    // The four tiles touching the first view (edges count) were rendered.
    EXPECT_EQ(Page_.GetCachedDocSize(), std::int64_t{8} * (800 * 600 + 424 * 600));

    // This area crosses both tile borders, at x 800 and y 600. The four tiles it needs were
    // rendered for the first view, so it is drawn without another rendering.
    TDrawPage Across = DrawRequest({400, 300, 1200, 900}, 1224, 1584, 2.0);
    ASSERT_TRUE(Page_.GetDrawPageRegions(Across, DocumentViewKind));
    EXPECT_EQ(Across.Regions.size(), 4u);
    EXPECT_TRUE(RegionsShowTheirPlace(Across));
    EXPECT_EQ(ShownPixel(Across, 1000, 700), PixelAt(1000, 700));
    EXPECT_TRUE(Page_.PageRegionsAvailable({400, 300, 1200, 900}, 2.0));

    // Missing pixels: false, and no partial answer.
    TDrawPage Lower = DrawRequest({0, 1000, 800, 1584}, 1224, 1584, 2.0);
    EXPECT_FALSE(Page_.GetDrawPageRegions(Lower, DocumentViewKind));
    EXPECT_TRUE(Lower.IsEmpty());
    EXPECT_FALSE(Page_.PageRegionsAvailable({0, 1000, 800, 1584}, 2.0));

    // A refresh drops the tiles in sight and asks for them again.
    Request.Refresh = true;
    // The request's flag is cleared by the call that honours it. Left set, it would make the draw
    // after the rendering drop the tiles once more.
    EXPECT_FALSE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
    EXPECT_FALSE(Request.Refresh);
    EXPECT_TRUE(Request.IsEmpty());
    ASSERT_TRUE(RenderFor(Page_, Request));
    EXPECT_TRUE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
}

TEST_F(PageDrawTest, AZoomChangeDropsTheTilesAndStaleRenderResultsAreNotStored)
{
    TDrawPage AtTwo = DrawRequest({0, 0, 800, 600}, 1224, 1584, 2.0);
    // The answer is of no interest here; the call sets the page to zoom 2 and cuts its tiles.
    Page_.GetDrawPageRegions(AtTwo, DocumentViewKind);
    TAnnotationList Annotations;
    TPageRegionList Old;
    ASSERT_TRUE(Page_.GetPageRegionsToRender(AtTwo.VisibleRect, 800, &Annotations, &Old, DocumentViewKind, 1584, 1224,
                                             600, 2.0));
    // The pixels exist in Old alone so far. The page sees them when they are handed back, and that
    // gap is what the test is about.
    RenderRegions(Old);

    // The view moves to zoom 1 before the render thread stores its tiles.
    TDrawPage AtOne = DrawRequest({0, 0, 612, 600}, 612, 792, 1.0);
    EXPECT_FALSE(Page_.GetDrawPageRegions(AtOne, DocumentViewKind));
    EXPECT_EQ(Page_.DocZoom(), 1.0);
    // Old is emptied even though nothing was stored, so the caller cannot hand the outdated
    // regions in again.
    EXPECT_FALSE(Page_.UpdatePageRegionsAfterRender(Old, DocumentViewKind));
    EXPECT_TRUE(Old.empty());
    EXPECT_FALSE(Page_.GetCachedDocAvailable());
    // A request still queued for zoom 2 neither renders nor drops the new tiles.
    TPageRegionList Stale;
    // The page follows the view's zoom, not the renderer's: were this request accepted, the tiles
    // for zoom 1 would be lost before they were drawn.
    EXPECT_FALSE(Page_.GetPageRegionsToRender(AtTwo.VisibleRect, 800, &Annotations, &Stale, DocumentViewKind, 1584,
                                              1224, 600, 2.0));
    EXPECT_EQ(Page_.DocZoom(), 1.0);
    ASSERT_TRUE(RenderFor(Page_, AtOne));
    ASSERT_TRUE(Page_.GetDrawPageRegions(AtOne, DocumentViewKind));
    EXPECT_TRUE(RegionsShowTheirPlace(AtOne));

    // A region without pixels uses nothing and renders nothing.
    Page_.ClearAllCachedPageRegions();
    TPageRegionList Blank;
    // The regions are fetched but left without images, as after a rendering that failed, so
    // storing them must neither count bytes nor mark the page as cached.
    ASSERT_TRUE(Page_.GetPageRegionsToRender(AtOne.VisibleRect, 800, &Annotations, &Blank, DocumentViewKind, 792, 612,
                                             600, 1.0));
    EXPECT_FALSE(Page_.UpdatePageRegionsAfterRender(Blank, DocumentViewKind));
    EXPECT_FALSE(Page_.GetCachedDocAvailable());
    EXPECT_EQ(Page_.GetCachedDocSize(), 0);
}

TEST_F(PageDrawTest, AChangedAnnotationIsRenderedIntoCopiesOfTheTilesItCrosses)
{
    // A widget at page units (390, 50)-(410, 70): pixels (780, 100)-(820, 140)
    // at zoom 2, across the first two tiles.
    std::vector<PowerDocAnnot> Records{AnnotRecord(9, POWERDOC_ANNOT_SQUARE, {390, 50, 410, 70}),
                                       AnnotRecord(10, POWERDOC_ANNOT_SQUARE, {100, 700, 120, 720})};
    Page_.AddAnnotations(Chain(Records), 0xFFFFFFFF);
    TDrawPage Request = DrawRequest({0, 0, 1224, 600}, 1224, 1584, 2.0);
    Page_.GetDrawPageRegions(Request, DocumentViewKind);
    // The first rendering covers the tiles and leaves no annotation waiting, so the draw after it
    // succeeds.
    ASSERT_TRUE(RenderFor(Page_, Request));
    ASSERT_TRUE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
    ASSERT_TRUE(Request.LinkRects);
    EXPECT_TRUE(SameRect(Request.LinkRects->at(0), {780, 100, 820, 140}));
    const TDrawPage Before = Request; // the view still holds these images

    // The annotation far below, out of sight, does not hold up the drawing.
    Page_.SetAnnotationChanged(1);
    EXPECT_TRUE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
    // This annotation is in sight, and its old picture would be wrong, so the draw answers false
    // until it has been rendered again.
    Page_.SetAnnotationChanged(0);
    EXPECT_FALSE(Page_.GetDrawPageRegions(Request, DocumentViewKind));

    TAnnotationList Annotations;
    TPageRegionList Regions;
    // The tiles still have their pixels, so the one region to render is the annotation's own area.
    // The other changed annotation is out of sight and is not in the list.
    ASSERT_TRUE(Page_.GetPageRegionsToRender(Request.VisibleRect, 800, &Annotations, &Regions, DocumentViewKind, 1584,
                                             1224, 600, 2.0));
    ASSERT_EQ(Annotations.size(), 1u);
    EXPECT_EQ(Annotations[0]->ObjNum, 9);
    ASSERT_EQ(Regions.size(), 1u);
    EXPECT_TRUE(Regions[0].AnnotationArea);
    // The area carries the annotation's id, which lies above FirstAnnotationId, so it is not
    // confused with the id of a tile.
    EXPECT_EQ(Regions[0].Id, Annotations[0]->Id);
    EXPECT_GT(Regions[0].Id, FirstAnnotationId);
    // Marked before the regions are handed back, so that the page no longer counts the annotation
    // as waiting when the next draw comes.
    Annotations[0]->MarkRendered();
    RenderRegions(Regions);
    EXPECT_TRUE(Page_.UpdatePageRegionsAfterRender(Regions, DocumentViewKind));

    // The result is put together from tiles and annotation area, so marked and unmarked pixels
    // stand side by side and the check has to accept both.
    ASSERT_TRUE(Page_.GetDrawPageRegions(Request, DocumentViewKind));
    EXPECT_TRUE(RegionsShowTheirPlace(Request, AnnotationMark));
    // Points on both sides of the tile border at x 800, and the first and last pixel of the area:
    // right and bottom are exclusive, so (819, 139) is the last one inside.
    for (const auto& [X, Y] : {std::pair{790, 120}, {810, 120}, {780, 100}, {819, 139}})
        EXPECT_EQ(ShownPixel(Request, X, Y), PixelAt(X, Y) | AnnotationMark) << X << "," << Y;
    // One pixel beyond each of the four sides, where the picture must be unchanged.
    for (const auto& [X, Y] : {std::pair{779, 120}, {820, 120}, {790, 99}, {790, 140}})
        EXPECT_EQ(ShownPixel(Request, X, Y), PixelAt(X, Y)) << X << "," << Y;
    // What the view held before is as it was.
    EXPECT_EQ(ShownPixel(Before, 790, 120), PixelAt(790, 120));
    EXPECT_EQ(ShownPixel(Before, 810, 120), PixelAt(810, 120));
}

TEST_F(PageDrawTest, APagesOwnTilesAreTrimmedFarthestFirstToABudget)
{
    // Zoom 2 in a 400 x 300 view: six rows of four tiles, all rendered.
    TDrawPage Whole = DrawRequest({0, 0, 1224, 1584}, 1224, 1584, 2.0, 400, 300);
    // The columns are 400, 400, 400 and 24 wide, and the rows five times 300 and once 84 high,
    // together the full 1224 x 1584 pixels.
    Page_.GetDrawPageRegions(Whole, DocumentViewKind);
    ASSERT_TRUE(RenderFor(Page_, Whole));
    const std::int64_t All = Page_.GetCachedDocSize();
    ASSERT_EQ(All, std::int64_t{1224} * 1584 * 4);
    // Keep the top-left screen and about a third of the bytes.
    const ViewRect Keep{0, 0, 400, 300};
    // The answer is the number of bytes freed. A third of 7,755,264 is 2,585,088, well above the
    // screen to be kept, so the budget can be met.
    const std::int64_t Freed = Page_.TrimCachedPageRegions(Keep, All / 3);
    EXPECT_GT(Freed, 0);
    EXPECT_LE(Page_.GetCachedDocSize(), All / 3);
    EXPECT_EQ(Page_.GetCachedDocSize(), All - Freed);
    EXPECT_TRUE(Page_.PageRegionsAvailable(Keep, 2.0));
    // The far corner went first.
    EXPECT_FALSE(Page_.PageRegionsAvailable({1000, 1400, 1224, 1584}, 2.0));
    // The page is already below this budget, so nothing may be freed.
    EXPECT_EQ(Page_.TrimCachedPageRegions(Keep, All), 0);
    // Never what is in sight, even when the budget is smaller than that.
    Page_.TrimCachedPageRegions(Keep, 0);
    EXPECT_TRUE(Page_.PageRegionsAvailable(Keep, 2.0));
    EXPECT_TRUE(Page_.GetCachedDocAvailable());
}

TEST_F(PageDrawTest, OneThumbnailIsKeptAndASecondIsNotStored)
{
    TDrawPage Request = DrawRequest({0, 0, 61, 79}, 61, 79, 0.1);
    EXPECT_FALSE(Page_.GetDrawPageRegions(Request, ThumbnailViewKind));
    ASSERT_TRUE(RenderFor(Page_, Request, ThumbnailViewKind));
    ASSERT_TRUE(Page_.GetDrawPageRegions(Request, ThumbnailViewKind));
    ASSERT_EQ(Request.Regions.size(), 1u);
    // The cache key of a Qt image changes with its contents, so an equal key later shows that the
    // stored image was not replaced.
    const qint64 First = Request.Regions[0].Source.cacheKey();
    EXPECT_EQ(Page_.GetCachedThumbSize(), 61 * 4 * 79);
    EXPECT_FALSE(RenderFor(Page_, Request, ThumbnailViewKind)); // nothing left to render

    // Built by hand, as if a second rendering of the same thumbnail had been under way when the
    // first was stored.
    TPageRegionList Second(1);
    Second[0].Right = 61;
    Second[0].Bottom = 79;
    Second[0].Zoom = 0.1;
    Second[0].Kind = ThumbnailViewKind;
    RenderRegions(Second);
    EXPECT_FALSE(Page_.UpdatePageRegionsAfterRender(Second, ThumbnailViewKind));
    ASSERT_TRUE(Page_.GetDrawPageRegions(Request, ThumbnailViewKind));
    EXPECT_EQ(Request.Regions[0].Source.cacheKey(), First);

    Page_.MarkCachedThumbLastUse(0);
    EXPECT_EQ(Page_.GetCachedThumbLastUse(), 1u); // 0 stands for never
    // Dropping the thumbnail also resets its last use, so an empty entry does not look recently
    // used.
    Page_.ClearCachedThumb();
    EXPECT_EQ(Page_.GetCachedThumbLastUse(), 0u);
    EXPECT_EQ(Page_.GetCachedThumbSize(), 0);
}

// The render thread renders and trims while the user-interface thread draws
// and reads the pixels it was given; run under the thread sanitizer by the
// test script. Every drawn pixel must be the one of its place.
TEST_F(PageDrawTest, RenderingTrimmingAndPaintingConcurrently)
{
    std::vector<PowerDocAnnot> Records{AnnotRecord(9, POWERDOC_ANNOT_SQUARE, {390, 50, 410, 70})};
    Page_.AddAnnotations(Chain(Records), 0xFFFFFFFF);
    const ViewRect Views[] = {{0, 0, 800, 600}, {400, 300, 1200, 900}, {0, 900, 1224, 1500}, {100, 100, 700, 700}};
    // The index and the stop flag are atomic because both threads use them; the page itself must
    // do its own locking.
    std::atomic<int> View{0};
    std::atomic<bool> Done{false};
    std::thread Renderer([&] {
        for (int Round = 0; !Done.load(); ++Round) {
            const ViewRect Visible = Views[View.load() % 4];
            // The answer is ignored, since finding nothing to render is normal here.
            RenderFor(Page_, DrawRequest(Visible, 1224, 1584, 2.0));
            // The drops run on their own rhythm, every fifth and every eleventh round, so they hit
            // tiles that the other thread is asking for or has just been given.
            if (Round % 5 == 0)
                Page_.ClearCachedPageRegions(Views[(Round / 5) % 4]);
            if (Round % 11 == 0)
                Page_.ClearCachedDoc();
        }
    });
    int Drawn = 0;
    // Failures are gathered instead of asserted in the loop: an ASSERT would leave the test before
    // the join, and destroying a thread that can still be joined ends the process.
    bool AllInPlace = true;
    TDrawPage Held; // the last drawing stays in the view's hands
    for (int Round = 0; Round < 3000; ++Round) {
        // The view changes every 50 rounds, so 3000 rounds make 60 stretches, 15 for each of the
        // four areas.
        View.store(Round / 50);
        TDrawPage Request = DrawRequest(Views[(Round / 50) % 4], 1224, 1584, 2.0);
        // Marks the annotation as changed from this thread, so that copies of tiles are made while
        // earlier images are in use.
        if (Round % 97 == 0)
            Page_.SetAnnotationChanged(0);
        if (Page_.GetDrawPageRegions(Request, DocumentViewKind)) {
            ++Drawn;
            // The annotation may or may not be drawn at this moment, so its mark is accepted along
            // with the plain pixel.
            AllInPlace = AllInPlace && RegionsShowTheirPlace(Request, AnnotationMark);
            Held = std::move(Request);
        }
        // Checked in every round, also when nothing new was drawn: the images handed out must keep
        // their pixels although the renderer has since dropped or redrawn the tiles.
        AllInPlace = AllInPlace && RegionsShowTheirPlace(Held, AnnotationMark);
    }
    // The flag must be set before the join, as the renderer's loop ends on nothing else.
    Done.store(true);
    Renderer.join();
    EXPECT_TRUE(AllInPlace);
    TDrawPage Final = DrawRequest(Views[0], 1224, 1584, 2.0);
    // The renderer's last act may have been a drop, so a miss is allowed once; with one thread
    // left, a single rendering must then be enough.
    if (!Page_.GetDrawPageRegions(Final, DocumentViewKind)) {
        ASSERT_TRUE(RenderFor(Page_, Final));
        ASSERT_TRUE(Page_.GetDrawPageRegions(Final, DocumentViewKind));
    }
    EXPECT_TRUE(RegionsShowTheirPlace(Final, AnnotationMark));
    // Recorded and not checked, because how many draws succeed depends on the timing of the
    // threads.
    RecordProperty("Drawn", Drawn);
}

} // namespace
