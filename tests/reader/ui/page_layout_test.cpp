/*
 * Checks the arithmetic of TDocMViewLayout without a window: where pages go, which zoom a mode
 * gives, how far the view scrolls and which page is current. The Layout subclass stands in for the
 * widget and records the scroll bars, repaints and moves it is asked for. Most tests set up pages
 * with Fill(), whose EndUpdate() ends the batch, then make one or more calls and compare the
 * result with figures worked out by hand. Page places are measured from the document's top-left
 * corner, the scroll position is the point of the document at the client's origin, and gaps do not
 * grow with the zoom.
 */
#include "reader/ui/page_layout.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace kstv;

// A layout without a window that records what it asks of the widget.
class Layout : public TDocMViewLayout {
public:
    // When false, Relayout() is refused. The renumbering tests use this to see the page list as
    // MovePages() and RemovePages() leave it.
    bool Allowed = true;
    int Repaints = 0;
    ScrollBarSetting Horz, Vert;
    // Each entry is the change in scroll position after clamping, new minus old, not the position
    // itself.
    std::vector<std::pair<std::int64_t, std::int64_t>> Moves;

protected:
    bool CanLayout() const override { return Allowed; }
    void ApplyScrollBars(const ScrollBarSetting& H, const ScrollBarSetting& V) override
    {
        Horz = H;
        Vert = V;
    }
    void RepaintAll() override { ++Repaints; }
    void OriginMoved(std::int64_t DX, std::int64_t DY) override { Moves.emplace_back(DX, DY); }
};

struct Size {
    std::int32_t Width, Height;
};

// A document view at a fixed zoom of 1 with the given pages and gaps.
void Fill(Layout& L, const std::vector<Size>& Sizes, std::int32_t Gap, std::int32_t Columns, Size Client)
{
    L.SetClientSize(Client.Width, Client.Height);
    L.SetHorzGap(Gap);
    L.SetVertGap(Gap);
    L.SetColumns(Columns);
    L.SetZoom(ZoomFixed, 1.0);
    for (std::size_t I = 0; I < Sizes.size(); ++I)
        L.AddPage(static_cast<std::int32_t>(I + 1), Sizes[I].Width, Sizes[I].Height);
    L.EndUpdate();
}

// Rows and columns count from 1. The cell is the slot in the grid, and the page may be smaller and
// stand further in, so the two corners can differ.
struct Placement {
    std::int32_t Row, Column;
    std::int64_t CellLeft, CellTop, PageLeft, PageTop, PageWidth, PageHeight;
};

void ExpectPlacements(const Layout& L, const std::vector<Placement>& Expected)
{
    ASSERT_EQ(L.Pages().size(), Expected.size());
    for (std::size_t I = 0; I < Expected.size(); ++I) {
        const TDocPageInfo& P = L.Pages()[I];
        const Placement& E = Expected[I];
        EXPECT_EQ(P.Row, E.Row) << "page " << I + 1;
        EXPECT_EQ(P.Column, E.Column) << "page " << I + 1;
        EXPECT_EQ(P.CellLeft, E.CellLeft) << "page " << I + 1;
        EXPECT_EQ(P.CellTop, E.CellTop) << "page " << I + 1;
        EXPECT_EQ(P.PageLeft, E.PageLeft) << "page " << I + 1;
        EXPECT_EQ(P.PageTop, E.PageTop) << "page " << I + 1;
        EXPECT_EQ(P.PageWidth, E.PageWidth) << "page " << I + 1;
        EXPECT_EQ(P.PageHeight, E.PageHeight) << "page " << I + 1;
    }
}

TEST(PageLayoutTest, TwoColumnsPutAnOddFirstPageAloneOnTheRightAndFacingPagesMeetAtTheGap)
{
    // Five is odd, so page 1 takes column 2 alone and the later pages pair up. The columns are 100
    // wide, at 10 and 10 + 100 + 10 = 120. Page 2 is 80 wide and ends at its cell's right edge,
    // 110, hence left 30. Page 4 is 150 high in a row of 200, hence top 430 + 25 = 455. The height
    // is 3 * 210 + 10 = 640.
    Layout Five;
    Fill(Five, {{100, 200}, {80, 200}, {100, 200}, {100, 150}, {100, 200}}, 10, 2, {230, 300});
    ExpectPlacements(Five, {
                               {1, 2, 120, 10, 120, 10, 100, 200},
                               {2, 1, 10, 220, 30, 220, 80, 200}, // right-aligned in its cell
                               {2, 2, 120, 220, 120, 220, 100, 200},
                               {3, 1, 10, 430, 10, 455, 100, 150}, // centred in the row's height
                               {3, 2, 120, 430, 120, 430, 100, 200},
                           });
    EXPECT_EQ(Five.TotalWidth(), 230);
    EXPECT_EQ(Five.TotalHeight(), 640);
    EXPECT_EQ(Five.ColumnsInEffect(), 2);

    // With an even number of pages the first row is full, so page 1 starts in column 1.
    Layout Four;
    Fill(Four, {{100, 200}, {100, 200}, {100, 200}, {100, 200}}, 10, 2, {230, 300});
    EXPECT_EQ(Four.Pages()[0].Column, 1);
    EXPECT_EQ(Four.Pages()[0].PageLeft, 10);
    EXPECT_EQ(Four.Pages()[1].PageLeft, 120);
}

