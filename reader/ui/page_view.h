// The page view (TDocMView): the pages of one document, as a continuous
// document view or a grid of thumbnails, on a scroll area whose bars run over
// 0..65535. The layout lives in TDocMViewLayout; the widget answers its hooks,
// paints through a back buffer and asks its owner for each page's tiles.
#pragma once

#include "reader/ui/page_layout.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QImage>
#include <QPointer>

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>

namespace kstv {

class TMViewFieldEditor;

// A page decoration: on or off, a width and a system colour value (blue in
// the high byte, red in the low byte).
struct PageDecoration {
    bool On = false;
    std::int32_t Width = 1;
    std::uint32_t Colour = 0;
};

QColor SystemColour(std::uint32_t Colour);

// The view's cursors by number: the arrow and the I-beam, and the four the
// view installs, over links (10), the hand (11), zoom in (12) and out (13).
enum ViewCursorNumber : std::int32_t {
    CursorArrow = 0,
    CursorIBeam = 1,
    CursorHandPointer = 10,
    CursorHandGrabber = 11,
    CursorZoomIn = 12,
    CursorZoomOut = 13,
};
// Installs cursors 10..13; before that they are the arrow.
void LoadViewCursors();
QCursor ViewCursor(std::int32_t Number);

enum ViewGesture : std::uint32_t {
    GestureSelect = 1,
    GestureOwner = 2,
    GestureZoom = 4,
    GestureLinks = 8,
    GesturePageClick = 16,
    GestureMenu = 32,
};

class TDocMView : public QAbstractScrollArea, public TDocMViewLayout {
    Q_OBJECT

public:
    explicit TDocMView(QWidget* Parent = nullptr);
    ~TDocMView() override;

    // Marks the page images stale and lays out again.
    void RefreshLayout();
    void RefreshPageImages();
    // Repaints the shown part of one page (nothing when it is not in view).
    void RepaintPage(std::int32_t PageNumber);

    void SetBackgroundColor(std::uint32_t Colour);
    void SetPageShadow(bool On);
    void SetPageShadowColor(std::uint32_t Colour);
    void SetPageFrame(bool On);
    void SetPageFrameWidth(std::int32_t Width);
    void SetPageFrameColor(std::uint32_t Colour);
    void SetCurrentPageFrame(bool On);
    void SetCurrentPageFrameWidth(std::int32_t Width);
    void SetCurrentPageFrameColor(std::uint32_t Colour);
    void SetThumbShadow(bool On);
    void SetThumbShadowColor(std::uint32_t Colour);
    void SetThumbFrame(bool On);
    void SetThumbFrameWidth(std::int32_t Width);
    void SetThumbFrameColor(std::uint32_t Colour);
    void SetCurrentThumbFrame(bool On);
    void SetCurrentThumbFrameWidth(std::int32_t Width);
    void SetCurrentThumbFrameColor(std::uint32_t Colour);
    void SetScrollBars(std::uint8_t Bars);
    void SetRepaintOnPageClick(bool On);
    void SetKeyNavigation(bool On) { KeyNavigation = On; }
    // The first layout waits until this container (the tab's) is at least as
    // wide as the view.
    void SetTabContainer(QWidget* Container) { TabContainer = Container; }

    // The in-place field editor over the view's pages.
    TMViewFieldEditor& FieldEditor() const { return *FieldEditor_; }
    // Repaints the editor's field rectangle, while a control is open and placed.
    void InvalidateFieldEditor();

    // Repaints Rect of the client area (the whole area when empty) into
    // Buffer, whose origin is Rect's top-left corner.
    void PaintPages(QImage& Buffer, const QRect& Rect);

    std::function<void(TDocMView& Sender, TDrawPage& Page)> OnImageIDRequest;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(TDocMView& Sender, TDrawPage& Page)> OnSelectLoad;
    std::function<void(TDocMView& Sender, TDrawPage& Page)> OnSelectChars;
    std::function<void(bool HasSelection)> OnSelectionEnd;
    std::function<void()> OnClearSelection;
    std::function<void()> OnCopySelection;
    std::function<void(std::int32_t PageNumber, bool& Repaint, std::int32_t LinkIndex)> OnHotSpotSelect;
    std::function<void(bool ZoomIn, std::uint8_t& Mode, double& Zoom)> OnZoomToPoint;
    std::function<void(QPoint ScreenPoint, ViewPoint PagePoint, std::int32_t PageNumber)> OnContextMenu;
    std::function<void(int Kind, int Count, const std::vector<TDocPageInfo>& Pages)> OnOwnerTool; // never raised

