/*
 * Paints laid-out pages in a Qt scroll area and passes Qt's resize, show, wheel and scroll-bar
 * events on to the layout base class. The layout gets its client size from the viewport and
 * answers through the hooks here, which show the bars, place them and ask for repaints. A paint
 * event runs PaintPages: it asks the owner for tiles of each page that meets the painted area,
 * copies them into a buffer, inverts selections and marks, then adds shadow and frame. ImagesStale
 * carries a refresh request to the next paint pass.
 */
#include "reader/ui/page_view.h"

#include "reader/ui/field_editor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPalette>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kstv {

// Colours are held as 0x00BBGGRR, red in the lowest byte: 0x0000FF is red and 0xFF0000 is blue.
// The top byte is ignored and the result is opaque.
QColor SystemColour(std::uint32_t Colour)
{
    return QColor(static_cast<int>(Colour & 0xFF), static_cast<int>((Colour >> 8) & 0xFF),
                  static_cast<int>((Colour >> 16) & 0xFF));
}

namespace {

// Packs red into the lowest byte, the order SystemColour unpacks, so an opaque colour survives the
// round trip. Alpha is dropped.
std::uint32_t ToSystemColour(const QColor& Colour)
{
    return static_cast<std::uint32_t>(Colour.red()) | static_cast<std::uint32_t>(Colour.green()) << 8 |
           static_cast<std::uint32_t>(Colour.blue()) << 16;
}

// Shadow line k (0 next to the page) darkens the colour by exp(-0.1 - x^2/6), x = (6 - k) / 2.
QColor ShadowLineColour(std::uint32_t Colour, int K)
{
    // K = 0 gives X = 3 and F = exp(-1.6), about 0.20; K = 4 gives X = 1 and F about 0.77. A
    // component of 200 thus becomes 40 beside the page and 153 on the fifth line, so the shadow
    // fades outward.
    const double X = (6.0 - K) / 2.0;
    const double F = std::exp(-0.1 - X * X / 6.0);
    const QColor C = SystemColour(Colour);
    return QColor(static_cast<int>(C.red() * F), static_cast<int>(C.green() * F), static_cast<int>(C.blue() * F));
}

// Inverts the colours of Rect (clipped to the image), keeping alpha.
void InvertRect(QImage& Image, const QRect& Rect)
{
    // An empty intersection has bottom above top, so the loops below do nothing for a rectangle
    // outside the image. QRect's right and bottom are inclusive, hence the <= tests.
    const QRect R = Rect.intersected(Image.rect());
    for (int Y = R.top(); Y <= R.bottom(); ++Y) {
        // Pixels are read as 32-bit words, so the image must have 32 bits per pixel. Inverting a
        // pixel twice restores it, so callers must not pass overlapping rectangles for one
        // highlight.
        auto* Row = reinterpret_cast<std::uint32_t*>(Image.scanLine(Y));
        for (int X = R.left(); X <= R.right(); ++X)
            Row[X] ^= 0x00FFFFFFu;
    }
}

// The comparisons include the edges: a rectangle that merely touches Visible counts as meeting it.
bool Meets(const ViewRect& R, const ViewRect& Visible)
{
    return R.Left <= Visible.Right && R.Right >= Visible.Left && R.Top <= Visible.Bottom && R.Bottom >= Visible.Top;
}

} // namespace

TDocMView::TDocMView(QWidget* Parent) : QAbstractScrollArea(Parent)
{
    BackgroundColor = ToSystemColour(QApplication::palette().color(QPalette::Button));
    resize(400, 400);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // With these two attributes Qt does not clear the viewport before a paint event, so paintEvent
    // has to cover the whole rectangle it is given.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button take the focus and show the link cursor.
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Both bars start hidden, and Qt never decides by itself when to show one: the policies change
    // only through the layout hooks and SetScrollBars.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The range stays fixed at 0..65535 whatever the document's size; the layout's scale converts
    // units to pixels. actionTriggered arrives before the bar takes its new value, which lets
    // BarAction do the scrolling itself.
    for (QScrollBar* Bar : {horizontalScrollBar(), verticalScrollBar()}) {
        Bar->setRange(0, ScrollBarRange - 1);
        const bool Vertical = Bar == verticalScrollBar();
        connect(Bar, &QAbstractSlider::actionTriggered, this,
                [this, Vertical](int Action) { BarAction(Vertical, Action); });
    }
    UpdateClientSize();
    FieldEditor_ = std::make_unique<TMViewFieldEditor>(*this);
    FieldEditor_->OnRepaint = [this] { BufferDirty = true; };
    SetMouseTool(0);
}