// A fit mode takes the gaps off the client first, then divides by the largest page. Width 320
// gives (320 - 20) / 600 = 0.5 and height 420 gives (420 - 20) / 800 = 0.5; fitting the page takes
// the smaller of the two. When the gaps leave nothing, the result is MinViewZoom.
struct ZoomModeCase {
    const char* Name;
    std::uint8_t Mode;
    Size Client;
    double Zoom;
};

// Pages 600 x 800 and 300 x 400, one column, gaps of 10.
const ZoomModeCase kZoomModeCases[] = {
    {"FitWidthOfTheWiderPage", ZoomFitWidth, {620, 500}, 1.0},
    {"FitWidthHalf", ZoomFitWidth, {320, 500}, 0.5},
    {"FitHeightHalf", ZoomFitHeight, {320, 420}, 0.5},
    {"FitPageHalf", ZoomFitPage, {620, 420}, 0.5},
    {"FitPageByTheWidth", ZoomFitPage, {320, 2000}, 0.5},
    {"FitPageDouble", ZoomFitPage, {1220, 1620}, 2.0},
    {"Fixed", ZoomFixed, {5000, 5000}, 1.0},
    {"FitWidthNarrowerThanTheGaps", ZoomFitWidth, {10, 10}, MinViewZoom}, // narrower than the gaps
    {"FitHeightWithoutHeight", ZoomFitHeight, {10, 0}, MinViewZoom},
};

class PageLayoutZoomMode : public ::testing::TestWithParam<ZoomModeCase> {};

