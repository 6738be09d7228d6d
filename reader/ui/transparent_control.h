// The see-through control of the check-box and radio-button editor: it paints
// nothing but, when asked, the dotted focus rectangle along its edge, so the
// page under it shows through, and it takes the focus, keys and clicks.
#pragma once

#include <QPoint>
#include <QWidget>

#include <vector>

namespace kstv {

class TTransparentWinControl : public QWidget {
    Q_OBJECT

public:
    explicit TTransparentWinControl(QWidget* Parent = nullptr);

    bool DrawFocused() const { return DrawFocused_; }
    // On: the focus rectangle is painted; off: the area is painted again
    // without it.
    void SetDrawFocused(bool On);
    // The dots of the focus rectangle for the present size: every other pixel
    // of the edge, row by row.
    const std::vector<QPoint>& FocusDots() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    bool DrawFocused_ = false;
    // The dots for DotsSize: a hidden control learns its size only when shown.
    mutable std::vector<QPoint> Dots;
    mutable QSize DotsSize;
};

// The dots a focus rectangle of Size has: the edge pixels whose x + y is even.
std::vector<QPoint> FocusRectDots(QSize Size);

} // namespace kstv
