#pragma once
// Bringing one of the program's windows to the front.

class QWidget;

namespace foundation {

// Restores a minimised window and brings it to the front; true when it is the
// active window afterwards (a window manager may refuse).
bool ForceForegroundWindow(QWidget* Window);

} // namespace foundation
