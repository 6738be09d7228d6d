#include "foundation/ui/foreground_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

namespace foundation {

bool ForceForegroundWindow(QWidget* Window)
{
    if (Window == nullptr)
        return false;
    if (Window->isMinimized())
        Window->showNormal();
    if (QApplication::activeWindow() == Window)
        return true;
    Window->raise();
    Window->activateWindow();
    // Activation reaches the application through the window system's event queue.
    QGuiApplication::sync();
    return QApplication::activeWindow() == Window;
}

} // namespace foundation
