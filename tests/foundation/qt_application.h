#pragma once
// One QApplication per test process, made by whichever test needs it first.

#include <QApplication>

namespace kestrova_test {

inline void EnsureQtApplication() {
    if (QCoreApplication::instance() != nullptr) return;
    static int Argc = 1;
    static char Name[] = "foundation_tests";
    static char* Argv[] = {Name, nullptr};
    // Kept for the life of the process; widgets of other tests may outlive any scope.
    static QApplication* Application = new QApplication(Argc, Argv);
    (void)Application;
}

}  // namespace kestrova_test
