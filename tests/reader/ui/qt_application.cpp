#include "qt_application.h"

// Fontconfig, which Qt's font database loads, keeps its configuration for
// the life of the process and never frees it; that is not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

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
