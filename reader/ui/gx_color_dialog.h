// The colour picker (the gxcolordlg unit): a dialog editing cyan, magenta,
// yellow, black, red, green, blue and one more value with a hue bar, eight
// swatches with a percentage menu, eight scroll bars and read-outs, an
// under-colour-removal switch and a preview. No part of the reader opens it;
// its window classes are registered while the control's module is loaded.
#pragma once

#include "reader/ui/gx_picker_parts.h"
#include "reader/ui/gx_picker_values.h"

#include <QDialog>
#include <QWidget>

#include <array>

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace kstv {

// Registers "GxColorDialogClass", "GxRainbowBtnClass", "GxColorBtnClass" and
// "GxColorSampleClass" (the unit's start-up), and removes them again.
void RegisterColorPickerClasses();
void UnregisterColorPickerClasses();

// The preview ("GxColorSampleClass"): holds the colour being edited.
class GxColorSample : public QWidget {
    Q_OBJECT
public:
    explicit GxColorSample(QWidget* Parent = nullptr);
    PickerColor& Color() { return Color_; }
    const PickerColor& Color() const { return Color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PickerColor Color_;
};

// The hue bar ("GxRainbowBtnClass").
class GxHueBar : public GxPickStrip {
    Q_OBJECT
public:
    explicit GxHueBar(QWidget* Parent = nullptr);

protected:
    QColor ColumnColor(int X) const override;
};

// The dialog ("GxColorDialogClass", resource "GXCOLORBOX"); controls carry
// their resource numbers as object names: scroll bars 601..608, read-outs
// 701..708, swatches 401..408 ("GxColorBtnClass", one per value; a menu
// command sets that value), hue bar 700, preview 900, push button 950 and the
// switch 901 "UCR".
class GxColorDialog : public QDialog {
    Q_OBJECT
public:
    explicit GxColorDialog(QWidget* Parent = nullptr);
    const PickerColor& Color() const { return Sample_->Color(); }
    void PickRgb(PickerRgb Rgb);
    // One value changed by its scroll bar or swatch: a change of cyan,
    // magenta, yellow or black recomputes red, green and blue, a change of
    // red, green or blue recomputes the others as a picked colour.
    void SetValue(int Index, int Value);

private:
    void ShowValues();

    GxColorSample* Sample_;
    QCheckBox* UnderColorRemoval_;
    std::array<QScrollBar*, 8> ScrollBars_{};
    std::array<QLineEdit*, 8> ReadOuts_{};
};

} // namespace kstv
