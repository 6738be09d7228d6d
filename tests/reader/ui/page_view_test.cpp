/*
 * Checks a page view by painting it into plain images and sampling pixels, and by sending it
 * synthetic mouse, wheel and key events and reading back its state. The painting and input tests
 * share one fixture, which builds a view of known size and lets each test supply the tiles through
 * a callback, while the two scroll bar tests build their own views because the fixture turns the
 * bars off. Expected positions come from one sum: client coordinate = page coordinate + gap of 10
 * - scroll offset, plus the heights and gaps of the pages above. Handlers and settings have to be
 * in place before the paint or event under test, since results are read straight afterwards
 * without waiting on an event loop.
 */
#include "reader/ui/page_view.h"
#include "widget_events.h"

#include "qt_application.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace kstv;
using kestrova::test::Application;
using kestrova::test::Click;
using kestrova::test::SendKey;
using kestrova::test::SendMouse;

// Mid grey differs from the white pages and from the coloured tiles, so a background pixel can't
// be mistaken for page content. Its three bytes are equal, so byte order does not matter here,
// unlike for the frame colours further down.
constexpr std::uint32_t Background = 0x404040;

struct ClientSize {
    int Width, Height;
};

// A shown view without frame or scroll bars at a fixed zoom of 1, gaps of 10,
// every decoration off; the owner's answer is Tiles.
struct ViewFixture {
    // Members are constructed in declaration order, so this one creates the application before
    // View exists. Qt aborts when a widget is built without a QApplication; moving this below View
    // would break every test that uses the fixture.
    struct ApplicationFirst {
        ApplicationFirst() { Application(); }
    } App;
    TDocMView View;
    // Stays empty until a test assigns it, which happens after the constructor has already shown
    // the view.
    std::function<void(TDrawPage&)> Tiles;
    int Requests = 0;

    // Page numbers start at 1 while indexes into Pages() start at 0, so Pages[0] becomes page 1.
    // The view has its handlers, pages and size before it is shown, and the tests find the initial
    // layout done as soon as this returns.
    ViewFixture(ClientSize Client, const std::vector<QSize>& Pages)
    {
        View.setFrameShape(QFrame::NoFrame);
        View.SetScrollBars(0);
        View.KeepVertBar = false;
        View.SetBackgroundColor(Background);
        View.SetPageShadow(false);
        View.SetPageFrame(false);
        View.SetHorzGap(10);
        View.SetVertGap(10);
        // This handler answers in percent, while Zoom() and SetZoom work with a factor: 100 here
        // is read back as 1.0.
        View.OnGetInitialZoom = [](std::int32_t&, std::uint8_t& Mode, double& Percent) {
            Mode = ZoomFixed;
            Percent = 100;
        };
        // The handler keeps a pointer to this fixture, so the fixture must stay where it was
        // built.
        View.OnImageIDRequest = [this](TDocMView&, TDrawPage& Page) {
            ++Requests;
            // Calling an empty std::function throws, so a request that comes before a test has set
            // Tiles, or in a test that never sets it, has to be skipped. The page then gets no
            // tile.
            if (Tiles)
                Tiles(Page);
        };
        for (std::size_t I = 0; I < Pages.size(); ++I)
            View.AddPage(static_cast<std::int32_t>(I + 1), Pages[I].width(), Pages[I].height());
        View.EndUpdate();
        View.resize(Client.Width, Client.Height);
        View.show();
    }

    // Paints synchronously into an image of the client's size, so image coordinates equal client
    // coordinates. A new QImage has undefined contents, so every background pixel a test checks
    // must have been written by PaintPages itself.
    QImage Paint()
    {
        QImage Buffer(View.ClientWidth(), View.ClientHeight(), QImage::Format_ARGB32_Premultiplied);
        View.PaintPages(Buffer, QRect());
        return Buffer;
    }
};

// A tile covering the visible part whose pixel at page point (x, y) is
// (x mod 256, y mod 256, Blue).
void GradientTile(TDrawPage& Page, int Blue = 0)
{
    // The tile starts at the corner of the visible part, not of the page, so that corner is added
    // to get page coordinates. With page 1 scrolled to its row 290, tile row 0 gets green 290 mod
    // 256 = 34. A tile placed wrongly therefore shows up as a wrong colour, not just as a shifted
    // edge.
    const ViewRect& V = Page.VisibleRect;
    QImage Tile(V.Right - V.Left, V.Bottom - V.Top, QImage::Format_ARGB32_Premultiplied);
    for (int Y = 0; Y < Tile.height(); ++Y)
        for (int X = 0; X < Tile.width(); ++X)
            Tile.setPixel(X, Y, qRgb((V.Left + X) % 256, (V.Top + Y) % 256, Blue));
    AddDrawPageRegion(Page, Tile, Tile.rect(), QPoint(0, 0));
}