TDocMView::~TDocMView()
{
    // Set before the editor goes, so that anything its destruction sets off finds CanLayout false
    // and customEvent idle. The editor refers to this view, so it is destroyed while the view's
    // own members still exist.
    Destroying = true;
    FieldEditor_.reset();
}

void TDocMView::PagesCleared()
{
    // The document is gone: so is the field the editor was open on.
    FieldEditor_->Close();
    SetMouseTool(WantedTool);
}

void TDocMView::OriginMoved(std::int64_t DX, std::int64_t DY) { FieldEditor_->OriginMoved(DX, DY); }

void TDocMView::InvalidateFieldEditor()
{
    // With no control, or one not yet placed, there is no field rectangle to repaint.
    if (!FieldEditor_->Control() || !FieldEditor_->Placed())
        return;
    BufferDirty = true;
    viewport()->update(FieldEditor_->FieldRect());
}

// The editor's deferred actions. One that arrives after its control has gone
// (closed by Esc, a click on the view, or the document closing) does nothing.
void TDocMView::customEvent(QEvent* Event)
{
    if (Event->type() != static_cast<QEvent::Type>(WM_FIELDEDITOR_ACTION)) {
        QAbstractScrollArea::customEvent(Event);
        return;
    }
    const auto* Request = static_cast<FieldEditorActionEvent*>(Event);
    TMViewFieldEditor* Editor = Request->Editor;
    if (!Editor || Destroying)
        return;
    // Closing is handled ahead of the Control test; the actions below need a live control and are
    // dropped without one.
    if (Request->Action == 0) {
        Editor->Close();
        return;
    }
    QWidget* Control = Editor->Control();
    if (!Control)
        return;
    switch (Request->Action) {
    // Actions 1 and 2 go to the next field, 3 and 4 to the previous one. The even number of each
    // pair passes 1 to the callback, the odd one 0.
    case 1:
    case 2:
        if (Editor->OnNextField)
            Editor->OnNextField(Request->Action == 2 ? 1 : 0);
        break;
    case 3:
    case 4:
        if (Editor->OnPrevField)
            Editor->OnPrevField(Request->Action == 4 ? 1 : 0);
        break;
    case 5:
        Control->raise();
        Control->update();
        Control->setFocus(Qt::OtherFocusReason);
        break;
    case 6:
        if (Editor->OnScale)
            Editor->OnScale();
        break;
    default: break;
    }
}

// Measures the viewport, not the widget, so the frame and any visible scroll bars are already
// taken off. Call it before a layout that depends on the size.
void TDocMView::UpdateClientSize() { SetClientSize(viewport()->width(), viewport()->height()); }

// A hidden view does not lay out. showEvent starts the first layout, and PaintPages catches up if
// that did not happen.
bool TDocMView::CanLayout() const { return isVisible() && !Destroying; }

// Hides the base method, which is not virtual: a call through a TDocMViewLayout reference lays out
// again without marking the images stale. The flag is set first so that a repaint caused by the
// layout already asks for fresh tiles.
void TDocMView::RefreshLayout()
{
    ImagesStale = true;
    TDocMViewLayout::RefreshLayout();
}

// Asks for fresh tiles at the next paint without a new layout; page positions and the scroll
// origin stay as they are.
void TDocMView::RefreshPageImages()
{
    ImagesStale = true;
    RepaintAll();
}

