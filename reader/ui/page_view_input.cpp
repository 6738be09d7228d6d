// The page view's mouse tools, cursors and keys.
#include "reader/ui/page_view.h"

#include "reader/ui/field_editor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <optional>

namespace kstv {

namespace {

// Empty before LoadViewCursors and after the application object went.
std::array<std::optional<QCursor>, 4>& InstalledCursors()
{
    // The array is built empty on the first call, and entry N stands for cursor number 10 + N.
    static std::array<std::optional<QCursor>, 4> Cursors;
    return Cursors;
}

// A magnifier with a plus or a minus.
QCursor ZoomCursor(bool In)
{
    QPixmap Picture(24, 24);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(Qt::black, 2));
    Painter.setBrush(Qt::white);
    Painter.drawEllipse(QRect(2, 2, 13, 13));
    // The handle runs down and right from the lens, so the hot spot below sits at (8, 8), near the
    // lens centre, and a click acts where the lens is.
    Painter.drawLine(14, 14, 21, 21);
    Painter.drawLine(5, 8, 12, 8);
    if (In)
        Painter.drawLine(8, 5, 8, 12);
    // Ends painting before the pixmap is copied into the cursor; the painter would otherwise stay
    // active on it until the function returns.
    Painter.end();
    return QCursor(Picture, 8, 8);
}

bool Contains(const ViewRect& R, std::int64_t X, std::int64_t Y)
{
    // All four edges count as inside, so a point on a border shared by two rectangles lies in
    // both; the searches below then take the first one in list order.
    return X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom;
}

ViewRect Union(const ViewRect& A, const ViewRect& B)
{
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

// Navigation keys and the kinds of Navigate they call.
int NavigationKind(int Key)
{
    // Kind 0 is a real kind (Left), so callers must test for >= 0 and not for non-zero.
    switch (Key) {
    case Qt::Key_PageUp: return 2;
    case Qt::Key_PageDown: return 3;
    case Qt::Key_End: return 5;
    case Qt::Key_Home: return 4;
    case Qt::Key_Left: return 0;
    case Qt::Key_Up: return 8;
    case Qt::Key_Right: return 1;
    case Qt::Key_Down: return 9;
    default: return -1;
    }
}

// The installed cursors go with the application object, while its window
// system is still there, not with the program's static objects after it.
void ReleaseViewCursors()
{
    // An emptied slot makes ViewCursor fall back to the arrow, so a late call still gets a valid
    // cursor.
    for (std::optional<QCursor>& Cursor : InstalledCursors())
        Cursor.reset();
}

} // namespace

void LoadViewCursors()
{
    // Removing the routine before adding it keeps it registered once, however often the cursors
    // are loaded.
    qRemovePostRoutine(ReleaseViewCursors);
    qAddPostRoutine(ReleaseViewCursors);
    auto& Cursors = InstalledCursors();
    Cursors[0] = QCursor(Qt::PointingHandCursor);
    Cursors[1] = QCursor(Qt::OpenHandCursor);
    Cursors[2] = ZoomCursor(true);
    Cursors[3] = ZoomCursor(false);
}

QCursor ViewCursor(std::int32_t Number)
{
    if (Number == CursorIBeam)
        return QCursor(Qt::IBeamCursor);
    if (Number >= CursorHandPointer && Number <= CursorZoomOut) {
        // The slot is the number less 10: zoom in, 12, is slot 2. The range test above keeps the
        // index within 0..3.
        const std::optional<QCursor>& Installed =
            InstalledCursors()[static_cast<std::size_t>(Number - CursorHandPointer)];
        if (Installed)
            return *Installed;
    }
    return QCursor(Qt::ArrowCursor);
}

void TDocMView::ShowCursor(std::int32_t Number)
{
    // ShownCursor starts at -1, which no cursor number uses, so the first call gets through; later
    // calls with the same number leave the viewport alone.
    if (Number == ShownCursor)
        return;
    ShownCursor = Number;
    viewport()->setCursor(ViewCursor(Number));
}

// Works out the gestures, cursors and drag mode in locals and stores them together after the
// switch, so a refused tool can simply return and leave the previous set whole.
void TDocMView::SetMouseTool(std::int32_t NewTool)
{
    ClickActions = true;
    const bool Document = DocumentMode() == 1;
    // The release handler calls OnHotSpotSelect without testing it, so GestureLinks must not be
    // granted unless that handler is set.
    const bool Links = AllowLinks && static_cast<bool>(OnHotSpotSelect);
    std::uint32_t Gestures = GesturePageClick | GestureMenu;
    std::int32_t Cursor = CursorArrow, AltCursor = CursorArrow;
    bool Drag = true;
    switch (NewTool) {
    case 0:
    case 2:
        if (NewTool == 2 && !AllowHand)
            return;
        if (Links && Document)
            Gestures |= GestureLinks;
        if (NewTool == 2)
            Cursor = AltCursor = CursorHandGrabber;
        break;
    case 1:
        // PageChars and SelectOnPage call OnSelectLoad and OnSelectChars untested; this condition
        // is what lets them do so while the select gesture is on.
        if (!Document || !AllowTextSelect || !OnSelectLoad || !OnSelectChars || !OnCopySelection || !OnClearSelection ||
            !OnSelectionEnd)
            return;
        Gestures |= GestureSelect | (Links ? GestureLinks : 0u);
        Cursor = AltCursor = CursorIBeam;
        // Without drag scrolling, a left drag is free to extend the selection while the page stays
        // put.
        Drag = false;
        Selecting_ = HasSelection_ = false;
        break;
    case 3:
        if (!Document || !AllowZoom || !OnZoomToPoint)
            return;
        Gestures |= GestureZoom | (Links ? GestureLinks : 0u);
        // The one tool whose two cursors differ: Ctrl swaps them, and ZoomClick reads the zoom
        // direction from the cursor in force.
        Cursor = CursorZoomIn;
        AltCursor = CursorZoomOut;
        break;
    case 4:
        if (!AllowOwnerTool || !OnOwnerTool)
            return;
        Gestures |= GestureOwner;
        Cursor = AltCursor = CursorIBeam;
        Drag = false;
        break;
    default: return;
    }
    Tool_ = NewTool;
    Gestures_ = Gestures;
    ToolCursor = Cursor;
    ToolAltCursor = AltCursor;
    DragScroll_ = Drag;
    CursorNow_ = ToolCursor;
    ShowCursor(CursorNow_);
}

void TDocMView::ClearSelection()
{
    Selecting_ = HasSelection_ = false;
    // Resets both ends to page -1, so the next drag does not try to unselect pages of a selection
    // that is already gone.
    SelectedFrom_ = SelectedTo_ = {};
    if (OnClearSelection)
        OnClearSelection();
    RepaintAll();
}

void TDocMView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // The double click stands for the second press, which does nothing.
    DoubleClicked = true;
    mousePressEvent(Event);
}