// Covers the visible part with one colour, for tests that look at what is drawn over or around the
// page rather than where its content lands.
void SolidTile(TDrawPage& Page, QRgb Colour)
{
    const ViewRect& V = Page.VisibleRect;
    QImage Tile(V.Right - V.Left, V.Bottom - V.Top, QImage::Format_ARGB32_Premultiplied);
    Tile.fill(Colour);
    AddDrawPageRegion(Page, Tile, Tile.rect(), QPoint(0, 0));
}

// Goes through SystemColour so that the comparison is made with the converted colour as
// QImage::pixel returns it.
QRgb Bg() { return SystemColour(Background).rgb(); }

TEST(PageViewPaintTest, TilesLandWhereTheLayoutPutsThePage)
{
    ViewFixture F({200, 150}, {{100, 300}, {100, 300}});
    // Blue carries the page number, 100 for page 1 and 200 for page 2, so a sampled pixel tells
    // which page it came from as well as which point.
    F.Tiles = [](TDrawPage& Page) { GradientTile(Page, Page.PageNumber * 100); };
    ASSERT_TRUE(F.View.InitialLayoutDone());
    EXPECT_EQ(F.View.ClientWidth(), 200);
    EXPECT_EQ(F.View.Pages()[0].PageLeft, 10);
    QImage Image = F.Paint();
    EXPECT_EQ(Image.pixel(9, 10), Bg());
    EXPECT_EQ(Image.pixel(10, 9), Bg());
    EXPECT_EQ(Image.pixel(10, 10), qRgb(0, 0, 100));
    EXPECT_EQ(Image.pixel(109, 149), qRgb(99, 139, 100));
    EXPECT_EQ(Image.pixel(110, 20), Bg());

    // Scrolled by 300: page 1's last 10 rows, the gap, then page 2 from its top.
    F.View.ScrollTo(-1, 300);
    Image = F.Paint();
    // Page 1 covers rows 10 to 309 of the layout and page 2 starts at 320. With 300 scrolled off,
    // client rows 0 to 9 show page 1's rows 290 to 299, rows 10 to 19 the gap, and page 2 begins
    // at row 20.
    EXPECT_EQ(Image.pixel(10, 0), qRgb(0, 290 % 256, 100));
    EXPECT_EQ(Image.pixel(50, 9), qRgb(40, 299 % 256, 100));
    EXPECT_EQ(Image.pixel(50, 15), Bg());
    EXPECT_EQ(Image.pixel(50, 20), qRgb(40, 0, 200));

    // A partial repaint: the buffer's origin is the rectangle's corner.
    QImage Part(50, 50, QImage::Format_ARGB32_Premultiplied);
    F.View.PaintPages(Part, QRect(40, 30, 50, 50));
    // Client point (40, 30) lies 30 columns into the page and, with page 2 starting at client row
    // 20, 10 rows down it.
    EXPECT_EQ(Part.pixel(0, 0), qRgb(30, 10, 200));
}

TEST(PageViewPaintTest, APageWithoutTilesIsWhiteWithTheErrorTextWhenItFits)
{
    // Font metrics need a running application, and the fixture that would create it comes later in
    // this test.
    Application();
    QFont Font(QStringLiteral("Arial"));
    Font.setPointSize(12);
    const QFontMetrics Metrics(Font);
    // The page sizes are derived from the measured text because its width differs between
    // machines. The font here has to match the one the view draws with, or the boundary cases no
    // longer sit on the boundary.
    const int TextWidth = Metrics.horizontalAdvance(QStringLiteral("Error on Page 1"));
    struct Case {
        int Width, Height;
        bool Text;
    };
    // The text is drawn only if it is strictly smaller than the page less 10 in both directions. A
    // margin of 20 leaves room, while a margin of 10 leaves exactly the text's size and is
    // refused, once for the width and once for the height.
    const Case Cases[] = {
        {TextWidth + 20, Metrics.height() + 20, true},
        {TextWidth + 10, Metrics.height() + 20, false}, // exactly the width minus 10: too narrow
        {TextWidth + 20, Metrics.height() + 10, false},
    };
    for (const Case& C : Cases) {
        // The extra 40 holds the gap of 10 on both sides of the page with room to spare, so the
        // whole page is visible and each of its pixels can be counted.
        ViewFixture F({C.Width + 40, C.Height + 40}, {{C.Width, C.Height}});
        const QImage Image = F.Paint();
        int White = 0, Blue = 0;
        for (int Y = 10; Y < 10 + C.Height; ++Y)
            for (int X = 10; X < 10 + C.Width; ++X) {
                const QColor P = Image.pixelColor(X, Y);
                White += P == Qt::white;
                // Antialiased glyph edges blend towards white, so the text is recognised by a
                // range and not by one exact colour.
                Blue += P.blue() > 200 && P.red() < 100;
            }
        EXPECT_EQ(Blue > 0, C.Text) << C.Width << "x" << C.Height;
        EXPECT_GT(White, 0);
        // Without text every page pixel must be pure white. The exact count also catches faint
        // text pixels that the blue test would let through.
        if (!C.Text) {
            EXPECT_EQ(White, C.Width * C.Height);
        }
        EXPECT_EQ(Image.pixel(9, 9), Bg());
    }
}

