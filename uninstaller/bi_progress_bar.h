#pragma once
// A progress bar with two values over one range: a light one and a dark one drawn
// over it, each from the left edge.

#include <QWidget>

namespace uninstaller {

class TBiProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TBiProgressBar(QWidget* Parent = nullptr);

    // The range runs from Minimum to Minimum + Scale.
    int Minimum() const { return minimum_; }
    int Scale() const { return scale_; }
    void SetRange(int Minimum, int Scale);

    int LightValue() const { return light_; }
    int DarkValue() const { return dark_; }
    // Values are kept inside the range.
    void SetLightValue(int Value);
    void SetDarkValue(int Value);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int Clamped(int Value) const;
    int minimum_ = 0;
    int scale_ = 100;
    int light_ = 0;
    int dark_ = 0;
};

} // namespace uninstaller
