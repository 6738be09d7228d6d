// The page view's layout and scrolling without a window (the layout half of
// TDocMView): one record per page with its base size, the layout pass for the
// document and thumbnail views, relayout keeping the relative position, the
// scroll-bar scale, the scroll origin, the current page, keyboard-style
// navigation, hit tests and page renumbering. The widget derives from it and
// answers the hooks (may it lay out now, show the scroll bars, repaint).
//
// Coordinates are view pixels in the document plane, whose origin is the
// top-left corner of the laid-out area; the client area shows the rectangle
// that starts at the scroll origin. Positions and extents are 64-bit, so that
// a long document at a high zoom never overflows.
#pragma once

#include "reader/document/draw_page.h"
#include "reader/document/gx_page.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kstv {

struct ViewPoint {
    std::int64_t X = -1;
    std::int64_t Y = -1;
};

struct TIEScrollBarParams {
    std::int32_t LineScroll = -1; // -1: the default step
    std::int32_t PageScroll = -1; // -1: the client size
    bool ThumbTracking = true;
};

// What a scroll bar shows after a layout: hidden (or kept and disabled) when
// the content fits, else a range of 0..65535 at Scale pixels per unit.
struct ScrollBarSetting {
    bool Needed = false;
    double Scale = 1;
    std::int32_t PageSize = 0;
    std::int32_t Position = 0;
};

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };

enum ViewZoomMode : std::uint8_t { ZoomFixed = 0, ZoomFitWidth = 1, ZoomFitHeight = 2, ZoomFitPage = 3 };

constexpr std::int32_t ScrollBarRange = 65536; // positions 0..65535
constexpr std::int32_t MaxDocumentColumns = 10;
// Zooms are kept at or above this; page extents at or below MaxPageExtent.
constexpr double MinViewZoom = 1e-4;
constexpr std::int64_t MaxPageExtent = std::int64_t{1} << 30;

// Sets a layout's InUserInput for a handler's duration.
class UserInputScope {
public:
    explicit UserInputScope(bool& Flag) : Flag_(Flag), Was_(Flag) { Flag_ = true; }
    ~UserInputScope() { Flag_ = Was_; }
    UserInputScope(const UserInputScope&) = delete;
    UserInputScope& operator=(const UserInputScope&) = delete;

private:
    bool& Flag_;
    bool Was_;
};

class TDocMViewLayout {
public:
    virtual ~TDocMViewLayout() = default;

    // Page list.
    void ClearPages();
    void AddPage(std::int32_t Number, std::int32_t BaseWidth, std::int32_t BaseHeight);
    void EndUpdate();
    void SetPageSize(std::int32_t Number, std::int32_t BaseWidth, std::int32_t BaseHeight);
    void RemovePages(std::vector<std::int32_t> Numbers);
    void MovePages(std::int32_t Target, std::vector<std::int32_t> Numbers);
    void RefreshLayout();
    // By (PageNumber, ConfirmedNumber), stable.
    void SortPages();

    // Settings that lay out again.
    void SetThumbnailSize(std::int32_t Width, std::int32_t Height);
    void SetHorzGap(std::int32_t Gap);
    void SetVertGap(std::int32_t Gap);
    void SetColumns(std::int32_t Columns);
    void SetDocumentMode(std::uint8_t Mode);
    void SetZoomMode(std::uint8_t Mode);
    void SetZoom(std::uint8_t Mode, double Factor);
    // A zoom click: the mode and factor the owner chose, laid out again
    // keeping the relative position of the scroll origin moved by (DX, DY).
    void ZoomAt(std::uint8_t Mode, double Factor, std::int64_t DX, std::int64_t DY);

    // The client size; the widget sets it before it calls Resized.
    void SetClientSize(std::int32_t Width, std::int32_t Height);