// A selected word that is also a search hit shows selected: where the two
// meet the page is inverted once.
TEST(PageViewPaintTest, SelectionAndMarksAreInvertedOnceWhereTheyMeet)
{
    ViewFixture F({200, 200}, {{100, 100}});
    F.Tiles = [](TDrawPage& Page) {
        SolidTile(Page, qRgb(255, 255, 255));
        // Rectangles are in page pixels, so the samples below add the page's offset of 10. The two
        // overlap from 20 to 29 in both directions; inverting that part twice would turn it white
        // again, which the sample at 25 would reveal.
        Page.SelRects = std::make_shared<const std::vector<ViewRect>>(std::vector<ViewRect>{{10, 10, 30, 30}});
        Page.MarkRects = std::make_shared<const std::vector<ViewRect>>(std::vector<ViewRect>{{20, 20, 40, 40}});
    };
    const QImage Image = F.Paint();
    EXPECT_EQ(Image.pixel(10 + 12, 10 + 12), qRgb(0, 0, 0)); // selection only
    EXPECT_EQ(Image.pixel(10 + 25, 10 + 25), qRgb(0, 0, 0)); // both
    EXPECT_EQ(Image.pixel(10 + 35, 10 + 35), qRgb(0, 0, 0)); // mark only
    EXPECT_EQ(Image.pixel(10 + 45, 10 + 45), qRgb(255, 255, 255));
    // The owner's snapshots are kept with the page.
    ASSERT_TRUE(F.View.Pages()[0].SelRects);
    // Painting must not merge the marks into the selection list or drop it: the one rectangle
    // handed over is still the only one.
    EXPECT_EQ(F.View.Pages()[0].SelRects->size(), 1u);
}

TEST(PageViewPaintTest, ShadowAndFrame)
{
    ViewFixture F({200, 200}, {{100, 100}, {100, 300}});
    F.Tiles = [](TDrawPage& Page) { SolidTile(Page, qRgb(255, 255, 255)); };
    F.View.SetPageShadow(true);
    // With a white shadow each channel is simply 255 times the strip's factor, cut to an integer:
    // 0.2019 gives 51 and 0.7659 gives 195.
    F.View.SetPageShadowColor(0xFFFFFF);
    QImage Image = F.Paint();
    // Right strip: column 0 next to the page, from 6 rows down.
    const int Darkest = static_cast<int>(255 * 0.2019);
    EXPECT_EQ(Image.pixel(110, 15), Bg());
    // The page covers columns 10 to 109, so the strip occupies columns 110 to 114 and column 115
    // is background again. It starts at row 16, which is the page top at 10 plus 6.
    EXPECT_EQ(qRed(Image.pixel(110, 16)), Darkest);
    EXPECT_EQ(qRed(Image.pixel(114, 16)), static_cast<int>(255 * 0.7659));
    EXPECT_EQ(Image.pixel(115, 16), Bg());
    // Bottom strip, and the corner split on the diagonal.
    EXPECT_EQ(qRed(Image.pixel(16, 110)), Darkest);
    EXPECT_EQ(Image.pixel(15, 110), Bg());
    EXPECT_EQ(qRed(Image.pixel(110, 110)), Darkest); // bottom row 0 reaches x1 + 1
    EXPECT_EQ(qRed(Image.pixel(111, 110)), static_cast<int>(255 * 0.3193));

    // Page 1's top scrolled off: the right strip starts at the painted top.
    F.View.ScrollTo(-1, 20);
    Image = F.Paint();
    // The page top is now at client row -10, which puts the six-row offset at row -4, above the
    // buffer. Row 0 therefore already shows the shadow.
    EXPECT_EQ(qRed(Image.pixel(110, 0)), Darkest);

    // Frame: width 2; the current page's frame only while the ordinary one is on.
    F.View.SetPageShadow(false);
    F.View.ScrollTo(-1, 0);
    F.View.SetCurrentPageFrame(true);
    F.View.SetCurrentPageFrameColor(0x0000FF);
    Image = F.Paint();
    // The current page's frame has been switched on by itself here, and nothing may be drawn for
    // it yet.
    EXPECT_EQ(Image.pixel(9, 9), Bg());
    F.View.SetPageFrame(true);
    F.View.SetPageFrameWidth(2);
    F.View.SetPageFrameColor(0x00FF00);
    F.View.SetCurrentPageFrameWidth(1);
    Image = F.Paint();
    ASSERT_EQ(F.View.CurrentIndex(), 0);
    // Colours passed to the view keep red in the low byte, so 0x0000FF comes out as red, the
    // reverse of qRgb's order.
    EXPECT_EQ(Image.pixel(9, 9), qRgb(255, 0, 0));
    // The current page's width of 1 replaces the ordinary width of 2 rather than adding to it, so
    // the second ring stays background.
    EXPECT_EQ(Image.pixel(8, 8), Bg());
    EXPECT_EQ(Image.pixel(110, 50), qRgb(255, 0, 0));
    EXPECT_EQ(Image.pixel(110, 110), Bg());          // the corner below and right stays
    // Page 2 starts at row 10 + 100 + 10 = 120, so its band of width 2 fills rows 118 and 119 and
    // columns 8 and 9.
    EXPECT_EQ(Image.pixel(9, 119), qRgb(0, 255, 0)); // page 2: the ordinary frame
    EXPECT_EQ(Image.pixel(8, 118), qRgb(0, 255, 0));
}