void TDocMView::mousePressEvent(QMouseEvent* Event)
{
    // Any button: a click beside the open editor ends it.
    FieldEditor_->Close();
    const Qt::MouseButton Button = Event->button();
    if (Button != Qt::LeftButton && Button != Qt::RightButton)
        return;
    const UserInputScope Input(InUserInput);
    // The second press stops here, with MouseDownDone still false from the release before it, so
    // the moves and the release that follow it do nothing either.
    if (DoubleClicked) {
        DoubleClicked = false;
        return;
    }
    Moved = false;
    setFocus(Qt::MouseFocusReason);
    MouseDownDone = true;
    DownPoint = Event->position().toPoint();
    // Drags are measured from this scroll position and DownPoint, not from the previous move, so
    // clamping at an edge adds up no error.
    DownScroll = {ScrollX(), ScrollY()};
    DownPageIndex = PageAtPoint(DownPoint.x(), DownPoint.y());
    const bool Select = (Gestures_ & GestureSelect) != 0;
    const bool Ctrl = (Event->modifiers() & Qt::ControlModifier) != 0;
    const bool Left = Button == Qt::LeftButton;
    // With the select gesture on, Ctrl with the left button and a plain right click keep the
    // selection, the latter so that a context menu can still act on it. Without that gesture any
    // press drops it.
    const bool KeepSelection = Select && ((Left && Ctrl) || !Left);
    if ((Selecting_ || HasSelection_) && !KeepSelection)
        ClearSelection();
    // A new selection starts at the character pressed on, wherever the
    // pointer's first move is reported.
    if (Select && Left && !Ctrl) {
        // SelectionDirty grows by union during a drag, so each new selection has to start it from
        // empty.
        SelectionDirty = {};
        SelectionAnchor_ = CharAt(DownPoint);
    }
}

