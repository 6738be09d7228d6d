// One QApplication for every widget test of the executable, made on first
// use (the platform is offscreen, set by the test runner).
#pragma once

#include <QApplication>

namespace kestrova::test {

inline QApplication* EnsureQtApplication()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    static int argc = 1;
    static char name[] = "foundation_ui_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

} // namespace kestrova::test
