// The parts the opacity and colour pickers share: the strip a click or drag
// picks from, the swatch with its percentage menu, and the dialogs' look.
#pragma once

#include <QColor>
#include <QDialog>
#include <QMenu>
#include <QWidget>

class QGridLayout;

namespace kstv {

// Names the control as its window class and resource number.
void InitPickerControl(QWidget* Control, const char* WindowClass, const QString& Id, QSize Minimum);

// The dialog frame: light grey (192, 192, 192) with black text, and "&OK" and
// "&Cancel" in the layout's row Row.
void InitPickerDialog(QDialog* Dialog, const char* WindowClass, const char* Resource, QGridLayout* Layout, int Row,
                      int Columns);

// A strip painted one pixel column at a time; a click, or a drag with the
// left button, picks the column under the mouse.
class GxPickStrip : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
signals:
    void PickedAt(int X);

protected:
    virtual QColor ColumnColor(int X) const = 0;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
};

// The percentage menu: forty items (data: the command 105..300) in four
// columns, each item drawn as the grey level it gives.
QMenu* MakePercentMenu(QWidget* Parent, bool WhiteSwatch);

// A swatch of one colour: a click opens the percentage menu at its top-right
// corner, and the chosen command is passed on.
class GxPercentSwatch : public QWidget {
    Q_OBJECT
public:
    GxPercentSwatch(QColor Color, bool WhiteMenu, const char* WindowClass, const QString& Id, QWidget* Parent);
    // What choosing Command in the menu does.
    void ChooseCommand(int Command) { emit CommandChosen(Command); }
signals:
    void CommandChosen(int Command);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    QColor Color_;
    bool WhiteMenu_;
};

} // namespace kstv