void TDocMView::RepaintPage(std::int32_t PageNumber)
{
    const std::int32_t Index = PageIndexByNumber(PageNumber);
    if (Index < 0)
        return;
    const TDocPageInfo& Page = Pages()[static_cast<std::size_t>(Index)];
    // In client pixels, clamped before the narrowing: a page far away at a
    // high zoom lies beyond what an int holds.
    const auto Clamp = [](std::int64_t Value, std::int32_t Limit) {
        return static_cast<int>(std::clamp<std::int64_t>(Value, 0, Limit));
    };
    // In a client 400 high, a page from -150 to 250 gives 0..250, while one from 900 to 1700 gives
    // 400..400, which is empty and causes no update.
    const int Left = Clamp(Page.PageLeft - ScrollX(), ClientWidth());
    const int Top = Clamp(Page.PageTop - ScrollY(), ClientHeight());
    const int Right = Clamp(Page.PageLeft + Page.PageWidth - ScrollX(), ClientWidth());
    const int Bottom = Clamp(Page.PageTop + Page.PageHeight - ScrollY(), ClientHeight());
    if (Right > Left && Bottom > Top)
        viewport()->update(QRect(Left, Top, Right - Left, Bottom - Top));
}

void TDocMView::RepaintAll()
{
    BufferDirty = true;
    viewport()->update();
}

void TDocMView::ShowKeptBars()
{
    if (KeepHorzBar && (ScrollBars & 1) != 0)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (KeepVertBar && (ScrollBars & 2) != 0)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Showing a bar narrows the viewport, so the size is read again; otherwise the layout would
    // measure room that the bars now cover.
    UpdateClientSize();
}

void TDocMView::ApplyScrollBars(const ScrollBarSetting& Horz, const ScrollBarSetting& Vert)
{
    const auto Apply = [this](QScrollBar* Bar, const ScrollBarSetting& S, bool Named, bool Keep, bool Vertical) {
        // A bar left out of ScrollBars is not touched at all, neither its policy nor its values.
        if (!Named)
            return;
        // The base class scrolls its contents on the bar's valueChanged signal. Blocking signals
        // keeps this update from coming back as a scroll.
        const QSignalBlocker Blocker(Bar);
        // A bar that is kept but not needed stays visible and is disabled below, so the viewport's
        // size does not change when the content starts to fit.
        const auto Policy = S.Needed || Keep ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if (S.Needed) {
            // The range is set before the value, because setValue clamps to the range in force.
            Bar->setRange(0, ScrollBarRange - 1);
            Bar->setPageStep(std::max(S.PageSize, 1));
            Bar->setValue(S.Position);
        }
        Bar->setEnabled(S.Needed);
        if (Vertical)
            setVerticalScrollBarPolicy(Policy);
        else
            setHorizontalScrollBarPolicy(Policy);
    };
    Apply(horizontalScrollBar(), Horz, (ScrollBars & 1) != 0, KeepHorzBar, false);
    Apply(verticalScrollBar(), Vert, (ScrollBars & 2) != 0, KeepVertBar, true);
}

// setValue, not setSliderPosition: moving the slider would report itself as
// a thumb-track action of the user and scroll again, rounded to the bar's units.
void TDocMView::SetScrollBarPositions(bool Horz, bool Vert)
{
    // The blocker lives for one turn of the loop, so each bar's signals are held back only while
    // its own value is set.
    for (const bool Vertical : {false, true}) {
        if (!(Vertical ? Vert : Horz))
            continue;
        QScrollBar* Bar = Vertical ? verticalScrollBar() : horizontalScrollBar();
        const QSignalBlocker Blocker(Bar);
        Bar->setValue(ScrollBarFor(Vertical).Position);
    }
}