    // 0 none, 1 text select, 2 hand, 3 zoom, 4 owner tool; a tool whose
    // conditions fail leaves the previous one.
    void SetMouseTool(std::int32_t Tool);
    std::int32_t Tool() const { return Tool_; }
    std::uint32_t Gestures() const { return Gestures_; }
    bool DragScroll() const { return DragScroll_; }
    std::int32_t CursorNow() const { return CursorNow_; }
    bool HasSelection() const { return HasSelection_; }

    std::int32_t WantedTool = 0;
    bool AllowTextSelect = false;
    bool AllowHand = true;
    bool AllowZoom = true;
    bool AllowOwnerTool = false;
    bool AllowLinks = false;

    bool KeyNavigation = true;
    bool RepaintOnPageClick = true;

protected:
    bool CanLayout() const override;
    bool HasImageSource() const override { return static_cast<bool>(OnImageIDRequest); }
    void ShowKeptBars() override;
    void ApplyScrollBars(const ScrollBarSetting& Horz, const ScrollBarSetting& Vert) override;
    void SetScrollBarPositions(bool Horz, bool Vert) override;
    void RepaintAll() override;

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void scrollContentsBy(int, int) override {}
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void PagesCleared() override;
    void OriginMoved(std::int64_t DX, std::int64_t DY) override;
    bool event(QEvent* Event) override;
    void customEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    // A character of a page: indexes into Pages() and into its CharRects.
    struct CharPlace {
        std::int32_t Page = -1;
        std::int32_t Char = -1;
        friend auto operator<=>(const CharPlace&, const CharPlace&) = default;
    };

    void BarAction(bool Vertical, int Action);
    void UpdateClientSize();
    void PaintShadow(QImage& Buffer, const QRect& Visible, const QRect& Area, bool TopOutside, bool LeftOutside);
    void PaintFrame(QImage& Buffer, const QRect& Visible, const QRect& Area, bool Current);
    void PaintErrorPage(QImage& Buffer, const QRect& Visible, std::int32_t PageNumber);
    void ShowCursor(std::int32_t Number);
    // The page's character rectangles, asked of the owner when it has none.
    ViewRectList PageChars(std::int32_t Index);
    // The page and character under a client point (Char -1 beside the text,
    // Page -1 beside the pages).
    CharPlace CharAt(const QPoint& Point);
    void SelectDrag(const QPoint& Point);
    // Selects the characters First..Last of a page (none when First is -1).
    void SelectOnPage(std::int32_t Index, std::int32_t First, std::int32_t Last);
    void ZoomClick(const QPoint& Point);
    void ClearSelection();
    // Stores a decoration setting; a change repaints when there are pages.
    template <class T>
    void SetDecoration(T& Field, T Value)
    {
        if (Field == Value)
            return;
        Field = Value;
        if (!Pages().empty())
            RepaintAll();
    }

    std::unique_ptr<TMViewFieldEditor> FieldEditor_;
    QImage Buffer;
    bool SizeChanged = true;
    bool BufferDirty = true;
    bool ImagesStale = false;
    std::uint32_t BackgroundColor;
    PageDecoration PageShadow{true, 5, 0};
    PageDecoration PageFrame{true, 1, 0};
    PageDecoration CurrentPageFrame{false, 2, 0xFF0000};
    PageDecoration ThumbShadow{false, 5, 0};
    PageDecoration ThumbFrame{false, 1, 0};
    PageDecoration CurrentThumbFrame{false, 1, 0};
    QPointer<QWidget> TabContainer;

    bool DoubleClicked = false;
    bool MouseDownDone = false;
    ViewPoint DownScroll{0, 0};
    QPoint DownPoint;
    std::int32_t DownPageIndex = -1;
    bool Moved = false;
    std::int32_t Tool_ = 0;
    bool Selecting_ = false;
    bool HasSelection_ = false;
    std::uint32_t Gestures_ = 0;
    bool DragScroll_ = true;
    bool ClickActions = true;
    std::int32_t CursorNow_ = CursorArrow;
    std::int32_t ToolCursor = CursorArrow;
    std::int32_t ToolAltCursor = CursorArrow;
    std::int32_t LinkCursor = CursorHandPointer;
    std::int32_t ShownCursor = -1;
    // The character the selection drag was pressed on (or, pressed beside
    // the text, the first one it met); Char -1 when none yet.
    CharPlace SelectionAnchor_;
    // The ends of the selection the owner was last given, in page order.
    CharPlace SelectedFrom_, SelectedTo_;
    QRect SelectionDirty;
};

} // namespace kstv
