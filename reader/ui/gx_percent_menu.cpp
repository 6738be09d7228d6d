/*
 * Builds the percentage menu by walking the command list in order and giving each item a grey
 * icon, a two-digit caption and its command number.
 */
#include "reader/ui/gx_percent_menu.h"

#include "reader/ui/gx_picker_values.h"

#include <QPainter>
#include <QPixmap>

namespace kstv {

QMenu* MakePercentMenu(QWidget* Parent, bool WhiteSwatch) {
    auto* Menu = new QMenu(Parent);
    Menu->setObjectName("Colors");
    // The icon is a square as wide as three digits in the menu's font.
    const int Side = Menu->fontMetrics().horizontalAdvance("000");
    for (const int Command : PercentMenuCommands()) {
        const int Level = PercentMenuLevel(Command, WhiteSwatch);
        QPixmap Swatch(Side, Side);
        Swatch.fill(QColor(Level, Level, Level));
        QAction* Item = Menu->addAction(QIcon(Swatch), QString::fromStdString(PercentMenuCaption(Command)));
        // The command travels as item data because captions repeat: 200 and 205 both read "00".
        Item->setData(Command);
        if (PercentMenuStartsColumn(Command)) Item->setProperty("startsColumn", true);
    }
    return Menu;
}

}  // namespace kstv
