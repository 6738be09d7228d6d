#include "qt_application.h"

// Fontconfig, which Qt's font database loads, keeps its configuration for
// the life of the process and never frees it, and neither does the D-Bus
// library that Qt loads for a desktop session on a real X server; these are
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace kestrova::test {

QApplication& Application()
{
    static int Argc = 1;
    static char Name[] = "reader_ui_tests";
    static char* Argv[] = {Name, nullptr};
    static QApplication* App = new QApplication(Argc, Argv);
    return *App;
}

} // namespace kestrova::test
