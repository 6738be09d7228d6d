// The pickers' percentage menu: forty items in four columns, each drawn as
// the grey level it stands for, and its commands' levels.
#pragma once

#include <QMenu>

namespace kstv {

// Items carry their command (105..300) as data; a column starts with the
// items of PercentMenuStartsColumn.
QMenu* MakePercentMenu(QWidget* Parent, bool WhiteSwatch);

}  // namespace kstv