void TDocMView::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint Point = Event->position().toPoint();
    if (Event->buttons() != Qt::NoButton) {
        if (!MouseDownDone || !(Event->buttons() & Qt::LeftButton))
            return;
        const UserInputScope Input(InUserInput);
        if (DragScroll_) {
            // Pressed at x 300 with the scroll at 1000, a pointer now at x 250 asks for 1000 + 300
            // - 250 = 1050: the page follows the pointer.
            ScrollToClamped(DownScroll.X + DownPoint.x() - Point.x(), DownScroll.Y + DownPoint.y() - Point.y());
            RaiseScroll();
            if (Point != DownPoint)
                Moved = true;
        }
        if ((Gestures_ & GestureSelect) != 0)
            SelectDrag(Point);
        return;
    }
    // Hovering takes the focus only while the window is the active one, and
    // never from the field editor.
    if (!hasFocus() && isActiveWindow() && focusPolicy() != Qt::NoFocus && !FieldEditor_->ControlFocused())
        setFocus(Qt::MouseFocusReason);
    if ((Gestures_ & GestureLinks) == 0)
        return;
    ViewPoint PagePoint;
    std::int32_t Number = 0;
    const std::int32_t Index = PageHitTest(Point.x(), Point.y(), PagePoint, Number);
    if (Index < 0)
        return;
    const ViewRectList& Links = Pages()[static_cast<std::size_t>(Index)].LinkRects;
    if (!Links || Links->empty())
        return;
    // PageHitTest has turned the client point into page coordinates, the ones the link rectangles
    // are compared in.
    const bool OverLink = std::any_of(Links->begin(), Links->end(),
                                      [&](const ViewRect& R) { return Contains(R, PagePoint.X, PagePoint.Y); });
    // CursorNow_ keeps the tool's own cursor while a link shows another, so moving off the link
    // onto the rest of the page brings it back.
    ShowCursor(OverLink ? LinkCursor : CursorNow_);
}

ViewRectList TDocMView::PageChars(std::int32_t Index)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= Pages().size())
        return nullptr;
    // Null means not loaded yet, while an empty list counts as an answer: a page without text is
    // not asked for again, but one the owner left null is.
    if (!Pages()[static_cast<std::size_t>(Index)].CharRects) {
        TDrawPage Request;
        Request.LoadFromPage(Pages()[static_cast<std::size_t>(Index)]);
        OnSelectLoad(*this, Request);
        // The owner's handler may have changed the page list, so the index is checked again before
        // the answer is stored.
        if (static_cast<std::size_t>(Index) >= Pages().size())
            return nullptr;
        Request.StoreToPage(Pages()[static_cast<std::size_t>(Index)]);
    }
    return Pages()[static_cast<std::size_t>(Index)].CharRects;
}

TDocMView::CharPlace TDocMView::CharAt(const QPoint& Point)
{
    ViewPoint PagePoint;
    std::int32_t Number = 0;
    CharPlace Place;
    // A miss gives a negative page, which PageChars answers with null, so the place returned then
    // has no character either.
    Place.Page = PageHitTest(Point.x(), Point.y(), PagePoint, Number);
    // The snapshot this look-up works on, whatever the owner does meanwhile.
    const ViewRectList Chars = PageChars(Place.Page);
    if (!Chars)
        return Place;
    const auto Found = std::find_if(Chars->begin(), Chars->end(),
                                    [&](const ViewRect& R) { return Contains(R, PagePoint.X, PagePoint.Y); });
    if (Found != Chars->end())
        Place.Char = static_cast<std::int32_t>(Found - Chars->begin());
    return Place;
}