void TDocMView::BarAction(bool Vertical, int Action)
{
    QScrollBar* Bar = Vertical ? verticalScrollBar() : horizontalScrollBar();
    ScrollCode Code = ScrollCode::EndScroll;
    // Actions without a scroll code return here, before any scrolling, so the initial EndScroll is
    // never passed on.
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: Code = ScrollCode::LineDown; break;
    case QAbstractSlider::SliderSingleStepSub: Code = ScrollCode::LineUp; break;
    case QAbstractSlider::SliderPageStepAdd: Code = ScrollCode::PageDown; break;
    case QAbstractSlider::SliderPageStepSub: Code = ScrollCode::PageUp; break;
    case QAbstractSlider::SliderToMinimum: Code = ScrollCode::Top; break;
    case QAbstractSlider::SliderToMaximum: Code = ScrollCode::Bottom; break;
    case QAbstractSlider::SliderMove: Code = ScrollCode::ThumbTrack; break;
    default: return;
    }
    const UserInputScope Input(InUserInput);
    // While this signal runs, sliderPosition already holds the place the user asked for, whereas
    // value still holds the old one.
    ScrollBarAction(Vertical, Code, Bar->sliderPosition());
    // The slider applies its own position after this signal: make it ours.
    const QSignalBlocker Blocker(Bar);
    Bar->setValue(ScrollBarFor(Vertical).Position);
}

void TDocMView::wheelEvent(QWheelEvent* Event)
{
    const UserInputScope Input(InUserInput);
    Wheel(Event->angleDelta().y());
    // Accepting the event keeps it from travelling on to the parent widget, which might scroll as
    // well.
    Event->accept();
}

void TDocMView::resizeEvent(QResizeEvent*)
{
    // The new client size must be in place before Resized, which compares and lays out with it.
    SizeChanged = true;
    UpdateClientSize();
    Resized();
}

void TDocMView::showEvent(QShowEvent* Event)
{
    QAbstractScrollArea::showEvent(Event);
    UpdateClientSize();
    // While the tab container is narrower than the viewport the first layout is put off;
    // PaintPages then runs it before it draws.
    if (!TabContainer || TabContainer->width() >= viewport()->width())
        InitialLayout();
}

void TDocMView::enterEvent(QEnterEvent* Event)
{
    QAbstractScrollArea::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter();
}

void TDocMView::leaveEvent(QEvent* Event)
{
    QAbstractScrollArea::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave();
}

void TDocMView::paintEvent(QPaintEvent* Event)
{
    const int Width = viewport()->width(), Height = viewport()->height();
    if (Width <= 0 || Height <= 0)
        return;
    const QRect Rect = Event->rect().intersected(QRect(0, 0, Width, Height));
    if (Rect.isEmpty())
        return;
    // The buffer is reallocated only when its size differs from the viewport's. The pages
    // themselves are painted again for every non-empty paint rectangle.
    if (SizeChanged || BufferDirty || Buffer.size() != QSize(Width, Height)) {
        if (Buffer.size() != QSize(Width, Height))
            Buffer = QImage(Width, Height, QImage::Format_ARGB32_Premultiplied);
        SizeChanged = false;
    }
    PaintPages(Buffer, Rect);
    BufferDirty = false;
    QPainter Painter(viewport());
    // PaintPages draws the requested rectangle at the buffer's top-left corner, not at its client
    // position. For a rectangle at (50, 100) of 200 x 80, the buffer's first 200 x 80 pixels are
    // copied to (50, 100).
    Painter.drawImage(Rect.topLeft(), Buffer, QRect(QPoint(0, 0), Rect.size()));
}