TEST_P(PageLayoutZoomMode, SetsTheZoom)
{
    const ZoomModeCase& C = GetParam();
    Layout L;
    Fill(L, {{600, 800}, {300, 400}}, 10, 1, C.Client);
    // Fill() has already set a fixed zoom of 1, which is why the Fixed row expects 1 whatever the
    // client size.
    L.SetZoomMode(C.Mode);
    EXPECT_DOUBLE_EQ(L.Zoom(), C.Zoom) << int{C.Mode} << " " << C.Client.Width << "x" << C.Client.Height;
    for (const TDocPageInfo& P : L.Pages())
        EXPECT_DOUBLE_EQ(P.Zoom, C.Zoom);
    if (C.Mode != ZoomFixed) {
        EXPECT_DOUBLE_EQ(L.FixedZoom(), C.Zoom); // the fit modes hand their zoom to the fixed mode
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, PageLayoutZoomMode, ::testing::ValuesIn(kZoomModeCases), kestrova::test::RowName());

TEST(PageLayoutTest, FitWidthCentresTheNarrowerPage)
{
    // Fit width at 0.5: the narrower page is centred in the column.
    Layout L;
    // The zoom is (320 - 20) / 600 = 0.5, so the pages become 300 x 400 and 150 x 200. The second
    // is placed at 10 + (300 - 150) / 2 = 85 and starts at 10 + 400 + 10 = 420.
    Fill(L, {{600, 800}, {300, 400}}, 10, 1, {320, 500});
    L.SetZoomMode(ZoomFitWidth);
    ExpectPlacements(L, {{1, 1, 10, 10, 10, 10, 300, 400}, {2, 1, 10, 420, 85, 420, 150, 200}});
    EXPECT_EQ(L.TotalWidth(), 320);
    EXPECT_EQ(L.TotalHeight(), 630);
}

// Thumbnail cells are 100 wide with gaps of 4, so N columns need 104 * N + 4 pixels: 212 holds
// two, 211 only one. Below 108 not even one fits, the count is 0 and all five pages go into a
// single row. With two columns page 5 lands in column 1, so an odd first page is not set apart
// here as it is in a document view.
struct ThumbnailWidth {
    const char* Name;
    std::int32_t ClientWidth, Columns;
    std::int32_t LastRow, LastColumn;
};

const ThumbnailWidth kThumbnailWidths[] = {{"TwoColumns", 212, 2, 3, 1},
                                           {"OneColumn", 211, 1, 5, 1},
                                           {"TooNarrowForOne", 100, 0, 1, 5},
                                           {"NoWidth", 0, 0, 1, 5}};

class PageLayoutThumbnailColumns : public ::testing::TestWithParam<ThumbnailWidth> {};

TEST_P(PageLayoutThumbnailColumns, AsManyAsFit)
{
    const ThumbnailWidth& C = GetParam();
    Layout L;
    // The mode has to be set before the columns: -1, for as many as fit, is refused in document
    // mode.
    L.SetDocumentMode(0);
    L.SetClientSize(C.ClientWidth, 300);
    L.SetColumns(-1);
    for (int I = 1; I <= 5; ++I)
        L.AddPage(I, 612, 792);
    L.Relayout(false);
    EXPECT_EQ(L.ColumnsInEffect(), C.Columns) << C.ClientWidth;
    EXPECT_EQ(L.Pages().back().Row, C.LastRow) << C.ClientWidth;
    EXPECT_EQ(L.Pages().back().Column, C.LastColumn) << C.ClientWidth;
    // There is no common zoom in this mode, since each page is fitted to its cell by itself.
    EXPECT_DOUBLE_EQ(L.Zoom(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Widths, PageLayoutThumbnailColumns, ::testing::ValuesIn(kThumbnailWidths),
                         kestrova::test::RowName());

TEST(PageLayoutTest, ALandscapeThumbnailIsFittedToItsCell)
{
    // A landscape page in a 100 x 100 cell: fitted to the width, centred.
    Layout L;
    L.SetDocumentMode(0);
    L.AddPage(1, 200, 100);
    L.AddPage(2, 100, 400);
    L.EndUpdate();
    // Page 1 is scaled by 0.5 to 100 x 50 and moved down by 25 to 29. Page 2 is scaled by 0.25 to
    // 25 x 100; half of the 75 left over is 37.5, which ends up as 41 after the gap of 4 and
    // rounding down.
    ExpectPlacements(L, {{1, 1, 4, 4, 4, 29, 100, 50}, {2, 1, 4, 108, 41, 108, 25, 100}});
    EXPECT_EQ(L.TotalWidth(), 108);
    EXPECT_EQ(L.TotalHeight(), 212);
}

TEST(PageLayoutTest, DocumentModeAcceptsNoReturnFromThumbnailsAndColumnsInRange)
{
    Layout L;
    // Neither 11 nor -1 takes effect in document mode, while 0 does: it puts all pages in one row.
    // Once thumbnails are on, -1 is accepted too.
    L.SetColumns(11);
    EXPECT_EQ(L.Columns(), 1);
    L.SetColumns(-1);
    EXPECT_EQ(L.Columns(), 1);
    L.SetColumns(0);
    EXPECT_EQ(L.Columns(), 0);
    L.SetDocumentMode(0);
    // Going back is ignored without an error, so a layout that has become a thumbnail view stays
    // one.
    L.SetDocumentMode(1);
    EXPECT_EQ(L.DocumentMode(), 0);
    L.SetColumns(-1);
    EXPECT_EQ(L.Columns(), -1);
    L.SetZoomMode(ZoomFixed); // thumbnails have no zoom mode
    EXPECT_EQ(L.ZoomMode(), ZoomFitWidth);
}

TEST(PageLayoutTest, ManyPagesInOneRowAndDegenerateSizesStaySound)
{
    Layout Row;
    std::vector<Size> Sizes(30, Size{100, 100});
    Fill(Row, Sizes, 4, 0, {400, 400});
    // With 0 columns set, the count in effect is the number of pages, which may go beyond what
    // SetColumns() itself accepts.
    EXPECT_EQ(Row.ColumnsInEffect(), 30);
    EXPECT_EQ(Row.Pages().back().Row, 1);
    EXPECT_EQ(Row.Pages().back().CellLeft, 29 * 104 + 4);
    EXPECT_EQ(Row.TotalWidth(), 30 * 104 + 4);

    // A zero or negative base size counts as 1.
    Layout Zero;
    Fill(Zero, {{0, 0}, {-5, 100}}, 10, 1, {400, 400});
    Zero.SetZoomMode(ZoomFitPage);
    EXPECT_GT(Zero.Zoom(), 0);
    EXPECT_EQ(Zero.Pages()[0].PageWidth, Zero.Pages()[1].PageWidth);

    // 2000 pages of 200 inches at 6400 %: the extent needs 64 bits.
    Layout Huge;
    Fill(Huge, std::vector<Size>(2000, Size{14400, 14400}), 10, 1, {800, 600});
    Huge.SetZoom(ZoomFixed, 64.0);
    EXPECT_EQ(Huge.Pages().back().PageHeight, 921600);
    EXPECT_EQ(Huge.TotalHeight(), 2000LL * (921600 + 10) + 10);
    // The target is the page's top less the gap above it. The last page is far taller than the
    // client, so the scroll limit does not interfere.
    Huge.GoToPage(2000, 0, true, false, true, 0);
    EXPECT_EQ(Huge.ScrollY(), Huge.Pages().back().PageTop - 10);
    EXPECT_EQ(Huge.CurrentIndex(), 1999);
}

TEST(PageLayoutTest, RelayoutKeepsTheRelativePositionAndIsRefusedWhileRunning)
{
    Layout L;
    Fill(L, std::vector<Size>(10, Size{100, 1000}), 0, 1, {100, 500});
    EXPECT_EQ(L.TotalHeight(), 10000);
    // -1 leaves that axis where it is. 5000 of 10000 is half way down, and after doubling the zoom
    // the position is again half way, 10000 of 20000.
    L.ScrollTo(-1, 5000);
    L.SetZoom(ZoomFixed, 2.0);
    EXPECT_EQ(L.TotalHeight(), 20000);
    EXPECT_EQ(L.ScrollY(), 10000);
    EXPECT_EQ(L.ScrollX(), 0);

    // A smaller extent pulls the origin back to its maximum.
    L.SetZoom(ZoomFixed, 0.05);
    // Ten pages of 50 pixels fill exactly the client's 500, so the furthest scroll position is 0.
    EXPECT_EQ(L.TotalHeight(), 500);
    EXPECT_EQ(L.ScrollY(), 0);

    // Starts at -1 so that a callback that was not run can be told from a nested Relayout() that
    // returned false.
    int Inner = -1;
    L.OnLayoutDone = [&](const std::vector<TDocPageInfo>&) { Inner = L.Relayout(false); };
    EXPECT_TRUE(L.Relayout(false));
    EXPECT_EQ(Inner, 0);
    L.OnLayoutDone = nullptr;

    // A refused layout must also leave the screen alone, hence the repaint count taken beforehand.
    L.Allowed = false;
    const int Repaints = L.Repaints;
    EXPECT_FALSE(L.Relayout(false));
    EXPECT_EQ(L.Repaints, Repaints);
}

TEST(PageLayoutTest, ScrollBarScale)
{
    Layout L;
    Fill(L, std::vector<Size>(10, Size{100, 1000}), 0, 1, {100, 500});
    L.ScrollTo(-1, 5000);
    L.RefreshLayout();
    EXPECT_FALSE(L.Horz.Needed);
    ASSERT_TRUE(L.Vert.Needed);
    // The bar's range is 16 bits wide, so document pixels are divided by a scale: 9999 / 65536,
    // about 0.1526, for a height of 10000. The client's 500 pixels become a thumb of 3277 and the
    // position 5000 becomes 32771. The width equals the client's, so no horizontal bar is needed.
    EXPECT_DOUBLE_EQ(L.Vert.Scale, 9999.0 / 65536);
    EXPECT_EQ(L.Vert.PageSize, 3277);
    EXPECT_EQ(L.Vert.Position, 32771);
    EXPECT_DOUBLE_EQ(L.VertScale(), 9999.0 / 65536);

    // Expected positions after one action from 5000. A line is 500 / 8 = 62. Thumb position 32771
    // scales back to 4999.96 and is cut to 4999, so a round trip through the bar can lose a pixel;
    // 65535 gives 9998, which is held at the limit of 9500.
    struct Case {
        ScrollCode Code;
        std::int32_t Position;
        std::int64_t Y;
    };
    // Line steps: client height / 8 + the gap (0); page steps: the client height.
    const Case Cases[] = {
        {ScrollCode::LineDown, 0, 5062},
        {ScrollCode::LineUp, 0, 4938},
        {ScrollCode::PageDown, 0, 5500},
        {ScrollCode::PageUp, 0, 4500},
        {ScrollCode::ThumbTrack, 32771, 4999},
        {ScrollCode::ThumbPosition, 65535, 9500},
        {ScrollCode::Top, 0, 0},
        {ScrollCode::Bottom, 0, 9500},
        {ScrollCode::EndScroll, 0, 5000},
    };
    for (const Case& C : Cases) {
        // Back to 5000 for each case, and before OnScroll is set, so that only the action itself
        // is counted. One call is expected even for EndScroll, which moves nothing.
        L.ScrollTo(-1, 5000);
        int Scrolls = 0;
        L.OnScroll = [&](int) { ++Scrolls; };
        L.ScrollBarAction(true, C.Code, C.Position);
        EXPECT_EQ(L.ScrollY(), C.Y) << static_cast<int>(C.Code);
        EXPECT_EQ(Scrolls, 1);
        L.OnScroll = nullptr;
    }
    // Without thumb tracking, dragging has no effect on the position.
    L.VertParams.ThumbTracking = false;
    L.ScrollBarAction(true, ScrollCode::ThumbTrack, 0);
    EXPECT_EQ(L.ScrollY(), 5000);
    // A line step set here replaces the one worked out from the client height.
    L.VertParams.LineScroll = 25;
    L.ScrollBarAction(true, ScrollCode::LineDown, 0);
    EXPECT_EQ(L.ScrollY(), 5025);
}

TEST(PageLayoutTest, WheelStepsByWholeNotches)
{
    Layout L;
    Fill(L, std::vector<Size>(10, Size{100, 1000}), 4, 1, {108, 400});
    L.ScrollTo(-1, 1000);
    const std::int64_t Step = 400 / 8 + 4;
    // These cases run in order on one layout and each continues from the last. A notch is 120 and
    // moves one step of 54. The first 60 moves nothing but is remembered, and the second completes
    // the notch. The last row takes ten steps up from 1054, giving 514.
    struct Case {
        std::int32_t Delta;
        std::int64_t Y;
    };
    const Case Cases[] = {{0, 1000},    {120, 1000 - Step},  {60, 1000 - Step},      {60, 1000 - 2 * Step},
                          {-240, 1000}, {-120, 1000 + Step}, {1200, 1000 - 9 * Step}};
    for (const Case& C : Cases) {
        L.Wheel(C.Delta);
        EXPECT_EQ(L.ScrollY(), C.Y) << C.Delta;
    }
}

TEST(PageLayoutTest, ScrollToClampsAndReportsTheMove)
{
    Layout L;
    Fill(L, std::vector<Size>(3, Size{500, 500}), 0, 1, {200, 200});
    // The document is 500 x 1500 and the client 200 x 200, so the limits are 300 and 1300; the
    // requested 2000 is cut to 1300.
    L.ScrollTo(100, 2000);
    EXPECT_EQ(L.ScrollX(), 100);
    EXPECT_EQ(L.ScrollY(), 1300);
    EXPECT_EQ(L.CurrentIndex(), 2); // the current page follows the position
    L.ScrollTo(-1, 1000);
    // Page 3 overhangs the client on both sides of the width: the first page
    // whose bottom reaches the origin becomes current.
    EXPECT_EQ(L.CurrentIndex(), 1);
    EXPECT_EQ(L.ScrollX(), 100);
    L.ScrollTo(100, 1000); // unchanged: nothing happens
    // The repeated ScrollTo() adds no entry, and the first move shows the 1300 actually reached.
    const std::vector<std::pair<std::int64_t, std::int64_t>> Moves = {{100, 1300}, {0, -300}};
    EXPECT_EQ(L.Moves, Moves);
}

TEST(PageLayoutTest, HitTestsAndVisibility)
{
    Layout L;
    Fill(L, {{100, 200}, {80, 200}, {100, 200}, {100, 150}, {100, 200}}, 10, 2, {230, 300});
    struct Point {
        std::int64_t X, Y;
        std::int32_t Index;
    };
    // Right and bottom edges count as part of the page: page 1 spans 120 to 220 and 10 to 210.
    // Points in a cell but outside its page miss, such as (29, 220) left of the narrow page 2 and
    // (15, 440) above the centred page 4.
    const Point Points[] = {{120, 10, 0}, {119, 10, -1}, {220, 210, 0}, {221, 210, -1},
                            {30, 220, 1}, {29, 220, -1}, {10, 300, -1}, {15, 440, -1}};
    for (const Point& P : Points)
        EXPECT_EQ(L.PageAtPoint(P.X, P.Y), P.Index) << P.X << "," << P.Y;

    ViewPoint Inside;
    std::int32_t Number = 0;
    // Returns the index, 1, and gives the page number, 2, separately. Inside is measured from the
    // page's corner at (30, 220).
    EXPECT_EQ(L.PageHitTest(35, 225, Inside, Number), 1);
    EXPECT_EQ(Number, 2);
    EXPECT_EQ(Inside.X, 5);
    EXPECT_EQ(Inside.Y, 5);

    // 2 means wholly in view, 1 partly and 0 not. The client shows heights 0 to 300: page 1 ends
    // at 210, page 2 runs from 220 to 420 and page 4 starts at 455. Indexes out of range also give
    // 0.
    EXPECT_EQ(L.PageVisibility(0), 2);
    EXPECT_EQ(L.PageVisibility(1), 1);
    EXPECT_EQ(L.PageVisibility(3), 0);
    EXPECT_EQ(L.PageVisibility(-1), 0);
    EXPECT_EQ(L.PageVisibility(5), 0);

    L.ScrollTo(-1, 100);
    // The point is given in client pixels: 125 plus the scroll position of 100 is the same 225 as
    // before.
    EXPECT_EQ(L.PageHitTest(35, 125, Inside, Number), 1);
    EXPECT_EQ(Inside.Y, 5);

    // A page that overhangs the client area on both sides of an axis.
    L.SetClientSize(50, 300);
    L.ScrollTo(40, -1);
    // The client now shows 40 to 90 of page 2, which spans 30 to 110. With both edges outside the
    // result is 0, so 0 does not mean that no part of the page shows.
    EXPECT_EQ(L.PageVisibility(1), 0);

    EXPECT_EQ(L.PageIndexByNumber(3), 2);
    EXPECT_EQ(L.PageIndexByNumber(6), -1);
}

// Index and Y are the current page's index and the vertical position after the key, starting from
// index 4 and 110. Up and Down scroll by a line, 120 / 8 + 10 = 25, and keep the current page. The
// others choose a page; the view stays put if that page is in view, as for Left and Right, and
// otherwise moves to its row's top less the gap.
struct NavigationKey {
    const char* Name;
    int Kind;
    std::int32_t Index;
    std::int64_t Y;
};

// 9 pages of 100 x 100 in 3 columns, gaps 10: rows at 10, 120 and 230;
// the client shows 120 pixels, from 110 (row 2 fully visible, page 5 current).
const NavigationKey kNavigationKeys[] = {
    {"Left", 0, 3, 110}, {"Right", 1, 5, 110},  {"PageUp", 2, 1, 0},   {"PageDown", 3, 7, 220}, {"Home", 4, 0, 0},
    {"End", 5, 8, 220},  {"ARowOn", 6, 7, 220}, {"ARowBack", 7, 1, 0}, {"Up", 8, 4, 85},        {"Down", 9, 4, 135},
};

class PageLayoutNavigation : public ::testing::TestWithParam<NavigationKey> {};

TEST_P(PageLayoutNavigation, MovesTheCurrentPageAndTheView)
{
    const NavigationKey& C = GetParam();
    Layout L;
    Fill(L, std::vector<Size>(9, Size{100, 100}), 10, 3, {340, 120});
    L.ScrollTo(-1, 110);
    // Set after scrolling, because ScrollTo() chooses a current page of its own.
    L.SetCurrentPage(4, -1, false, -1);
    L.Navigate(C.Kind);
    EXPECT_EQ(L.CurrentIndex(), C.Index) << C.Kind;
    EXPECT_EQ(L.ScrollY(), C.Y) << C.Kind;
}

INSTANTIATE_TEST_SUITE_P(Keys, PageLayoutNavigation, ::testing::ValuesIn(kNavigationKeys), kestrova::test::RowName());

TEST(PageLayoutTest, NavigateInOneRowPageUpAndDownGoOnePage)
{
    // With every page in one row, Page Up and Down go one page.
    Layout Row;
    Fill(Row, std::vector<Size>(4, Size{100, 100}), 10, 0, {200, 120});
    Row.SetCurrentPage(1, -1, false, -1);
    Row.Navigate(3);
    EXPECT_EQ(Row.CurrentIndex(), 2);
    // The view moves just far enough: going right, page 3's right edge at 330 and the gap after it
    // come into view; going back, page 2's left edge at 120 less the gap gives 110.
    EXPECT_EQ(Row.ScrollX(), 330 + 10 - 200);
    EXPECT_EQ(Row.ScrollY(), 0);
    Row.Navigate(2);
    EXPECT_EQ(Row.CurrentIndex(), 1);
    EXPECT_EQ(Row.ScrollX(), 110);
}

// Page Down from the top to the end and Page Up back: each screen meets or
// overlaps the one before, so nothing is passed over, and a page that fits
// is shown from its top.
TEST(PageLayoutTest, PageDownAndPageUpPassOverNothing)
{
    // Client 200 x 120: a page step of 120 - 120 / 8 = 105.
    for (const std::int32_t Height : {90, 100, 250, 400}) {
        SCOPED_TRACE(Height);
        Layout L;
        Fill(L, std::vector<Size>(4, Size{100, Height}), 10, 1, {200, 120});
        std::int64_t MaxX = 0, MaxY = 0;
        L.MaxScroll(MaxX, MaxY);
        // Down to the end first, then up again on the same layout from wherever that finished.
        for (const int Kind : {3, 2}) {
            const bool Down = Kind == 3;
            int Presses = 0;
            // The limit of 100 presses ends the loop if navigation gets stuck, and the check after
            // the loop then fails.
            while ((Down ? L.ScrollY() < MaxY : L.ScrollY() > 0) && ++Presses < 100) {
                const std::int64_t Before = L.ScrollY();
                L.Navigate(Kind);
                const std::int64_t Moved = Down ? L.ScrollY() - Before : Before - L.ScrollY();
                EXPECT_GE(Moved, 0);
                // A move of more than the client's 120 pixels would leave a strip that neither
                // screen showed.
                EXPECT_LE(Moved, 120) << "a part of the document was passed over at " << Before;
                const TDocPageInfo& Current = L.Pages()[static_cast<std::size_t>(L.CurrentIndex())];
                // Applies to heights 90 and 100, where the page and both gaps fit the client. The
                // view then stands one gap above the current page, except at the end, where the
                // scroll limit comes first.
                if (Down && Height + 20 <= 120) {
                    EXPECT_EQ(L.ScrollY(), std::min(MaxY, Current.PageTop - 10));
                }
            }
            EXPECT_LT(Presses, 100);
        }
        // At either end a further press changes nothing.
        L.Navigate(2);
        EXPECT_EQ(L.ScrollY(), 0);
        EXPECT_EQ(L.CurrentIndex(), 0);
        L.ScrollTo(-1, MaxY);
        // At the bottom, ScrollTo() may settle on an earlier page, so the last one is made current
        // explicitly.
        L.SetCurrentPage(3, -1, false, -1);
        L.Navigate(3);
        EXPECT_EQ(L.ScrollY(), MaxY);
        EXPECT_EQ(L.CurrentIndex(), 3);
    }
}

TEST(PageLayoutTest, CurrentPageEventsOnlyDuringUserInput)
{
    Layout L;
    Fill(L, std::vector<Size>(3, Size{100, 100}), 10, 1, {120, 120});
    std::vector<std::pair<std::int32_t, std::int64_t>> Selected;
    L.OnImageSelect = [&](std::int32_t Number, ViewPoint Point) { Selected.emplace_back(Number, Point.X); };
    L.SetCurrentPage(1, 20, false, 30);
    EXPECT_TRUE(Selected.empty());
    // The point is kept relative to page 2, whose corner is at (10, 120), and can be negative: 20
    // - 10 = 10 and 30 - 120 = -90.
    EXPECT_EQ(L.CurrentPoint().X, 10);
    EXPECT_EQ(L.CurrentPoint().Y, 30 - 120);
    L.InUserInput = true;
    L.SetCurrentPage(2, -1, true, 5);
    L.SetCurrentPage(2, 5, true, 5); // already current: ignored
    L.SetCurrentPage(7, 5, true, 5); // no such page
    // Of the three calls only the first is reported. It passes the page number 3, not the index 2,
    // and hands on the X of -1 as it is, without making it relative to the page.
    ASSERT_EQ(Selected.size(), 1u);
    EXPECT_EQ(Selected[0].first, 3);
    EXPECT_EQ(Selected[0].second, -1);
}

TEST(PageLayoutTest, GoToPage)
{
    Layout L;
    Fill(L, std::vector<Size>(5, Size{400, 400}), 10, 1, {200, 200});
    // There is no page 9, so neither the position nor the current page changes.
    L.GoToPage(9, 0, true, false, true, 0);
    EXPECT_EQ(L.ScrollY(), 0);
    EXPECT_EQ(L.CurrentIndex(), 0);

    L.GoToPage(3, 0, true, false, true, 0);
    EXPECT_EQ(L.CurrentIndex(), 2);
    EXPECT_EQ(L.ScrollX(), 0);
    // Page 3 starts at 10 + 2 * 410 = 830, and the view stops one gap before it.
    EXPECT_EQ(L.ScrollY(), 820);

    // Centred on a point of the page: offset minus half the client.
    L.GoToPage(3, 300, false, true, false, 250);
    EXPECT_EQ(L.ScrollX(), 10 + 300 - 100);
    EXPECT_EQ(L.ScrollY(), 830 + 250 - 100);
    // A target above the document's top scrolls to the top instead of staying.
    L.GoToPage(1, 0, false, true, false, 0);
    // Both axes come out at 10 + 0 - 100 = -90 and are held at 0.
    EXPECT_EQ(L.ScrollX(), 0);
    EXPECT_EQ(L.ScrollY(), 0);
}

std::vector<std::int32_t> Numbers(const Layout& L)
{
    std::vector<std::int32_t> Result;
    for (const TDocPageInfo& P : L.Pages())
        Result.push_back(P.PageNumber);
    return Result;
}

// Target says how many of the pages that stay put come before the moved ones. Moving page 1 to 3
// gives the order 2, 3, 4, 1, 5, so page 1 becomes number 4 and Numbers is {4, 1, 2, 3, 5}. Moved
// pages keep their document order however they are listed, and duplicates and numbers without a
// page are skipped. A target below 0 or above the page count changes nothing.
struct PageMove {
    const char* Name;
    std::int32_t Target;
    std::vector<std::int32_t> Moved;
    std::vector<std::int32_t> Numbers; // of the pages once numbered 1..5
};

const PageMove kPageMoves[] = {
    {"ToTheFront", 0, {3}, {2, 3, 1, 4, 5}},
    {"TheFirstToTheEnd", 5, {1}, {5, 1, 2, 3, 4}},
    {"TheFirstIntoTheMiddle", 3, {1}, {4, 1, 2, 3, 5}},
    {"BeyondTheEnd", 6, {1}, {1, 2, 3, 4, 5}},
    {"BeforeItself", 3, {4, 5}, {1, 2, 3, 4, 5}},
    {"OntoItself", 4, {5}, {1, 2, 3, 4, 5}},
    {"NothingMoved", 0, {}, {1, 2, 3, 4, 5}},
    {"SeveralWithDuplicates", 1, {5, 4, 4, 0}, {1, 4, 5, 2, 3}},
    {"ANegativeTarget", -1, {1}, {1, 2, 3, 4, 5}},
};

class PageLayoutMove : public ::testing::TestWithParam<PageMove> {};

TEST_P(PageLayoutMove, RenumbersThePages)
{
    const PageMove& C = GetParam();
    Layout L;
    L.Allowed = false;
    for (int I = 1; I <= 5; ++I)
        L.AddPage(I, 100, 100);
    L.MovePages(C.Target, C.Moved);
    EXPECT_EQ(Numbers(L), C.Numbers) << C.Target;
    // Moving changes PageNumber alone. The entries stay in their old order and ConfirmedNumber
    // keeps the old numbers until the owner has confirmed them.
    for (std::size_t I = 0; I < 5; ++I)
        EXPECT_EQ(L.Pages()[I].ConfirmedNumber, static_cast<std::int32_t>(I + 1));
}

INSTANTIATE_TEST_SUITE_P(Moves, PageLayoutMove, ::testing::ValuesIn(kPageMoves), kestrova::test::RowName());

TEST(PageLayoutTest, RemovedPagesLoseTheirNumbers)
{
    Layout L;
    L.Allowed = false;
    for (int I = 1; I <= 5; ++I)
        L.AddPage(I, 100, 100);
    L.RemovePages({4, 2, 2});
    // Removed pages stay in the list with number 0 while the rest close up, and naming page 2
    // twice removes it once.
    EXPECT_EQ(Numbers(L), (std::vector<std::int32_t>{1, 0, 2, 0, 3}));
}

TEST(PageLayoutTest, TheOwnerConfirmsRenumberedPagesDuringTheLayout)
{
    Layout L;
    Fill(L, std::vector<Size>(5, Size{100, 100}), 10, 1, {120, 120});
    L.GoToPage(5, 0, true, false, true, 0);
    L.RemovePages({2, 4});
    int Events = 0;
    L.OnPagesRenumbered = [&](std::vector<TDocPageInfo>& Pages, std::int32_t& Current) {
        ++Events;
        // Current arrives as the old number. The owner drops the pages numbered 0, confirms the
        // others and translates the current page: old page 5 is now page 3.
        EXPECT_EQ(Current, 5);
        std::erase_if(Pages, [](const TDocPageInfo& P) { return P.PageNumber == 0; });
        // The difference between the two numbers is what calls for the event; once they agree, the
        // next layout raises none.
        for (TDocPageInfo& P : Pages)
            P.ConfirmedNumber = P.PageNumber;
        Current = 3;
    };
    L.RefreshLayout();
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(Numbers(L), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(L.TotalHeight(), 3 * 110 + 10);
    EXPECT_EQ(L.CurrentIndex(), 2);
    EXPECT_EQ(L.CurrentPageNumber(), 3);
    L.RefreshLayout(); // confirmed: no event
    EXPECT_EQ(Events, 1);
}

TEST(PageLayoutTest, InitialLayoutAndResize)
{
    struct Case {
        std::int32_t Page;
        std::uint8_t Mode;
        double Percent;
        std::int32_t CurrentIndex;
        std::uint8_t ZoomMode;
        double Zoom;
    };
    // The client is 220 x 220 and the pages 200 x 400 with gaps of 10, so fit width gives 1 and
    // fit page 200 / 400 = 0.5. The percentage counts in fixed mode only. Mode 7 is not a known
    // mode and falls back to fit width.
    const Case Cases[] = {
        {3, ZoomFixed, 200, 2, ZoomFixed, 2.0},
        {3, ZoomFixed, 0, 2, ZoomFitWidth, 1.0},    // no zoom: fit width
        {9, ZoomFitPage, 100, 0, ZoomFitPage, 0.5}, // no such page: the first
        {2, 7, 100, 1, ZoomFitWidth, 1.0},
    };
    for (const Case& C : Cases) {
        Layout L;
        L.SetClientSize(220, 220);
        L.SetHorzGap(10);
        L.SetVertGap(10);
        for (int I = 1; I <= 4; ++I)
            L.AddPage(I, 200, 400);
        std::vector<std::int32_t> Changed;
        L.OnGetInitialZoom = [&](std::int32_t& Page, std::uint8_t& Mode, double& Percent) {
            Page = C.Page;
            Mode = C.Mode;
            Percent = C.Percent;
        };
        L.OnZoomChanged = [&](std::int32_t Page, std::uint8_t, double) { Changed.push_back(Page); };
        L.EndUpdate();
        L.InitialLayout();
        EXPECT_EQ(L.CurrentIndex(), C.CurrentIndex) << C.Page;
        EXPECT_EQ(L.ZoomMode(), C.ZoomMode) << C.Page;
        EXPECT_DOUBLE_EQ(L.Zoom(), C.Zoom) << C.Page;
        ASSERT_EQ(Changed.size(), 1u);
        const auto& Page = L.Pages()[static_cast<std::size_t>(C.CurrentIndex)];
        std::int64_t MaxX = 0, MaxY = 0;
        L.MaxScroll(MaxX, MaxY);
        EXPECT_EQ(L.ScrollY(), std::min(Page.PageTop - 10, MaxY));
        L.InitialLayout(); // once only
        EXPECT_EQ(Changed.size(), 1u);
    }

    // Resizes: fixed zoom never lays out again; fit width only on a change of width.
    struct Resize {
        std::uint8_t Mode;
        Size To;
        bool Relaid;
    };
    // All start from 220 x 220. Fit height looks at the height alone, and fit page reacts to
    // either side, here to a height of 421.
    const Resize Resizes[] = {
        {ZoomFixed, {500, 500}, false},     {ZoomFitWidth, {220, 500}, false}, {ZoomFitWidth, {420, 220}, true},
        {ZoomFitHeight, {420, 220}, false}, {ZoomFitHeight, {220, 420}, true}, {ZoomFitPage, {220, 421}, true},
    };
    for (const Resize& R : Resizes) {
        Layout L;
        L.SetClientSize(220, 220);
        for (int I = 1; I <= 4; ++I)
            L.AddPage(I, 200, 400);
        L.OnGetInitialZoom = [&](std::int32_t&, std::uint8_t& Mode, double&) { Mode = R.Mode; };
        L.EndUpdate();
        EXPECT_TRUE(L.Resized()); // the first resize runs the initial layout
        const std::int64_t Left = L.Pages()[0].PageLeft;
        int Resized = 0;
        // Set after the first resize, so that the initial layout is not counted.
        L.OnResized = [&](std::uint8_t, double) { ++Resized; };
        L.SetClientSize(R.To.Width, R.To.Height);
        EXPECT_EQ(L.Resized(), R.Relaid) << int{R.Mode};
        EXPECT_EQ(Resized, R.Relaid ? 1 : 0);
        if (R.Mode == ZoomFixed) {
            // With a fixed zoom the pages keep their places even in a larger client; they are not
            // centred anew.
            EXPECT_EQ(L.Pages()[0].PageLeft, Left);
        }
        // The new size is remembered even when it caused no layout, so asking again with the same
        // size does nothing.
        EXPECT_FALSE(L.Resized()); // the size was recorded
    }
}

TEST(PageLayoutTest, ClearPagesEmptiesTheExtent)
{
    Layout L;
    Fill(L, std::vector<Size>(3, Size{500, 500}), 0, 1, {200, 200});
    L.ScrollTo(100, 500);
    // Clearing also resets what depended on the pages: the current index becomes -1, the position
    // returns to 0 and the vertical bar is no longer needed.
    L.ClearPages();
    EXPECT_TRUE(L.Pages().empty());
    EXPECT_EQ(L.CurrentIndex(), -1);
    EXPECT_EQ(L.TotalHeight(), 0);
    EXPECT_EQ(L.ScrollY(), 0);
    EXPECT_FALSE(L.Vert.Needed);
    L.Navigate(1); // nothing to go to
    EXPECT_EQ(L.CurrentIndex(), -1);
}

} // namespace
