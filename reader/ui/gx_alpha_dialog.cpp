#include "reader/ui/gx_alpha_dialog.h"

#include "reader/ui/gx_percent_menu.h"
#include "reader/ui/gx_picker_values.h"
#include "reader/ui/window_classes.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace kstv {

namespace {

constexpr const char* AlphaClasses[] = {"GxAlphaDialogClass", "GxAlphaRainbowBtnClass", "GxAlphaBtnClass",
                                        "GxAlphaSampleClass"};

const QColor DialogGrey(192, 192, 192);

}  // namespace

void RegisterAlphaPickerClasses() {
    for (const char* Name : AlphaClasses) RegisterWindowClass(Name);
}

void UnregisterAlphaPickerClasses() {
    for (const char* Name : AlphaClasses) UnregisterWindowClass(Name);
}

GxAlphaSample::GxAlphaSample(QWidget* Parent) : QWidget(Parent) {
    setProperty("windowClass", "GxAlphaSampleClass");
    setObjectName("900");
    setMinimumSize(48, 48);
}

void GxAlphaSample::SetValue(int Value) {
    Value_ = std::clamp(Value, 0, 255);
    update();
}

QImage GxAlphaSample::PreviewImage() const {
    const QSize Size = size().expandedTo(QSize(1, 1));
    QImage Letter(Size, QImage::Format_RGB32);
    Letter.fill(Qt::white);
    {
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
            Row[X] = qRgb(qRed(P) * Value_ / 255, qGreen(P) * Value_ / 255, qBlue(P) * Value_ / 255);
        }
    }
    return Letter;
}

void GxAlphaSample::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.drawImage(0, 0, PreviewImage());
}

GxAlphaRamp::GxAlphaRamp(QWidget* Parent) : QWidget(Parent) {
    setProperty("windowClass", "GxAlphaRainbowBtnClass");
    setObjectName("700");
    setMinimumSize(64, 16);
}

void GxAlphaRamp::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    for (int X = 0; X < width(); ++X) {
        const int Level = AlphaRampLevel(X, width());
        Painter.setPen(QColor(Level, Level, Level));
        Painter.drawLine(X, 0, X, height() - 1);
    }
}

void GxAlphaRamp::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) emit Picked(AlphaRampValue(Event->position().toPoint().x(), width()));
}

void GxAlphaRamp::mouseMoveEvent(QMouseEvent* Event) {
    if (Event->buttons() & Qt::LeftButton) emit Picked(AlphaRampValue(Event->position().toPoint().x(), width()));
}

GxAlphaSwatch::GxAlphaSwatch(bool White, QWidget* Parent) : QWidget(Parent), White_(White) {
    setProperty("windowClass", "GxAlphaBtnClass");
    setObjectName(White ? "402" : "401");
    setMinimumSize(16, 16);
}

void GxAlphaSwatch::ChooseCommand(int Command) { emit Picked(PercentMenuLevel(Command, White_)); }

void GxAlphaSwatch::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), White_ ? Qt::white : Qt::black);
}

void GxAlphaSwatch::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    QMenu* Menu = MakePercentMenu(this, White_);
    if (QAction* Chosen = Menu->exec(mapToGlobal(rect().topRight()))) ChooseCommand(Chosen->data().toInt());
    delete Menu;
}

GxAlphaDialog::GxAlphaDialog(QWidget* Parent) : QDialog(Parent) {
    setProperty("windowClass", "GxAlphaDialogClass");
    setObjectName("GXALPHABOX");
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, DialogGrey);
    Colors.setColor(QPalette::WindowText, Qt::black);
    setPalette(Colors);

    Sample_ = new GxAlphaSample(this);
    ScrollBar_ = new QScrollBar(Qt::Horizontal, this);
    ScrollBar_->setObjectName("601");
    ScrollBar_->setRange(0, 255);
    ReadOut_ = new QLineEdit(this);
    ReadOut_->setObjectName("701");
    ReadOut_->setReadOnly(true);
    auto* Ramp = new GxAlphaRamp(this);
    auto* Black = new GxAlphaSwatch(false, this);
    auto* White = new GxAlphaSwatch(true, this);
    auto* Push = new QPushButton(this);
    Push->setObjectName("950");
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(tr("&OK"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);

    auto* Grid = new QGridLayout(this);
    Grid->addWidget(Ramp, 0, 0, 1, 3);
    Grid->addWidget(Black, 1, 0);
    Grid->addWidget(White, 1, 1);
    Grid->addWidget(Sample_, 0, 3, 2, 1);
    Grid->addWidget(ScrollBar_, 2, 0, 1, 2);
    Grid->addWidget(ReadOut_, 2, 2);
    Grid->addWidget(Push, 2, 3);
    Grid->addWidget(Buttons, 3, 0, 1, 4);

    connect(Ramp, &GxAlphaRamp::Picked, this, &GxAlphaDialog::SetValue);
    connect(Black, &GxAlphaSwatch::Picked, this, &GxAlphaDialog::SetValue);
    connect(White, &GxAlphaSwatch::Picked, this, &GxAlphaDialog::SetValue);
    connect(ScrollBar_, &QScrollBar::valueChanged, this, &GxAlphaDialog::SetValue);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetValue(Sample_->Value());
}

int GxAlphaDialog::Value() const { return Sample_->Value(); }

void GxAlphaDialog::SetValue(int Value) {
    Sample_->SetValue(Value);
    ReadOut_->setText(QString::number(Sample_->Value()));
    const QSignalBlocker Quiet(ScrollBar_);
    ScrollBar_->setValue(Sample_->Value());
}

}  // namespace kstv