    // Layout. Relayout returns whether it ran.
    void LayoutPages(std::int32_t& CurrentNumber);
    bool Relayout(bool KeepPosition, std::int64_t DX = 0, std::int64_t DY = 0);
    void InitialLayout();
    // After a change of the client size; returns whether it laid out again.
    bool Resized();
    ScrollBarSetting ScrollBarFor(bool Vertical) const;

    // Position.
    void ScrollTo(std::int64_t X, std::int64_t Y);
    void GoToPage(std::int32_t PageNumber, std::int64_t XOffset, bool MakeCurrent, bool Centre, bool IncludeGap,
                  std::int64_t YOffset);
    void SetCurrentPage(std::int32_t Index, std::int64_t X, bool Repaint, std::int64_t Y);
    // Keyboard-style navigation, kinds 0..9 (Left, Right, Page Up, Page Down,
    // Home, End, a row on, a row back, Up, Down). Page Up and Page Down never
    // pass over a part of the document: within a page taller than the window
    // they go a page step, else to the next page's top or the previous page's
    // top (its bottom when it is taller than the window).
    void Navigate(int Kind);
    // The scroll origin a scroll-bar action asks for (not yet clamped).
    std::int64_t ScrollBarTarget(bool Vertical, ScrollCode Code, std::int32_t Position) const;
    // A scroll-bar action: scrolls and raises OnScroll.
    void ScrollBarAction(bool Vertical, ScrollCode Code, std::int32_t Position);
    // A wheel turn in eighths of a degree (120 per notch): one line step per
    // whole notch, positive upward; partial turns add up.
    void Wheel(std::int32_t AngleDelta);
    void RederiveCurrentPage();

    // Queries.
    std::int32_t PageAtPoint(std::int64_t X, std::int64_t Y) const;
    std::int32_t PageHitTest(std::int64_t X, std::int64_t Y, ViewPoint& PagePoint, std::int32_t& PageNumber) const;
    std::int32_t PageIndexByNumber(std::int32_t Number) const;
    int PageVisibility(std::int32_t Index) const;
    void MaxScroll(std::int64_t& MaxX, std::int64_t& MaxY) const;
    std::int64_t VerticalLineStep() const;
    // What Page Up and Page Down scroll within a page taller than the window:
    // a screen less the default line step, which stays in view.
    std::int64_t VerticalPageStep() const;

    const std::vector<TDocPageInfo>& Pages() const { return Pages_; }
    std::vector<TDocPageInfo>& Pages() { return Pages_; }
    std::int64_t ScrollX() const { return ScrollX_; }
    std::int64_t ScrollY() const { return ScrollY_; }
    std::int64_t TotalWidth() const { return TotalWidth_; }
    std::int64_t TotalHeight() const { return TotalHeight_; }
    std::int32_t ClientWidth() const { return ClientWidth_; }
    std::int32_t ClientHeight() const { return ClientHeight_; }
    double Zoom() const { return Zoom_; }
    double FixedZoom() const { return FixedZoom_; }
    std::uint8_t ZoomMode() const { return ZoomMode_; }
    std::uint8_t DocumentMode() const { return DocumentMode_; }
    std::int32_t Columns() const { return Columns_; }
    std::int32_t ColumnsInEffect() const { return ColumnsInEffect_; }
    std::int32_t VertGap() const { return VertGap_; }
    std::int32_t LineStepDefault() const { return LineStepDefault_; }
    double VertScale() const { return VertScale_; }
    std::int32_t CurrentIndex() const { return CurrentIndex_; }
    std::int32_t CurrentPageNumber() const { return CurrentPageNumber_; }
    ViewPoint CurrentPoint() const { return CurrentPoint_; }
    bool InitialLayoutDone() const { return InitialLayoutDone_; }

    TIEScrollBarParams VertParams;
    TIEScrollBarParams HorzParams;
    std::uint8_t ScrollBars = 3; // 0 none, 1 horizontal, 2 vertical, 3 both
    bool KeepHorzBar = false;
    bool KeepVertBar = true;
    // Set while a mouse, key, wheel or scroll-bar handler runs.
    bool InUserInput = false;
    bool Destroying = false;

