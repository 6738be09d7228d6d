/*
 * Edits eight linked numbers held in the preview's PickerColor, which the dialog changes through a
 * reference. A scroll bar or swatch changes one number through SetValue, which then recomputes the
 * dependent ones; the hue bar replaces red, green and blue together through PickRgb. Both paths
 * end in ShowValues, which copies the numbers to the read-outs and scroll bars and repaints the
 * preview. The UCR box is read at the moment of a change, so toggling it alone recomputes nothing.
 */
#include "reader/ui/gx_color_dialog.h"

#include "reader/ui/window_classes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace kstv {

namespace {

// The swatches show the colour of their value: cyan, magenta, yellow, black,
// red, green, blue, white.
const QColor SwatchColors[8] = {QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0),
                                QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),   QColor(255, 255, 255)};

} // namespace

void RegisterColorPickerClasses()
{
    RegisterWindowClasses({"GxColorDialogClass", "GxRainbowBtnClass", "GxColorBtnClass", "GxColorSampleClass"});
}

// Keep this list equal to the one in RegisterColorPickerClasses.
void UnregisterColorPickerClasses()
{
    UnregisterWindowClasses({"GxColorDialogClass", "GxRainbowBtnClass", "GxColorBtnClass", "GxColorSampleClass"});
}

GxColorSample::GxColorSample(QWidget* Parent) : QWidget(Parent)
{
    InitPickerControl(this, "GxColorSampleClass", "900", QSize(48, 48));
}

void GxColorSample::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    // Only red, green and blue are painted, so a change to cyan, magenta, yellow or black shows
    // once SetRgbFromCmyk has run.
    Painter.fillRect(rect(), QColor(Color_.Red(), Color_.Green(), Color_.Blue()));
}

GxHueBar::GxHueBar(QWidget* Parent) : GxPickStrip(Parent)
{
    InitPickerControl(this, "GxRainbowBtnClass", "700", QSize(96, 16));
}

QColor GxHueBar::ColumnColor(int X) const
{
    const PickerRgb Rgb = HueBarColor(X, width());
    return QColor(Rgb.Red, Rgb.Green, Rgb.Blue);
}

GxColorDialog::GxColorDialog(QWidget* Parent) : QDialog(Parent)
{
    Sample_ = new GxColorSample(this);
    auto* Hue = new GxHueBar(this);
    UnderColorRemoval_ = new QCheckBox(tr("UCR"), this);
    UnderColorRemoval_->setObjectName("901");
    auto* Push = new QPushButton(this);
    Push->setObjectName("950");

    auto* Grid = new QGridLayout(this);
    Grid->addWidget(Hue, 0, 0, 1, 3);
    Grid->addWidget(Sample_, 0, 3, 2, 1);
    for (int I = 0; I < 8; ++I) {
        auto* Swatch = new GxPercentSwatch(SwatchColors[I], false, "GxColorBtnClass", QString::number(401 + I), this);
        ScrollBars_[I] = new QScrollBar(Qt::Horizontal, this);
        ScrollBars_[I]->setObjectName(QString::number(601 + I));
        ScrollBars_[I]->setRange(0, 255);
        ReadOuts_[I] = new QLineEdit(this);
        ReadOuts_[I]->setObjectName(QString::number(701 + I));
        ReadOuts_[I]->setReadOnly(true);
        Grid->addWidget(Swatch, 2 + I, 0);
        Grid->addWidget(ScrollBars_[I], 2 + I, 1);
        Grid->addWidget(ReadOuts_[I], 2 + I, 2);
        connect(Swatch, &GxPercentSwatch::CommandChosen, this,
                [this, I](int Command) { SetValue(I, PercentMenuLevel(Command, false)); });
        connect(ScrollBars_[I], &QScrollBar::valueChanged, this, [this, I](int Value) { SetValue(I, Value); });
    }
    Grid->addWidget(UnderColorRemoval_, 10, 0);
    Grid->addWidget(Push, 10, 3);
    // The value rows end at 9 and the UCR row is 10, which leaves row 11 for the OK and Cancel
    // buttons.
    InitPickerDialog(this, "GxColorDialogClass", "GXCOLORBOX", Grid, 11, 4);

    connect(Hue, &GxPickStrip::PickedAt, this, [this, Hue](int X) { PickRgb(HueBarColor(X, Hue->width())); });
    // Gives the read-outs their first text, since no change has reached them yet.
    ShowValues();
}

void GxColorDialog::PickRgb(PickerRgb Rgb)
{
    SetPickedRgb(Sample_->Color(), Rgb, UnderColorRemoval_->isChecked());
    ShowValues();
}

void GxColorDialog::SetValue(int Index, int Value)
{
    if (Index < 0 || Index >= 8)
        return;
    PickerColor& C = Sample_->Color();
    C.Values[static_cast<std::size_t>(Index)] = std::clamp(Value, 0, 255);
    // Indexes 0 to 3 drive red, green and blue; 4 to 6 drive the other four. Index 7 is stored and
    // shown but recomputes nothing. With the rest at 0, setting cyan to 100 makes red 155 and
    // leaves green and blue at 255.
    if (Index < 4)
        SetRgbFromCmyk(C);
    else if (Index < 7)
        SetPickedRgb(C, {C.Red(), C.Green(), C.Blue()}, UnderColorRemoval_->isChecked());
    ShowValues();
}

void GxColorDialog::ShowValues()
{
    const PickerColor& C = Sample_->Color();
    for (std::size_t I = 0; I < 8; ++I) {
        ReadOuts_[I]->setText(QString::number(C.Values[I]));
        // A bar moved here would otherwise call SetValue while later bars still show old numbers,
        // and recompute the colour from a value that is only being displayed.
        const QSignalBlocker Quiet(ScrollBars_[I]);
        ScrollBars_[I]->setValue(C.Values[I]);
    }
    Sample_->update();
}

} // namespace kstv
