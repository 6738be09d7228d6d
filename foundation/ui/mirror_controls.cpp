/*
 * Moves a group of absolutely placed widgets to mirrored x positions within a horizontal range,
 * first taking a bound of -1 from the group's outermost edges; y and sizes stay as they are.
 */
#include "foundation/ui/mirror_controls.h"

#include <algorithm>
#include <limits>

#include <QWidget>

namespace foundation {

void MirrorControls(int left, int right, const QList<QWidget*>& controls)
{
    if (controls.isEmpty())
        return;
    if (left == -1) {
        left = std::numeric_limits<int>::max();
        for (const QWidget* control : controls) {
            if (control)
                left = std::min(left, control->x());
        }
    }
    if (right == -1) {
        right = std::numeric_limits<int>::min();
        for (const QWidget* control : controls) {
            if (control)
                right = std::max(right, control->x() + control->width() - 1);
        }
    }
    // If the list holds only null pointers, a derived left stays at the int maximum or a derived
    // right at the minimum, and either one ends here.
    if (left < 0 || right < 0 || left >= right)
        return;
    for (QWidget* control : controls) {
        if (control)
            control->move(right + left - control->x() - control->width(), control->y());
    }
}

} // namespace foundation