// Each page selects what the drag covers on it:
// on the first page from the first character on, on the last page up to the
// last character, whole pages between.
void TDocMView::SelectDrag(const QPoint& Point)
{
    const CharPlace At = CharAt(Point);
    if (At.Page < 0)
        return;
    const ViewRectList Chars = Pages()[static_cast<std::size_t>(At.Page)].CharRects;
    if (!Chars || Chars->empty())
        return;
    // A press alone leaves Selecting_ false; it takes a move over a page with characters to set
    // it, and the release copies it into HasSelection_.
    Selecting_ = true;
    HasSelection_ = false;
    // Beside the text the selected range stays as it was; the known area is just repainted.
    if (At.Char < 0) {
        if (!SelectionDirty.isEmpty())
            viewport()->update(SelectionDirty);
        return;
    }
    if (SelectionAnchor_.Char < 0)
        SelectionAnchor_ = At;
    // Places compare by page, then by character, so dragging backwards works alike. With the
    // anchor at page 2, character 40 and the pointer at page 1, character 7, page 1 is selected
    // from 7 to its end and page 2 from 0 to 40.
    const CharPlace From = std::min(SelectionAnchor_, At), To = std::max(SelectionAnchor_, At);
    const auto Inside = [](std::int32_t Page, const CharPlace& A, const CharPlace& B) {
        // The test for page >= 0 makes an unset range, whose ends are both -1, hold no page at
        // all.
        return A.Page >= 0 && Page >= A.Page && Page <= B.Page;
    };
    const auto Between = [](std::int32_t Page, const CharPlace& A, const CharPlace& B) {
        return A.Page >= 0 && Page > A.Page && Page < B.Page;
    };
    // Pages the drag has left lose their part.
    for (std::int32_t Page = SelectedFrom_.Page; SelectedFrom_.Page >= 0 && Page <= SelectedTo_.Page; ++Page)
        if (!Inside(Page, From, To))
            SelectOnPage(Page, -1, -1);
    for (std::int32_t Page = From.Page; Page <= To.Page; ++Page) {
        // A page that was whole and stays whole is as it was.
        if (Between(Page, From, To) && Between(Page, SelectedFrom_, SelectedTo_))
            continue;
        // A fast drag can jump over pages the pointer was never on, so their characters may have
        // to be loaded here.
        const ViewRectList PageCharList = PageChars(Page);
        if (!PageCharList || PageCharList->empty())
            continue;
        // The first and last pages are sent again on each move, since their end characters may
        // have changed; a page in between gets 0 up to its last index.
        SelectOnPage(Page, Page == From.Page ? From.Char : 0,
                     Page == To.Page ? To.Char : static_cast<std::int32_t>(PageCharList->size()) - 1);
    }
    // The next move compares against these ends to find the pages it has left and the ones that
    // are unchanged.
    SelectedFrom_ = From;
    SelectedTo_ = To;
    RepaintAll();
}

void TDocMView::SelectOnPage(std::int32_t Index, std::int32_t First, std::int32_t Last)
{
    if (Index < 0 || static_cast<std::size_t>(Index) >= Pages().size())
        return;
    TDrawPage Request;
    Request.LoadFromPage(Pages()[static_cast<std::size_t>(Index)]);
    Request.SelectionFirst = First;
    Request.SelectionLast = Last;
    OnSelectChars(*this, Request);
    // As in PageChars, the handler may have shortened the page list.
    if (static_cast<std::size_t>(Index) >= Pages().size())
        return;
    TDocPageInfo& Stored = Pages()[static_cast<std::size_t>(Index)];
    Request.StoreToPage(Stored);
    if (!Request.SelRects || Request.SelRects->empty())
        return;
    // The union starts from the first rectangle and not from a zero one, which would stretch the
    // area to the page's corner.
    ViewRect All = Request.SelRects->front();
    for (const ViewRect& R : *Request.SelRects)
        All = Union(All, R);
    // Page coordinates become client ones by adding the page's origin and taking off the scroll: a
    // page at 500, a scroll of 450 and a rectangle at 30 give 80.
    const QRect Client(static_cast<int>(Stored.PageLeft - ScrollX() + All.Left),
                       static_cast<int>(Stored.PageTop - ScrollY() + All.Top), All.Right - All.Left,
                       All.Bottom - All.Top);
    SelectionDirty = SelectionDirty.united(Client);
}

