// The opacity picker (the gxalphadlg unit): a dialog editing one value
// 0..255 with a grey ramp, black and white swatches with a percentage menu,
// a scroll bar, a read-out and a preview. No part of the reader opens it;
// its window classes are registered while the control's module is loaded.
#pragma once

#include "reader/ui/gx_picker_parts.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

class QLineEdit;
class QScrollBar;

namespace kstv {

// Registers "GxAlphaDialogClass", "GxAlphaRainbowBtnClass", "GxAlphaBtnClass"
// and "GxAlphaSampleClass" (the unit's start-up), and removes them again.
void RegisterAlphaPickerClasses();
void UnregisterAlphaPickerClasses();

// The preview ("GxAlphaSampleClass"): holds the value being edited and shows
// a letter image scaled by value / 255.
class GxAlphaSample : public QWidget {
    Q_OBJECT
public:
    explicit GxAlphaSample(QWidget* Parent = nullptr);
    int Value() const { return Value_; }
    void SetValue(int Value);
    // The image painted: black at 0, the black letter on white at 255.
    QImage PreviewImage() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int Value_ = 255;
};

// The grey ramp ("GxAlphaRainbowBtnClass").
class GxAlphaRamp : public GxPickStrip {
    Q_OBJECT
public:
    explicit GxAlphaRamp(QWidget* Parent = nullptr);

protected:
    QColor ColumnColor(int X) const override;
};

// The dialog ("GxAlphaDialogClass", resource "GXALPHABOX"); controls carry
// their resource numbers as object names: scroll bar 601, read-out 701,
// swatches 401 (black) and 402 (white, "GxAlphaBtnClass"), ramp 700,
// preview 900, push button 950.
class GxAlphaDialog : public QDialog {
    Q_OBJECT
public:
    explicit GxAlphaDialog(QWidget* Parent = nullptr);
    int Value() const;
    // Puts the value into the read-out and the scroll bar and repaints the preview.
    void SetValue(int Value);

private:
    GxAlphaSample* Sample_;
    QScrollBar* ScrollBar_;
    QLineEdit* ReadOut_;
};

} // namespace kstv
