/*
 * Works out the dots of a dotted focus rectangle and paints them over a control that has no
 * background of its own. The dots are cached for one size, and resizing and painting both go
 * through that cache, so it is rebuilt when the size differs from the one it was made for. The
 * mouse handlers accept their events, which ends them at the control.
 */
#include "reader/ui/transparent_control.h"

#include <QMouseEvent>
#include <QPainter>

namespace kstv {

std::vector<QPoint> FocusRectDots(QSize Size)
{
    std::vector<QPoint> Dots;
    const int W = Size.width(), H = Size.height();
    if (W < 1 || H < 1)
        return Dots;
    // A size of 3 by 3 gives (0,0), (2,0), (0,2) and (2,2).
    for (int Y = 0; Y < H; ++Y) {
        const bool Edge = Y == 0 || Y == H - 1;
        for (int X = 0; X < W; ++X)
            if ((Edge || X == 0 || X == W - 1) && (X + Y) % 2 == 0)
                Dots.emplace_back(X, Y);
    }
    return Dots;
}

TTransparentWinControl::TTransparentWinControl(QWidget* Parent) : QWidget(Parent)
{
    // No background of its own: what lies under it is painted first.
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TTransparentWinControl::SetDrawFocused(bool On)
{
    if (DrawFocused_ == On)
        return;
    DrawFocused_ = On;
    // Dots are removed by repainting the parent's area under the control, as the control has
    // nothing to cover them with.
    if (On || !parentWidget())
        update();
    else
        parentWidget()->update(geometry());
}

const std::vector<QPoint>& TTransparentWinControl::FocusDots() const
{
    if (DotsSize != size()) {
        Dots = FocusRectDots(size());
        DotsSize = size();
    }
    return Dots;
}

void TTransparentWinControl::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FocusDots();
}

void TTransparentWinControl::paintEvent(QPaintEvent*)
{
    if (!DrawFocused_ || FocusDots().empty())
        return;
    QPainter Painter(this);
    Painter.setPen(Qt::black);
    Painter.drawPoints(Dots.data(), static_cast<int>(Dots.size()));
}

// Clicks are the control's own: none reaches the view under it.
void TTransparentWinControl::mousePressEvent(QMouseEvent* Event) { Event->accept(); }
void TTransparentWinControl::mouseReleaseEvent(QMouseEvent* Event) { Event->accept(); }
void TTransparentWinControl::mouseDoubleClickEvent(QMouseEvent* Event) { Event->accept(); }

} // namespace kstv