TEST(PageViewPaintTest, APageTouchingThePaintedEdgeGetsNoBandOrStripThere)
{
    ViewFixture F({200, 200}, {{100, 100}});
    F.Tiles = [](TDrawPage& Page) { SolidTile(Page, qRgb(255, 255, 255)); };
    F.View.SetPageShadow(true);
    F.View.SetPageFrame(true);
    // The page's left and right edges are the painted area's.
    QImage Part(200, 200, QImage::Format_ARGB32_Premultiplied);
    // The area covers client columns 10 to 109, exactly the page's width, and maps them to buffer
    // columns 0 to 99. The buffer is wider on purpose: a side band or shadow strip drawn past the
    // area would land in columns 100 to 105.
    F.View.PaintPages(Part, QRect(10, 0, 100, 120));
    EXPECT_EQ(Part.pixel(0, 50), qRgb(255, 255, 255));
    EXPECT_EQ(Part.pixel(99, 50), qRgb(255, 255, 255));
    for (int X = 100; X < 106; ++X)
        EXPECT_EQ(Part.pixel(X, 50), Bg()) << X;
    EXPECT_EQ(Part.pixel(0, 9), qRgb(0, 0, 0)); // the top band is there
    EXPECT_EQ(qRed(Part.pixel(50, 110)), 0);    // and the band below
}

TEST(PageViewPaintTest, CopyBitmapRect32Rejections)
{
    QImage Source(10, 10, QImage::Format_ARGB32_Premultiplied);
    Source.fill(qRgb(1, 2, 3));
    QImage Indexed(10, 10, QImage::Format_Indexed8);
    struct Case {
        // The order follows the function's parameters: the source's top comes before its left and
        // the height before the width, the opposite of the destination's x, y.
        int DestX, DestY, SrcTop, SrcLeft, Height, Width;
        bool Copied;
    };
    // Touching an edge is allowed and crossing it is not: 5 + 5 = 10 fits in an image of 10, while
    // 5 + 6 and 6 + 5 both make 11. Negative offsets and empty sizes are refused, not clipped.
    const Case Cases[] = {
        {0, 0, 0, 0, 10, 10, true}, {5, 5, 5, 5, 5, 5, true},   {-1, 0, 0, 0, 1, 1, false}, {0, -1, 0, 0, 1, 1, false},
        {0, 0, -1, 0, 1, 1, false}, {0, 0, 0, -1, 1, 1, false}, {0, 0, 0, 0, 0, 1, false},  {0, 0, 0, 0, 1, 0, false},
        {0, 0, 5, 0, 6, 1, false}, // reaches past the tile's bottom
        {6, 0, 0, 0, 1, 5, false}, // past the destination's right
    };
    for (const Case& C : Cases) {
        QImage Dest(10, 10, QImage::Format_ARGB32_Premultiplied);
        Dest.fill(0);
        EXPECT_EQ(CopyBitmapRect32(Dest, C.DestX, C.DestY, C.SrcTop, C.SrcLeft, Source, C.Height, C.Width), C.Copied);
        if (C.Copied) {
            EXPECT_EQ(Dest.pixel(C.DestX, C.DestY), qRgb(1, 2, 3));
        }
    }
    QImage Dest(10, 10, QImage::Format_ARGB32_Premultiplied);
    // Only the source's format differs from a copy that succeeds, so this refusal is due to the
    // 8-bit image. The next call does the same with a null image.
    EXPECT_FALSE(CopyBitmapRect32(Dest, 0, 0, 0, 0, Indexed, 1, 1));
    EXPECT_FALSE(CopyBitmapRect32(Dest, 0, 0, 0, 0, QImage(), 1, 1));
}

