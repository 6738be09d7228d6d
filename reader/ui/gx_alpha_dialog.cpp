/*
 * Edits one number from 0 to 255 that is stored in the preview widget; the dialog keeps no copy of
 * its own. Ramp clicks and drags, swatch menu choices and scroll bar moves are turned into a level
 * and meet in GxAlphaDialog::SetValue, which stores it in the preview and writes the stored number
 * back to the read-out and the scroll bar. Value() reads that same number, so it follows an edit
 * at once, before the dialog is accepted or cancelled.
 */
#include "reader/ui/gx_alpha_dialog.h"

#include "reader/ui/gx_picker_values.h"
#include "reader/ui/window_classes.h"

#include <QFont>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace kstv {

void RegisterAlphaPickerClasses()
{
    RegisterWindowClasses({"GxAlphaDialogClass", "GxAlphaRainbowBtnClass", "GxAlphaBtnClass", "GxAlphaSampleClass"});
}

// Must list the same classes as RegisterAlphaPickerClasses, or one would stay registered.
void UnregisterAlphaPickerClasses()
{
    UnregisterWindowClasses({"GxAlphaDialogClass", "GxAlphaRainbowBtnClass", "GxAlphaBtnClass", "GxAlphaSampleClass"});
}

GxAlphaSample::GxAlphaSample(QWidget* Parent) : QWidget(Parent)
{
    InitPickerControl(this, "GxAlphaSampleClass", "900", QSize(48, 48));
}

void GxAlphaSample::SetValue(int Value)
{
    Value_ = std::clamp(Value, 0, 255);
    update();
}

QImage GxAlphaSample::PreviewImage() const
{
    // A QImage without width or height is null and cannot be painted on, so the size is raised to
    // at least 1 x 1.
    const QSize Size = size().expandedTo(QSize(1, 1));
    QImage Letter(Size, QImage::Format_RGB32);
    Letter.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished before the pixels are changed
        // through scanLine.
        QPainter Painter(&Letter);
        QFont Font("Arial");
        Font.setBold(true);
        Font.setPixelSize(Size.height());
        Painter.setFont(Font);
        Painter.setPen(Qt::black);
        Painter.drawText(Letter.rect(), Qt::AlignCenter, "A");
    }
    // Each channel scaled by value / 255: 0 shows black, 255 the letter image.
    for (int Y = 0; Y < Letter.height(); ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Letter.scanLine(Y));
        for (int X = 0; X < Letter.width(); ++X) {
            const QRgb P = Row[X];
            // Multiplying first matters in integers: at value 128 a grey of 100 gives 100 * 128 /
            // 255 = 50, while 128 / 255 on its own would be 0.
            Row[X] = qRgb(qRed(P) * Value_ / 255, qGreen(P) * Value_ / 255, qBlue(P) * Value_ / 255);
        }
    }
    return Letter;
}

void GxAlphaSample::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.drawImage(0, 0, PreviewImage());
}

GxAlphaRamp::GxAlphaRamp(QWidget* Parent) : GxPickStrip(Parent)
{
    InitPickerControl(this, "GxAlphaRainbowBtnClass", "700", QSize(64, 16));
}

QColor GxAlphaRamp::ColumnColor(int X) const
{
    // Paints the plain level; a click goes through AlphaRampValue instead, which snaps levels near
    // both ends.
    const int Level = AlphaRampLevel(X, width());
    return QColor(Level, Level, Level);
}

GxAlphaDialog::GxAlphaDialog(QWidget* Parent) : QDialog(Parent)
{
    Sample_ = new GxAlphaSample(this);
    ScrollBar_ = new QScrollBar(Qt::Horizontal, this);
    ScrollBar_->setObjectName("601");
    ScrollBar_->setRange(0, 255);
    ReadOut_ = new QLineEdit(this);
    ReadOut_->setObjectName("701");
    ReadOut_->setReadOnly(true);
    auto* Ramp = new GxAlphaRamp(this);
    auto* Black = new GxPercentSwatch(Qt::black, false, "GxAlphaBtnClass", "401", this);
    // The flag chooses the greys in the menu and must match the one given to PercentMenuLevel
    // below, or the value set would differ from the grey shown.
    auto* White = new GxPercentSwatch(Qt::white, true, "GxAlphaBtnClass", "402", this);
    auto* Push = new QPushButton(this);
    Push->setObjectName("950");

    auto* Grid = new QGridLayout(this);
    Grid->addWidget(Ramp, 0, 0, 1, 3);
    Grid->addWidget(Black, 1, 0);
    Grid->addWidget(White, 1, 1);
    Grid->addWidget(Sample_, 0, 3, 2, 1);
    Grid->addWidget(ScrollBar_, 2, 0, 1, 2);
    Grid->addWidget(ReadOut_, 2, 2);
    Grid->addWidget(Push, 2, 3);
    InitPickerDialog(this, "GxAlphaDialogClass", "GXALPHABOX", Grid, 3, 4);

    connect(Ramp, &GxPickStrip::PickedAt, this, [this, Ramp](int X) { SetValue(AlphaRampValue(X, Ramp->width())); });
    connect(Black, &GxPercentSwatch::CommandChosen, this, [this](int N) { SetValue(PercentMenuLevel(N, false)); });
    connect(White, &GxPercentSwatch::CommandChosen, this, [this](int N) { SetValue(PercentMenuLevel(N, true)); });
    connect(ScrollBar_, &QScrollBar::valueChanged, this, &GxAlphaDialog::SetValue);
    // Brings the read-out and scroll bar into line with the preview's starting value of 255.
    SetValue(Sample_->Value());
}

int GxAlphaDialog::Value() const { return Sample_->Value(); }

void GxAlphaDialog::SetValue(int Value)
{
    // The preview clamps, so the controls below are filled from its Value() and not from the
    // argument: 300 shows as 255.
    Sample_->SetValue(Value);
    ReadOut_->setText(QString::number(Sample_->Value()));
    // Without the blocker, moving the bar here would emit valueChanged and enter SetValue again.
    const QSignalBlocker Quiet(ScrollBar_);
    ScrollBar_->setValue(Sample_->Value());
}

} // namespace kstv
