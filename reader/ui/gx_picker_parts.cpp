/*
 * Supplies the widgets and frame set-up that a picker dialog is assembled from. A strip asks its
 * subclass for the colour of each column and reports only the x position of the mouse, and a
 * swatch reports only the menu command chosen. Turning either into a value is left to whoever
 * connects to PickedAt or CommandChosen.
 */
#include "reader/ui/gx_picker_parts.h"

#include "reader/ui/gx_picker_values.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace kstv {

void InitPickerControl(QWidget* Control, const char* WindowClass, const QString& Id, QSize Minimum)
{
    Control->setProperty("windowClass", WindowClass);
    Control->setObjectName(Id);
    Control->setMinimumSize(Minimum);
}

// The caller must leave row Row free, as the button box is added across all Columns there. Accept
// and reject only close the dialog with a result; no edited value is restored on Cancel.
void InitPickerDialog(QDialog* Dialog, const char* WindowClass, const char* Resource, QGridLayout* Layout, int Row,
                      int Columns)
{
    Dialog->setProperty("windowClass", WindowClass);
    Dialog->setObjectName(Resource);
    QPalette Colors = Dialog->palette();
    Colors.setColor(QPalette::Window, QColor(192, 192, 192));
    Colors.setColor(QPalette::WindowText, Qt::black);
    Dialog->setPalette(Colors);
    auto* Buttons = new QDialogButtonBox(Dialog);
    Buttons->addButton(QDialog::tr("&OK"), QDialogButtonBox::AcceptRole);
    Buttons->addButton(QDialog::tr("&Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    Layout->addWidget(Buttons, Row, 0, 1, Columns);
}

void GxPickStrip::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    // ColumnColor is called once per pixel column on each repaint, so overrides should stay cheap.
    for (int X = 0; X < width(); ++X) {
        Painter.setPen(ColumnColor(X));
        Painter.drawLine(X, 0, X, height() - 1);
    }
}

void GxPickStrip::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        emit PickedAt(Event->position().toPoint().x());
}

void GxPickStrip::mouseMoveEvent(QMouseEvent* Event)
{
    // For a move event button() is Qt::NoButton, so the held buttons are tested instead. Qt keeps
    // sending moves to the pressed widget during a drag, so X can be negative or beyond the width
    // and receivers must cope with that.
    if (Event->buttons() & Qt::LeftButton)
        emit PickedAt(Event->position().toPoint().x());
}

QMenu* MakePercentMenu(QWidget* Parent, bool WhiteSwatch)
{
    auto* Menu = new QMenu(Parent);
    Menu->setObjectName("Colors");
    const int Side = Menu->fontMetrics().horizontalAdvance("000");
    for (const int Command : PercentMenuCommands()) {
        // The icon's grey comes from the same function that the dialogs use to turn the command
        // into a value.
        const int Level = PercentMenuLevel(Command, WhiteSwatch);
        QPixmap Swatch(Side, Side);
        Swatch.fill(QColor(Level, Level, Level));
        QAction* Item = Menu->addAction(QIcon(Swatch), QString::fromStdString(PercentMenuCaption(Command)));
        Item->setData(Command);
        if (PercentMenuStartsColumn(Command))
            Item->setProperty("startsColumn", true);
    }
    return Menu;
}

GxPercentSwatch::GxPercentSwatch(QColor Color, bool WhiteMenu, const char* WindowClass, const QString& Id,
                                 QWidget* Parent)
    : QWidget(Parent), Color_(Color), WhiteMenu_(WhiteMenu)
{
    InitPickerControl(this, WindowClass, Id, QSize(16, 16));
}

void GxPercentSwatch::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), Color_);
}

void GxPercentSwatch::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    QMenu* Menu = MakePercentMenu(this, WhiteMenu_);
    // exec waits until the menu closes and returns null when it is dismissed, in which case no
    // signal is sent.
    if (QAction* Chosen = Menu->exec(mapToGlobal(rect().topRight())))
        ChooseCommand(Chosen->data().toInt());
    // The menu is a child of the swatch, so without this one more would pile up with each click
    // until the swatch is destroyed.
    delete Menu;
}

} // namespace kstv