TEST(PageViewPaintTest, ImagesStaleReachesTheOwnerOncePerPass)
{
    ViewFixture F({200, 200}, {{100, 100}});
    std::vector<bool> Refresh;
    F.Tiles = [&](TDrawPage& Page) {
        Refresh.push_back(Page.Refresh);
        SolidTile(Page, qRgb(255, 255, 255));
    };
    F.Paint();
    F.View.RefreshPageImages();
    F.Paint();
    F.Paint();
    // One entry per paint: the flag is set for the first pass after RefreshPageImages and is gone
    // again in the pass after it.
    EXPECT_EQ(Refresh, (std::vector<bool>{false, true, false}));
}

TEST(PageViewPaintTest, TheOwnerMayClearThePagesDuringARequest)
{
    // At a height of 400 both pages are visible, so a second page is still due when the first
    // request empties the list. The paint loop has to cope with its pages vanishing under it.
    ViewFixture F({200, 400}, {{100, 100}, {100, 100}});
    F.Tiles = [&](TDrawPage& Page) {
        // The tile is added before the pages are cleared, and Page is not touched afterwards.
        SolidTile(Page, qRgb(255, 255, 255));
        F.View.ClearPages();
    };
    F.Paint();
    EXPECT_TRUE(F.View.Pages().empty());
}

TEST(PageViewTest, ScrollBarsFollowTheLayout)
{
    Application();
    TDocMView View;
    View.setFrameShape(QFrame::NoFrame);
    View.OnImageIDRequest = [](TDocMView&, TDrawPage& Page) { SolidTile(Page, qRgb(255, 255, 255)); };
    View.OnGetInitialZoom = [](std::int32_t&, std::uint8_t& Mode, double& Percent) {
        Mode = ZoomFixed;
        Percent = 100;
    };
    for (int I = 1; I <= 10; ++I)
        View.AddPage(I, 100, 1000);
    View.EndUpdate();
    View.resize(300, 400);
    View.show();
    ASSERT_TRUE(View.InitialLayoutDone());
    QScrollBar* Bar = View.verticalScrollBar();
    EXPECT_TRUE(Bar->isVisible());
    EXPECT_TRUE(Bar->isEnabled());
    // The bar has a fixed range whatever the document's height, so its value is a scaled position
    // and not a pixel offset. That is why ScrollY is compared with pixels and the bar's value with
    // ScrollBarFor.
    EXPECT_EQ(Bar->maximum(), 65535);
    EXPECT_EQ(View.ClientWidth(), View.viewport()->width());
    // triggerAction takes the same route as a user's click on the bar, so the bar's signals drive
    // the view.
    Bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(View.ScrollY(), View.ClientHeight());
    EXPECT_EQ(Bar->value(), View.ScrollBarFor(true).Position);
    Bar->triggerAction(QAbstractSlider::SliderToMaximum);
    std::int64_t MaxX = 0, MaxY = 0;
    View.MaxScroll(MaxX, MaxY);
    EXPECT_EQ(View.ScrollY(), MaxY);
    EXPECT_FALSE(View.horizontalScrollBar()->isVisible()); // not kept and not needed

    // One wheel notch up is one line step.
    const std::int64_t Before = View.ScrollY();
    // Qt counts wheel angles in eighths of a degree, and a usual notch is 120 of them. The view is
    // at its maximum scroll here, so there is room for the full step upwards.
    QWheelEvent Wheel(QPointF(10, 10), View.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &Wheel);
    EXPECT_EQ(View.ScrollY(), Before - (View.LineStepDefault() + View.VertGap()));
}

