// The page view (TDocMView): the pages of one document, as a continuous
// document view or a grid of thumbnails, on a scroll area whose bars run over
// 0..65535. The layout lives in TDocMViewLayout; the widget answers its hooks,
// paints through a back buffer and asks its owner for each page's tiles.
#pragma once

#include "reader/ui/page_layout.h"
#include "reader/ui/page_request.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>

namespace kstv {

// A page decoration: on or off, a width and a system colour value (blue in
// the high byte, red in the low byte).
struct PageDecoration {
    bool On = false;
    std::int32_t Width = 1;
    std::uint32_t Colour = 0;
};

QColor SystemColour(std::uint32_t Colour);

class TDocMView : public QAbstractScrollArea, public TDocMViewLayout {
    Q_OBJECT

public:
    explicit TDocMView(QWidget* Parent = nullptr);
    ~TDocMView() override;

    // Marks the page images stale and lays out again.
    void RefreshLayout();
    void RefreshPageImages();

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

    // Repaints Rect of the client area (the whole area when empty) into
    // Buffer, whose origin is Rect's top-left corner.
    void PaintPages(QImage& Buffer, const QRect& Rect);
    const QImage& BackBuffer() const { return Buffer; }

    std::function<void(TDocMView& Sender, TDrawPage& Page)> OnImageIDRequest;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;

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

private:
    void BarAction(bool Vertical, int Action);
    void UpdateClientSize();
    void PaintShadow(QImage& Buffer, const QRect& Visible, const QRect& Area, bool TopOutside, bool LeftOutside);
    void PaintFrame(QImage& Buffer, const QRect& Visible, const QRect& Area, bool Current);
    void PaintErrorPage(QImage& Buffer, const QRect& Visible, std::int32_t PageNumber);
    void SetDecoration(std::uint32_t& Field, std::uint32_t Value);
    void SetDecoration(bool& Field, bool Value);
    void SetDecoration(std::int32_t& Field, std::int32_t Value);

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
};

} // namespace kstv