void TDocMView::PaintPages(QImage& Target, const QRect& Requested)
{
    // Page positions exist only after a layout, so a view painted before its first one catches up
    // here.
    if (!InitialLayoutDone())
        InitialLayout();
    const QRect Client(0, 0, ClientWidth(), ClientHeight());
    const QRect Rect = Requested.isEmpty() ? Client : Requested;
    Target.fill(SystemColour(BackgroundColor));
    // The painted area in the document plane, right and bottom outside.
    const std::int64_t AreaLeft = ScrollX() + Rect.left(), AreaTop = ScrollY() + Rect.top();
    // The area ends where the document ends, even if the rectangle reaches further; what lies
    // beyond shows just the background. Shadow and frame take their room from this area.
    const std::int64_t AreaRight = std::min(ScrollX() + Rect.left() + Rect.width(), TotalWidth());
    const std::int64_t AreaBottom = std::min(ScrollY() + Rect.top() + Rect.height(), TotalHeight());
    TDrawPage Request;
    for (std::size_t I = 0; I < Pages().size(); ++I) {
        const TDocPageInfo& Page = Pages()[I];
        const std::int64_t Right = Page.PageLeft + Page.PageWidth, Bottom = Page.PageTop + Page.PageHeight;
        // The tests let through pages that only touch the area. Such a page has a visible part of
        // zero width or height, yet its frame and shadow may still fall inside.
        if (Bottom < AreaTop)
            continue;
        // Stopping here relies on the page order: once one page starts below the area, no later
        // page may start higher up and reach into it.
        if (Page.PageTop > AreaBottom)
            break;
        if (Page.PageLeft > AreaRight || Right < AreaLeft)
            continue;
        // Take an area from 1000 to 1400 in the document and a page from 900 to 1700. The visible
        // part runs from 1000 to 1400, which is 0..400 in the buffer and 100..500 in the page's
        // own pixels.
        const std::int64_t VX0 = std::max(Page.PageLeft, AreaLeft), VX1 = std::min(Right, AreaRight);
        const std::int64_t VY0 = std::max(Page.PageTop, AreaTop), VY1 = std::min(Bottom, AreaBottom);
        const QRect Visible(static_cast<int>(VX0 - AreaLeft), static_cast<int>(VY0 - AreaTop),
                            static_cast<int>(VX1 - VX0), static_cast<int>(VY1 - VY0));
        const QRect Area(0, 0, static_cast<int>(AreaRight - AreaLeft), static_cast<int>(AreaBottom - AreaTop));
        Request.LoadFromPage(Page);
        Request.VisibleRect = {
            static_cast<std::int32_t>(VX0 - Page.PageLeft), static_cast<std::int32_t>(VY0 - Page.PageTop),
            static_cast<std::int32_t>(VX1 - Page.PageLeft), static_cast<std::int32_t>(VY1 - Page.PageTop)};
        Request.ClientWidth = ClientWidth();
        Request.ClientHeight = ClientHeight();
        Request.Refresh = ImagesStale;
        // Worked out before the owner is called: the callback may change the page list, after
        // which the Page reference can dangle. Past the call the record is reached only through
        // Pages()[I].
        const bool TopOutside = Page.PageTop < AreaTop, LeftOutside = Page.PageLeft < AreaLeft;
        if (OnImageIDRequest)
            OnImageIDRequest(*this, Request);
        // The owner may have emptied the list (a document closed under the pass).
        if (I >= Pages().size())
            break;
        // No tiles, whether the owner gave none or no handler is set, means an error page, and
        // nothing is stored back into the page's record.
        if (Request.IsEmpty()) {
            PaintErrorPage(Target, Visible, Request.PageNumber);
        } else {
            Request.StoreToPage(Pages()[I]);
            Request.ResetRegionCursor();
            // Tile positions are relative to the visible part, hence the added offset.
            // CopyBitmapRect32 copies a tile whole or not at all, so one that reaches outside the
            // buffer or its source leaves its place unpainted.
            while (const TDrawPageRegion* Region = Request.NextRegion())
                CopyBitmapRect32(Target, Visible.left() + Region->DestPoint.x(), Visible.top() + Region->DestPoint.y(),
                                 Region->SourceRect.top(), Region->SourceRect.left(), Region->Source,
                                 Region->SourceRect.height(), Region->SourceRect.width());
            // The selection and the search marks are inverted once where
            // they meet: a selected word that is also a hit shows selected.
            QRegion Inverted;
            for (const ViewRectList& List : {Request.SelRects, Request.MarkRects}) {
                if (!List)
                    continue;
                // Highlights are in page pixels: with the visible part starting at page column 100
                // and buffer column 20, a rectangle at 130 lands at 50.
                for (const ViewRect& R : *List)
                    if (Meets(R, Request.VisibleRect))
                        Inverted +=
                            QRect(Visible.left() + R.Left - Request.VisibleRect.Left,
                                  Visible.top() + R.Top - Request.VisibleRect.Top, R.Right - R.Left, R.Bottom - R.Top);
            }
            // The rectangles of a QRegion never overlap, so no pixel is inverted twice and turned
            // back to normal.
            for (const QRect& Part : Inverted)
                InvertRect(Target, Part);
        }
        // Drawn after the tiles and the inversion, so that neither highlights nor page content
        // cover them. The frame comes last and lies over the shadow where both use the same room.
        PaintShadow(Target, Visible, Area, TopOutside, LeftOutside);
        PaintFrame(Target, Visible, Area, static_cast<std::int32_t>(I) == CurrentIndex());
    }
    // Cleared after the loop and not inside it, so that a refresh reaches each page requested in
    // this pass, not just the first.
    ImagesStale = false;
}