// A fit from a zoom that needed the horizontal bar: the bar goes with the
// new layout, which is made again for the room it leaves, so that fitting
// twice gives what fitting once gave.
TEST(PageViewTest, AFitIsMadeForTheRoomLeftWhenAScrollBarGoes)
{
    Application();
    const struct {
        std::uint8_t Mode;
        double From;
    } Cases[] = {{ZoomFitPage, 2.0}, {ZoomFitHeight, 2.0}, {ZoomFitWidth, 2.0}, {ZoomFitPage, 0.3}};
    // Zoom 2 makes a page 1224 wide, which needs the horizontal bar in a view 500 wide. Zoom 0.3
    // makes it about 184, so the last case starts without that bar.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Mode) + " from " + std::to_string(Case.From));
        TDocMView View;
        View.setFrameShape(QFrame::NoFrame);
        View.SetHorzGap(10);
        View.SetVertGap(10);
        View.OnImageIDRequest = [](TDocMView&, TDrawPage& Page) { SolidTile(Page, qRgb(255, 255, 255)); };
        for (int I = 1; I <= 3; ++I)
            View.AddPage(I, 612, 792);
        View.EndUpdate();
        View.resize(500, 600);
        View.show();
        ASSERT_TRUE(View.InitialLayoutDone());
        // A fixed zoom is set explicitly so that each fit starts from a known state of the bars.
        View.SetZoom(ZoomFixed, Case.From);
        EXPECT_EQ(View.horizontalScrollBar()->isVisible(), Case.From > 1);
        View.SetZoomMode(Case.Mode);
        const double Once = View.Zoom();
        EXPECT_FALSE(View.horizontalScrollBar()->isVisible());
        View.SetZoomMode(Case.Mode);
        // A fit computed while the old bar still took up room would come out smaller the first
        // time and change when repeated.
        EXPECT_DOUBLE_EQ(View.Zoom(), Once);
        // The fit of the client as it is now.
        const double Width = (View.viewport()->width() - 20.0) / 612, Height = (View.viewport()->height() - 20.0) / 792;
        EXPECT_DOUBLE_EQ(Once, Case.Mode == ZoomFitWidth    ? Width
                               : Case.Mode == ZoomFitHeight ? Height
                                                            : std::min(Width, Height));
    }
}

// Follows Qt's convention for mouse events: the button argument names what changed, so it is
// NoButton for the move, and the buttons argument is the state afterwards, so it is empty on
// release. There is a single move, straight to the end point.
void Drag(QWidget* Widget, QPoint From, QPoint To, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    SendMouse(Widget, QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton, Modifiers);
    SendMouse(Widget, QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton, Modifiers);
    SendMouse(Widget, QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton, Modifiers);
}

// The list is const behind a shared pointer, so a page and a test can hold the same snapshot
// without either changing it.
ViewRectList Rects(std::vector<ViewRect> List)
{
    return std::make_shared<const std::vector<ViewRect>>(std::move(List));
}

TEST(PageViewInputTest, ToolsAreAcceptedOnlyWithTheirConditions)
{
    ViewFixture F({200, 200}, {{100, 100}});
    TDocMView& V = F.View;
    struct Case {
        std::int32_t Tool;
        std::function<void()> Prepare;
        std::int32_t Expected;
    };
    // The rows build on each other and must stay in order: every Prepare leaves its settings for
    // the rows below. A refused tool keeps the one before it, so tool 1 without its events still
    // reports 2, and the unknown tool 7 leaves 4.
    const Case Cases[] = {
        {2, [&] { V.AllowHand = false; }, 0},
        {2, [&] { V.AllowHand = true; }, 2},
        {1, [&] { V.AllowTextSelect = true; }, 2}, // the selection events are missing
        {1,
         [&] {
             V.OnSelectLoad = [](TDocMView&, TDrawPage&) {};
             V.OnSelectChars = [](TDocMView&, TDrawPage&) {};
             V.OnCopySelection = [] {};
             V.OnClearSelection = [] {};
             V.OnSelectionEnd = [](bool) {};
         },
         1},
        {3, [] {}, 1}, // no zoom handler
        {3, [&] { V.OnZoomToPoint = [](bool, std::uint8_t&, double&) {}; }, 3},
        {4, [&] { V.OnOwnerTool = [](int, int, const std::vector<TDocPageInfo>&) {}; }, 3},
        {4, [&] { V.AllowOwnerTool = true; }, 4},
        {7, [] {}, 4},
        {0, [] {}, 0},
    };
    for (const Case& C : Cases) {
        C.Prepare();
        V.SetMouseTool(C.Tool);
        EXPECT_EQ(V.Tool(), C.Expected) << C.Tool;
    }
    V.SetMouseTool(3);
    EXPECT_EQ(V.CursorNow(), CursorZoomIn);
    EXPECT_TRUE(V.DragScroll());
    V.SetMouseTool(1);
    EXPECT_FALSE(V.DragScroll());
    EXPECT_NE(V.Gestures() & GestureSelect, 0u);
}

