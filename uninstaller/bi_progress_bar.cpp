/*
 * Stores two values clamped to one range and paints both as fills from the left edge; the setters
 * only change fields and request an update, so paintEvent alone turns values into pixels.
 */
#include "uninstaller/bi_progress_bar.h"

#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace uninstaller {

TBiProgressBar::TBiProgressBar(QWidget* Parent) : QWidget(Parent) {}

int TBiProgressBar::Clamped(int Value) const { return std::clamp(Value, minimum_, minimum_ + scale_); }

void TBiProgressBar::SetRange(int Minimum, int Scale)
{
    minimum_ = Minimum;
    // At least 1, because paintEvent divides by it and std::clamp needs its bounds in order.
    scale_ = std::max(Scale, 1);
    light_ = Clamped(light_);
    dark_ = Clamped(dark_);
    update();
}

void TBiProgressBar::SetLightValue(int Value)
{
    light_ = Clamped(Value);
    update();
}

void TBiProgressBar::SetDarkValue(int Value)
{
    dark_ = Clamped(Value);
    update();
}

void TBiProgressBar::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    const QRect Frame = rect().adjusted(0, 0, -1, -1);
    Painter.fillRect(rect(), palette().color(QPalette::Base));
    const QRect Inside = rect().adjusted(2, 2, -2, -2);
    const auto Part = [&](int Value) {
        // Widened to 64 bits before multiplying, so a large scale cannot overflow. Inside a width
        // of 221, value 10 of 0 to 100 gives 2210 / 100 = 22 pixels.
        const int Width = static_cast<int>(static_cast<long long>(Inside.width()) * (Value - minimum_) / scale_);
        return QRect(Inside.left(), Inside.top(), Width, Inside.height());
    };
    Painter.fillRect(Part(light_), QColor(0x99, 0xB4, 0xD1));
    Painter.fillRect(Part(dark_), QColor(0x00, 0x00, 0x80));
    Painter.setPen(palette().color(QPalette::Mid));
    Painter.drawRect(Frame);
}

} // namespace uninstaller