void TDocMView::PaintErrorPage(QImage& Target, const QRect& Visible, std::int32_t PageNumber)
{
    QPainter Painter(&Target);
    Painter.fillRect(Visible, Qt::white);
    const QString Text = QStringLiteral("Error on Page %1").arg(PageNumber);
    QFont Font(QStringLiteral("Arial"));
    Font.setPointSize(12);
    const QFontMetrics Metrics(Font);
    // The message needs more than 10 pixels to spare both ways; on a small thumbnail or a narrow
    // strip the page stays plain white. It is centred in the visible part, not in the whole page.
    if (Metrics.horizontalAdvance(Text) < Visible.width() - 10 && Metrics.height() < Visible.height() - 10) {
        Painter.setFont(Font);
        // Blue, since the lowest byte is red.
        Painter.setPen(SystemColour(0xFF0000));
        Painter.drawText(Visible, Qt::AlignCenter, Text);
    }
}

// Visible is the page's visible part in the buffer, Area the painted area:
// the room beside the page on each side is what lies between them.
void TDocMView::PaintShadow(QImage& Target, const QRect& Visible, const QRect& Area, bool TopOutside, bool LeftOutside)
{
    const PageDecoration& Shadow = DocumentMode() == 1 ? PageShadow : ThumbShadow;
    if (!Shadow.On)
        return;
    const int X0 = Visible.left(), X1 = Visible.left() + Visible.width();
    const int Y0 = Visible.top(), Y1 = Visible.top() + Visible.height();
    // A page cut off by the area's right or bottom edge has no room there and gets no shadow on
    // that side. With 3 pixels of room, three of the five lines are drawn.
    const int RoomRight = Area.width() - X1, RoomBelow = Area.height() - Y1;
    QPainter Painter(&Target);
    for (int I = 0; I < std::min(RoomRight, 5); ++I) {
        // The shadow starts 6 pixels below the page's top corner, but only if that corner is in
        // view; for a page that began above the area it runs from the edge, so that repainted
        // strips join up.
        const int From = TopOutside ? Y0 : Y0 + 6;
        Painter.fillRect(QRect(X1 + I, From, 1, Y1 + I - From), ShadowLineColour(Shadow.Colour, I));
    }
    for (int J = 0; J < std::min(RoomBelow, 5); ++J) {
        // The same offset applies to the left corner. Each line below reaches one pixel further
        // right than the last and each line on the right one further down, so the two sets meet on
        // the corner's diagonal without overlapping.
        const int From = LeftOutside ? X0 : X0 + 6;
        Painter.fillRect(QRect(From, Y1 + J, X1 + 1 + J - From, 1), ShadowLineColour(Shadow.Colour, J));
    }
}