TEST(PageViewInputTest, AHandDragScrollsAndFollowsNoLinkWhileAClickFollowsIt)
{
    ViewFixture F({200, 200}, std::vector<QSize>(3, QSize(100, 1000)));
    TDocMView& V = F.View;
    std::vector<std::pair<std::int32_t, std::int32_t>> Followed;
    int Scrolls = 0;
    V.AllowLinks = true;
    V.OnHotSpotSelect = [&](std::int32_t Page, bool&, std::int32_t Link) { Followed.emplace_back(Page, Link); };
    V.OnScroll = [&](int) { ++Scrolls; };
    V.SetMouseTool(2);
    // The point pressed below lies only in the second rectangle, so the reported link must be
    // index 1, not merely the first entry.
    V.Pages()[0].LinkRects = Rects({{200, 200, 300, 300}, {0, 0, 50, 50}});
    // The drag starts at page point (10, 30), inside the second link, and the page moves along
    // with the pointer, so it also ends there. Only the movement keeps the link from being
    // followed.
    Drag(V.viewport(), {20, 40}, {20, 10});
    EXPECT_EQ(V.ScrollY(), 30);
    EXPECT_GT(Scrolls, 0);
    EXPECT_TRUE(Followed.empty());
    Click(V.viewport(), {20, 20}); // page point (10, 40)
    ASSERT_EQ(Followed.size(), 1u);
    // The pair is the page number, counted from 1, and the link's index, counted from 0.
    EXPECT_EQ(Followed[0], std::make_pair(1, 1));
    EXPECT_EQ(V.ScrollY(), 30);
}

