// The one QApplication of the reader's widget tests (offscreen, set by the
// test runner), made on first use.
#pragma once

#include <QApplication>

namespace kestrova::test {

QApplication& Application();

} // namespace kestrova::test