    std::function<void(std::int32_t& PageNumber, std::uint8_t& Mode, double& ZoomPercent)> OnGetInitialZoom;
    std::function<void(std::int32_t& PageNumber, std::int32_t& Size)> OnGetThumbnailSize;
    std::function<void(std::int32_t PageNumber, std::uint8_t Mode, double Zoom)> OnZoomChanged;
    std::function<void(std::uint8_t Mode, double Zoom)> OnResized;
    std::function<void(const std::vector<TDocPageInfo>& Pages)> OnLayoutDone;
    std::function<void(std::vector<TDocPageInfo>& Pages, std::int32_t& CurrentPageNumber)> OnPagesRenumbered;
    std::function<void(std::int32_t PageNumber, ViewPoint PagePoint)> OnImageSelect;
    std::function<void(int)> OnScroll;

protected:
    // Whether a layout may run now (showing, with a parent, not loading).
    virtual bool CanLayout() const { return true; }
    // Whether the owner supplies page images (EndUpdate lays out only then).
    virtual bool HasImageSource() const { return true; }
    // Show the bars whose keep flag is set, before the layout measures.
    virtual void ShowKeptBars() {}
    virtual void ApplyScrollBars(const ScrollBarSetting& /*Horz*/, const ScrollBarSetting& /*Vert*/) {}
    virtual void SetScrollBarPositions(bool /*Horz*/, bool /*Vert*/) {}
    // Mark the buffer dirty and repaint the whole client area.
    virtual void RepaintAll() {}
    // The scroll origin moved by (DX, DY): what floats over a page follows.
    virtual void OriginMoved(std::int64_t /*DX*/, std::int64_t /*DY*/) {}
    virtual void PagesCleared() {}

    // Clamps a target to 0 before ScrollTo, which ignores negative coordinates.
    void ScrollToClamped(std::int64_t X, std::int64_t Y);
    void RaiseScroll();

private:
    // Page Up (Down) while the current page's top (bottom) lies beyond the
    // window: scrolls one page step and answers true; else false.
    bool PageOnWithinCurrentPage(bool Down);
    void LayoutThumbnails();
    void LayoutDocument();
    void ScrollBarsAfterLayout();

    std::vector<TDocPageInfo> Pages_;
    std::int64_t ScrollX_ = 0;
    std::int64_t ScrollY_ = 0;
    std::int64_t TotalWidth_ = 0;
    std::int64_t TotalHeight_ = 0;
    std::int32_t ClientWidth_ = 400;
    std::int32_t ClientHeight_ = 400;
    bool InLayout_ = false;
    double FixedZoom_ = 1.0;
    double Zoom_ = 1.0;
    std::uint8_t ZoomMode_ = ZoomFitWidth;
    std::uint8_t DocumentMode_ = 1;
    std::int32_t Columns_ = 1;
    std::int32_t ColumnsInEffect_ = 0;
    std::int32_t HorzGap_ = 4;
    std::int32_t VertGap_ = 4;
    std::int32_t ThumbWidth_ = 100;
    std::int32_t ThumbHeight_ = 100;
    std::int32_t LineStepDefault_ = 100;
    double HorzScale_ = 1;
    double VertScale_ = 1;
    std::int32_t CurrentIndex_ = -1;
    std::int32_t CurrentPageNumber_ = 0;
    ViewPoint CurrentPoint_;
    std::int32_t LastClientWidth_ = 0;
    std::int32_t LastClientHeight_ = 0;
    bool InitialLayoutDone_ = false;
    std::int32_t RelayoutDepth_ = 0;
    bool InInitialLayout_ = false;
    std::int32_t WheelRemainder_ = 0;
};

} // namespace kstv