TEST(PageViewInputTest, SelectionDragsCtrlExtendsAndADoubleClickStartsNothing)
{
    ViewFixture F({200, 200}, {{100, 100}});
    TDocMView& V = F.View;
    std::vector<std::pair<std::int32_t, std::int32_t>> Asked;
    int Cleared = 0, Copied = 0;
    std::vector<bool> Ended;
    V.AllowTextSelect = true;
    V.OnSelectLoad = [](TDocMView&, TDrawPage& Page) {
        // Three characters side by side, each 10 wide, so page column x belongs to character x /
        // 10: client 15 is character 0, 25 is character 1 and 35 is character 2.
        Page.CharRects = Rects({{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 0, 30, 10}});
    };
    V.OnSelectChars = [&](TDocMView&, TDrawPage& Page) {
        Asked.emplace_back(Page.SelectionFirst, Page.SelectionLast);
        Page.SelRects = Rects({{Page.SelectionFirst * 10, 0, Page.SelectionLast * 10 + 10, 10}});
    };
    V.OnClearSelection = [&] { ++Cleared; };
    V.OnCopySelection = [&] { ++Copied; };
    V.OnSelectionEnd = [&](bool Has) { Ended.push_back(Has); };
    V.SetMouseTool(1);
    ASSERT_EQ(V.Tool(), 1);

    // Page pixels (x, 5) are client (10 + x, 15). The pointer's first move
    // is reported two characters on: the character pressed on anchors.
    using Range = std::pair<std::int32_t, std::int32_t>;
    Drag(V.viewport(), {15, 15}, {35, 15});
    EXPECT_EQ(Asked, std::vector<Range>{Range(0, 2)});
    // Dragged back past the press, the range runs from the pointer to it.
    V.SetMouseTool(1);
    Asked.clear();
    // The press is on character 1 and the pointer ends on 0, yet the owner is asked for (0, 1):
    // the first index is never above the last.
    Drag(V.viewport(), {25, 15}, {15, 15});
    EXPECT_EQ(Asked, std::vector<Range>{Range(0, 1)});
    V.SetMouseTool(1);
    Asked.clear();
    Drag(V.viewport(), {15, 15}, {15, 15});
    // Pressing with Ctrl on character 2 keeps the anchor that the plain press left on character 0,
    // so the range becomes (0, 2) instead of (2, 2).
    Drag(V.viewport(), {35, 15}, {35, 15}, Qt::ControlModifier);
    // The old anchor and the new character.
    EXPECT_EQ(Asked, (std::vector<Range>{Range(0, 0), Range(0, 2)}));
    EXPECT_TRUE(V.HasSelection());
    EXPECT_EQ(Ended.back(), true);
    const std::vector<ViewRect> Rendered = *V.Pages()[0].SelRects;
    ASSERT_EQ(Rendered.size(), 1u);
    EXPECT_EQ(Rendered[0].Right, 30);

    // Ctrl+C copies, but not with key navigation off.
    V.KeyNavigation = false;
    // Keys go to the view itself, while mouse events go to its viewport.
    QTest::keyClick(&V, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Copied, 0);
    V.KeyNavigation = true;
    QTest::keyClick(&V, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Copied, 1);

    // A plain press clears the selection; a double click's press starts nothing.
    const int ClearedBefore = Cleared;
    Click(V.viewport(), {15, 15});
    EXPECT_EQ(Cleared, ClearedBefore + 1);
    // Taken after the click, which may itself have asked for characters, so that only the double
    // click's drag is measured.
    const std::size_t AskedBefore = Asked.size();
    // Qt sends a double click event in place of the second press, so the move that follows comes
    // with the button held but without an ordinary press before it.
    SendMouse(V.viewport(), QEvent::MouseButtonDblClick, {15, 15}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(V.viewport(), QEvent::MouseMove, {35, 15}, Qt::NoButton, Qt::LeftButton);
    SendMouse(V.viewport(), QEvent::MouseButtonRelease, {35, 15}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Asked.size(), AskedBefore);
}

TEST(PageViewInputTest, ZoomClicksAskTheOwnerForTheNextStep)
{
    ViewFixture F({200, 200}, {{100, 100}});
    TDocMView& V = F.View;
    std::vector<bool> ZoomIn;
    V.OnZoomToPoint = [&](bool In, std::uint8_t& Mode, double& Zoom) {
        ZoomIn.push_back(In);
        Mode = ZoomFixed;
        // Zoom arrives holding the current factor and is changed in place, so the clicks go from 1
        // to 2 and back to 1.
        Zoom = In ? Zoom * 2 : Zoom / 2;
    };
    V.SetMouseTool(3);
    Click(V.viewport(), {50, 50});
    EXPECT_DOUBLE_EQ(V.Zoom(), 2.0);
    // As a platform reports the Ctrl key: its press without, its release with the modifier.
    SendKey(&V, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(V.CursorNow(), CursorZoomOut);
    Click(V.viewport(), {50, 50}, Qt::LeftButton, Qt::ControlModifier);
    SendKey(&V, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(V.CursorNow(), CursorZoomIn);
    EXPECT_EQ(ZoomIn, (std::vector<bool>{true, false}));
    EXPECT_DOUBLE_EQ(V.Zoom(), 1.0);

    // The same zoom back from the owner changes nothing.
    V.OnZoomToPoint = [](bool, std::uint8_t&, double&) {};
    int Laid = 0;
    V.OnLayoutDone = [&](const std::vector<TDocPageInfo>&) { ++Laid; };
    Click(V.viewport(), {150, 150});
    EXPECT_DOUBLE_EQ(V.Zoom(), 1.0);
    EXPECT_EQ(Laid, 0);
}

TEST(PageViewInputTest, RightClicksAndPageClicksMakeAPageCurrentAndKeysNavigate)
{
    ViewFixture F({200, 300}, std::vector<QSize>(3, QSize(100, 100)));
    TDocMView& V = F.View;
    std::vector<std::int32_t> Menus, Selected;
    int Scrolls = 0;
    V.OnContextMenu = [&](QPoint, ViewPoint, std::int32_t Page) { Menus.push_back(Page); };
    V.OnImageSelect = [&](std::int32_t Page, ViewPoint) { Selected.push_back(Page); };
    V.OnScroll = [&](int) { ++Scrolls; };
    ASSERT_EQ(V.CurrentIndex(), 0);
    // Page 1 ends at row 110 and page 2 starts at row 120. A right click between them belongs to
    // no page, so it opens no menu and leaves the current page alone.
    Click(V.viewport(), {50, 115}, Qt::RightButton); // the gap between pages 1 and 2
    EXPECT_TRUE(Menus.empty());
    EXPECT_EQ(V.CurrentIndex(), 0);
    Click(V.viewport(), {50, 150}, Qt::RightButton);
    EXPECT_EQ(Menus, std::vector<std::int32_t>{2});
    EXPECT_EQ(V.CurrentIndex(), 1);
    Click(V.viewport(), {50, 250});
    EXPECT_EQ(V.CurrentIndex(), 2);
    // The right click on page 2 is reported as a selection too, not only the left click on page 3.
    EXPECT_EQ(Selected, (std::vector<std::int32_t>{2, 3}));

    QTest::keyClick(&V, Qt::Key_Home);
    EXPECT_EQ(V.CurrentIndex(), 0);
    QTest::keyClick(&V, Qt::Key_PageDown);
    EXPECT_EQ(V.CurrentIndex(), 1);
    // The counter has run since before the clicks, so the total of two also shows that making a
    // page current by clicking reports no extra scroll.
    EXPECT_EQ(Scrolls, 2);
    V.KeyNavigation = false;
    QTest::keyClick(&V, Qt::Key_PageDown);
    EXPECT_EQ(V.CurrentIndex(), 1);
}

} // namespace