void TDocMView::mouseReleaseEvent(QMouseEvent* Event)
{
    const UserInputScope Input(InUserInput);
    const QPoint Point = Event->position().toPoint();
    const Qt::MouseButton Button = Event->button();
    // The press state is copied and cleared before the early return, so a release without a
    // matching press leaves nothing behind for the next click.
    const bool WasMoved = Moved;
    const QPoint Down = DownPoint;
    Moved = false;
    DownPoint = {};
    if (!MouseDownDone)
        return;
    MouseDownDone = false;
    ViewPoint PagePoint;
    std::int32_t Number = 0;
    std::int32_t Index = PageHitTest(Point.x(), Point.y(), PagePoint, Number);
    if (Button == Qt::LeftButton) {
        if ((Gestures_ & GesturePageClick) != 0 && Index >= 0) {
            SetCurrentPage(Index, Point.x(), true, Point.y());
            if (RepaintOnPageClick)
                RepaintAll();
        }
        // For a click without movement both points are equal, so this asks for the scroll position
        // held at the press, whatever SetCurrentPage did to it.
        if (DragScroll_)
            ScrollToClamped(DownScroll.X + Down.x() - Point.x(), DownScroll.Y + Down.y() - Point.y());
        if ((Gestures_ & GestureSelect) != 0) {
            HasSelection_ = Selecting_;
            Selecting_ = false;
            if (OnSelectionEnd)
                OnSelectionEnd(HasSelection_);
        }
        // The page under the pointer again: the steps above may have scrolled.
        Index = PageHitTest(Point.x(), Point.y(), PagePoint, Number);
        if ((Gestures_ & GestureLinks) != 0 && !WasMoved && Index >= 0) {
            const ViewRectList Links = Pages()[static_cast<std::size_t>(Index)].LinkRects;
            for (std::size_t L = 0; Links && L < Links->size(); ++L) {
                if (!Contains((*Links)[L], PagePoint.X, PagePoint.Y))
                    continue;
                bool Repaint = false;
                // The owner gets the page number and the link's index in the page's list, and may
                // ask for a repaint through Repaint. The break below lets one link answer a click,
                // even where rectangles overlap.
                OnHotSpotSelect(Number, Repaint, static_cast<std::int32_t>(L));
                if (Repaint)
                    RepaintAll();
                break;
            }
        }
        if (Tool_ == 3 && (Gestures_ & GestureZoom) != 0 && !WasMoved)
            ZoomClick(Point);
    } else if (Button == Qt::RightButton && (Gestures_ & GestureMenu) != 0 && Index >= 0) {
        // The page becomes current before the menu handler runs, so a command chosen there finds
        // the clicked page as the current one.
        SetCurrentPage(Index, Point.x(), true, Point.y());
        if (OnContextMenu)
            OnContextMenu(viewport()->mapToGlobal(Point), PagePoint, Number);
    }
}

void TDocMView::ZoomClick(const QPoint& Point)
{
    if (DocumentMode() != 1 || !OnZoomToPoint)
        return;
    // Mode and factor go to the handler as its starting values and come back as its answer.
    std::uint8_t Mode = ZoomMode();
    double Factor = FixedZoom();
    OnZoomToPoint(CursorNow_ == CursorZoomIn, Mode, Factor);
    // An untouched factor comes back bit for bit, so the exact comparison is enough to detect no
    // change in fixed zoom. In the other modes the zoom is applied even when the answer is the
    // same.
    if (Mode == ZoomFixed && Factor == FixedZoom())
        return;
    // The point is passed as an offset from the client area's centre: x 700 in a width of 1000
    // gives 200.
    ZoomAt(Mode, Factor, Point.x() - ClientWidth() / 2, Point.y() - ClientHeight() / 2);
}

bool TDocMView::event(QEvent* Event)
{
    // The navigation keys are the view's own, not a shortcut of the window.
    if (Event->type() == QEvent::ShortcutOverride && KeyNavigation &&
        NavigationKind(static_cast<QKeyEvent*>(Event)->key()) >= 0) {
        // Accepting the override makes Qt deliver the key as an ordinary key press, which then
        // reaches keyPressEvent.
        Event->accept();
        return true;
    }
    return QAbstractScrollArea::event(Event);
}

void TDocMView::changeEvent(QEvent* Event)
{
    QAbstractScrollArea::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange)
        RepaintAll();
}

// Keys the field editor's control leaves pass up to the view: they are the
// editor's, not the view's.
void TDocMView::keyPressEvent(QKeyEvent* Event)
{
    if (FieldEditor_->ControlFocused()) {
        Event->accept();
        return;
    }
    // Turning KeyNavigation off also stops copying with Ctrl+C and the zoom tool's swap on Ctrl,
    // not just the navigation keys.
    if (!KeyNavigation)
        return;
    const UserInputScope Input(InUserInput);
    const bool Ctrl = (Event->modifiers() & Qt::ControlModifier) != 0;
    if (Tool_ == 3) {
        CursorNow_ = Ctrl ? ToolAltCursor : ToolCursor;
        ShowCursor(CursorNow_);
    }
    if (Tool_ == 1 && Ctrl && Event->key() == Qt::Key_C && HasSelection_ && OnCopySelection)
        OnCopySelection();
    const int Kind = NavigationKind(Event->key());
    if (Kind >= 0) {
        Navigate(Kind);
        RaiseScroll();
    }
}

void TDocMView::keyReleaseEvent(QKeyEvent* Event)
{
    if (FieldEditor_->ControlFocused()) {
        Event->accept();
        return;
    }
    if (!KeyNavigation || Tool_ != 3)
        return;
    // Read from the modifiers and not from the released key, so letting go of another key while
    // Ctrl is held keeps the zoom-out cursor.
    CursorNow_ = (Event->modifiers() & Qt::ControlModifier) != 0 ? ToolAltCursor : ToolCursor;
    ShowCursor(CursorNow_);
}

} // namespace kstv
