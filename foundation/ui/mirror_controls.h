#pragma once
// Mirroring of absolutely placed widgets for right-to-left languages. Qt's
// layout direction mirrors laid-out widgets only; widgets placed with move()
// keep their left edges, so their groups are mirrored by hand.

#include <QList>

class QWidget;

namespace foundation {

// Mirrors each control's horizontal position inside [Left, Right]. A bound
// of -1 is taken from the controls themselves.
void MirrorControls(int left, int right, const QList<QWidget*>& controls);

} // namespace foundation
