// Fitting a dialog to the screen (TFormAdjustment): its coordinates scaled
// from the resolution they were designed at to the screen's, and the dialog
// kept inside the primary monitor's work area, shrunk when it is larger and
// centred in it.
//
// A dialog uses it when it is shown (Force set) and after each change of the
// screens (Force clear): FitDialog.
#pragma once

#include <QRect>

#include <cstdint>
#include <functional>

class QWidget;

namespace kstv {

// What the fitting reads of the screens: the whole desktop, the primary
// monitor's work area (null: no primary monitor) and its logical resolution.
struct TScreenInfo {
    QRect Desktop;
    QRect WorkArea;
    double PixelsPerInch = 96;
};

// The screens as Qt reports them.
TScreenInfo CurrentScreenInfo();

class TFormAdjustment {
public:
    // Captures the screens through Screens (the real ones by default).
    explicit TFormAdjustment(std::function<TScreenInfo()> Screens = CurrentScreenInfo);

    void UpdateScreenInfo();
    // Rect in pixels; Top, Left and Scale are what the dialog should take.
    // True when anything should change.
    bool FitRect(QRect Rect, std::int32_t& Top, std::int32_t& Left, double& Scale, bool Force, bool Margin,
                 bool Centre);
    bool FitRectCentered(const QRect& Rect, std::int32_t& Top, std::int32_t& Left, double& Scale, bool Force,
                         bool Centre)
    {
        return FitRect(Rect, Top, Left, Scale, Force, true, Centre);
    }
    // The rule of a dialog: FitRectCentered (centred) on its frame; when it
    // answers true the dialog moves to Top, Left and is scaled by Scale
    // (rounded to six places), then the screens are captured again.
    void FitDialog(QWidget& Dialog, bool Force);

    double Resolution() const { return Resolution_; }

private:
    std::function<TScreenInfo()> Screens_;
    QRect Desktop_;
    QRect WorkArea_;
    double Resolution_ = 96;
};

// Scales a widget's geometry and fonts and those of all its children by
// Scale, as the class library scales a form.
void ScaleWidget(QWidget& Widget, double Scale);

} // namespace kstv
