#pragma once
// Widget tests share one application object; the first test that needs it
// creates it.
#include <QApplication>

namespace foundation_test {

inline QApplication* TestApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "foundation_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace foundation_test
