#include "reader/ui/gx_color_dialog.h"

#include "reader/ui/gx_percent_menu.h"
#include "reader/ui/window_classes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace kstv {

namespace {

constexpr const char* ColorClasses[] = {"GxColorDialogClass", "GxRainbowBtnClass", "GxColorBtnClass",
                                        "GxColorSampleClass"};

// The swatches show the colour of their value: cyan, magenta, yellow, black,
// red, green, blue, white.
const QColor SwatchColors[8] = {QColor(0, 255, 255), QColor(255, 0, 255), QColor(255, 255, 0), QColor(0, 0, 0),
                                QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),   QColor(255, 255, 255)};

}  // namespace

void RegisterColorPickerClasses() {
    for (const char* Name : ColorClasses) RegisterWindowClass(Name);
}

void UnregisterColorPickerClasses() {
    for (const char* Name : ColorClasses) UnregisterWindowClass(Name);
}

GxColorSample::GxColorSample(QWidget* Parent) : QWidget(Parent) {
    setProperty("windowClass", "GxColorSampleClass");
    setObjectName("900");
    setMinimumSize(48, 48);
}

void GxColorSample::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    PickerColor& C = Color_;
    Painter.fillRect(rect(), QColor(C.Red(), C.Green(), C.Blue()));
}

GxHueBar::GxHueBar(QWidget* Parent) : QWidget(Parent) {
    setProperty("windowClass", "GxRainbowBtnClass");
    setObjectName("700");
    setMinimumSize(96, 16);
}

void GxHueBar::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    for (int X = 0; X < width(); ++X) {
        const PickerRgb Rgb = HueBarColor(X, width());
        Painter.setPen(QColor(Rgb.Red, Rgb.Green, Rgb.Blue));
        Painter.drawLine(X, 0, X, height() - 1);
    }
}

void GxHueBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) emit Picked(HueBarColor(Event->position().toPoint().x(), width()));
}

void GxHueBar::mouseMoveEvent(QMouseEvent* Event) {
    if (Event->buttons() & Qt::LeftButton) emit Picked(HueBarColor(Event->position().toPoint().x(), width()));
}

GxColorSwatch::GxColorSwatch(int Index, QWidget* Parent) : QWidget(Parent), Index_(Index) {
    setProperty("windowClass", "GxColorBtnClass");
    setObjectName(QString::number(401 + Index));
    setMinimumSize(16, 16);
}

void GxColorSwatch::ChooseCommand(int Command) { emit Picked(Index_, PercentMenuLevel(Command, false)); }

void GxColorSwatch::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), SwatchColors[Index_]);
}

void GxColorSwatch::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    QMenu* Menu = MakePercentMenu(this, false);
    if (QAction* Chosen = Menu->exec(mapToGlobal(rect().topRight()))) ChooseCommand(Chosen->data().toInt());
    delete Menu;
}

GxColorDialog::GxColorDialog(QWidget* Parent) : QDialog(Parent) {
    setProperty("windowClass", "GxColorDialogClass");
    setObjectName("GXCOLORBOX");
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, QColor(192, 192, 192));
    Colors.setColor(QPalette::WindowText, Qt::black);
    setPalette(Colors);

    Sample_ = new GxColorSample(this);
    auto* Hue = new GxHueBar(this);
    UnderColorRemoval_ = new QCheckBox(tr("UCR"), this);
    UnderColorRemoval_->setObjectName("901");
    auto* Push = new QPushButton(this);
    Push->setObjectName("950");
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);

    auto* Grid = new QGridLayout(this);
    Grid->addWidget(Hue, 0, 0, 1, 3);
    Grid->addWidget(Sample_, 0, 3, 2, 1);
    for (int I = 0; I < 8; ++I) {
        auto* Swatch = new GxColorSwatch(I, this);
        ScrollBars_[I] = new QScrollBar(Qt::Horizontal, this);
        ScrollBars_[I]->setObjectName(QString::number(601 + I));
        ScrollBars_[I]->setRange(0, 255);
        ReadOuts_[I] = new QLineEdit(this);
        ReadOuts_[I]->setObjectName(QString::number(701 + I));
        ReadOuts_[I]->setReadOnly(true);
        Grid->addWidget(Swatch, 2 + I, 0);
        Grid->addWidget(ScrollBars_[I], 2 + I, 1);
        Grid->addWidget(ReadOuts_[I], 2 + I, 2);
        connect(Swatch, &GxColorSwatch::Picked, this, &GxColorDialog::SetValue);
        connect(ScrollBars_[I], &QScrollBar::valueChanged, this, [this, I](int Value) { SetValue(I, Value); });
    }
    Grid->addWidget(UnderColorRemoval_, 10, 0);
    Grid->addWidget(Push, 10, 3);
    Grid->addWidget(Buttons, 11, 0, 1, 4);

    connect(Hue, &GxHueBar::Picked, this, &GxColorDialog::PickRgb);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ShowValues();
}

void GxColorDialog::PickRgb(PickerRgb Rgb) {
    SetPickedRgb(Sample_->Color(), Rgb, UnderColorRemoval_->isChecked());
    ShowValues();
}

void GxColorDialog::SetValue(int Index, int Value) {
    if (Index < 0 || Index >= 8) return;
    PickerColor& C = Sample_->Color();
    C.Values[static_cast<std::size_t>(Index)] = std::clamp(Value, 0, 255);
    if (Index < 4) SetRgbFromCmyk(C);
    else if (Index < 7) SetPickedRgb(C, {C.Red(), C.Green(), C.Blue()}, UnderColorRemoval_->isChecked());
    ShowValues();
}

void GxColorDialog::ShowValues() {
    const PickerColor& C = Sample_->Color();
    for (std::size_t I = 0; I < 8; ++I) {
        ReadOuts_[I]->setText(QString::number(C.Values[I]));
        const QSignalBlocker Quiet(ScrollBars_[I]);
        ScrollBars_[I]->setValue(C.Values[I]);
    }
    Sample_->update();
}

}  // namespace kstv