void TDocMView::PaintFrame(QImage& Target, const QRect& Visible, const QRect& Area, bool Current)
{
    const bool Document = DocumentMode() == 1;
    const PageDecoration& Ordinary = Document ? PageFrame : ThumbFrame;
    const PageDecoration& CurrentFrame = Document ? CurrentPageFrame : CurrentThumbFrame;
    // The ordinary frame's switch governs both: with it off, the current page gets no frame
    // either, even if its own is on. With it on, a current frame that is off falls back to the
    // ordinary one.
    if (!Ordinary.On)
        return;
    const PageDecoration& Frame = Current && CurrentFrame.On ? CurrentFrame : Ordinary;
    const int X0 = Visible.left(), X1 = Visible.left() + Visible.width();
    const int Y0 = Visible.top(), Y1 = Visible.top() + Visible.height();
    // A band is never wider than the room beside the page: a width of 5 with 3 pixels free gives
    // 3. A side cut off by the area's edge has no room and gets no band.
    const auto Band = [&](int Room) { return Room <= 0 ? 0 : std::min(Frame.Width, Room); };
    const int T = Band(Y0), L = Band(X0), B = Band(Area.height() - Y1), R = Band(Area.width() - X1);
    QPainter Painter(&Target);
    const QColor Colour = SystemColour(Frame.Colour);
    const auto Fill = [&](int X, int Y, int W, int H) {
        if (W > 0 && H > 0)
            Painter.fillRect(QRect(X, Y, W, H), Colour);
    };
    if (T > 0)
        Fill(X0 - L, Y0 - T, (X1 - X0) + R, T);
    if (L > 0)
        Fill(X0 - L, Y0 - T, L, (Y1 - Y0) + B);
    if (B > 0)
        Fill(X0 - L, Y1, (X1 - X0) + R, B);
    if (R > 0)
        Fill(X1, Y0 - T, R, (Y1 - Y0) + B);
}

void TDocMView::SetBackgroundColor(std::uint32_t Colour)
{
    // An unchanged colour costs no repaint. The value is in SystemColour's byte order.
    if (BackgroundColor == Colour)
        return;
    BackgroundColor = Colour;
    RepaintAll();
}

// These setters change the records that PaintShadow and PaintFrame choose by DocumentMode(): the
// page ones in mode 1, the thumbnail ones in any other mode.
void TDocMView::SetPageShadow(bool On) { SetDecoration(PageShadow.On, On); }
void TDocMView::SetPageShadowColor(std::uint32_t Colour) { SetDecoration(PageShadow.Colour, Colour); }
void TDocMView::SetPageFrame(bool On) { SetDecoration(PageFrame.On, On); }
void TDocMView::SetPageFrameWidth(std::int32_t Width) { SetDecoration(PageFrame.Width, Width); }
void TDocMView::SetPageFrameColor(std::uint32_t Colour) { SetDecoration(PageFrame.Colour, Colour); }
void TDocMView::SetCurrentPageFrame(bool On) { SetDecoration(CurrentPageFrame.On, On); }
void TDocMView::SetCurrentPageFrameWidth(std::int32_t Width) { SetDecoration(CurrentPageFrame.Width, Width); }
void TDocMView::SetCurrentPageFrameColor(std::uint32_t Colour) { SetDecoration(CurrentPageFrame.Colour, Colour); }
void TDocMView::SetThumbShadow(bool On) { SetDecoration(ThumbShadow.On, On); }
void TDocMView::SetThumbShadowColor(std::uint32_t Colour) { SetDecoration(ThumbShadow.Colour, Colour); }
void TDocMView::SetThumbFrame(bool On) { SetDecoration(ThumbFrame.On, On); }
void TDocMView::SetThumbFrameWidth(std::int32_t Width) { SetDecoration(ThumbFrame.Width, Width); }
void TDocMView::SetThumbFrameColor(std::uint32_t Colour) { SetDecoration(ThumbFrame.Colour, Colour); }
void TDocMView::SetCurrentThumbFrame(bool On) { SetDecoration(CurrentThumbFrame.On, On); }
void TDocMView::SetCurrentThumbFrameWidth(std::int32_t Width) { SetDecoration(CurrentThumbFrame.Width, Width); }
void TDocMView::SetCurrentThumbFrameColor(std::uint32_t Colour) { SetDecoration(CurrentThumbFrame.Colour, Colour); }

void TDocMView::SetRepaintOnPageClick(bool On)
{
    RepaintOnPageClick = On;
    RepaintAll();
}

void TDocMView::SetScrollBars(std::uint8_t Bars)
{
    // Only the two low bits count, so 7 acts as 3, both bars.
    ScrollBars = Bars & 3;
    if (!parentWidget() && !isWindow())
        return;
    if ((ScrollBars & 1) != 0)
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if ((ScrollBars & 2) != 0)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Relayout(false);
}

} // namespace kstv
