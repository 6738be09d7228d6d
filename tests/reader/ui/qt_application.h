// The one QApplication of the reader's widget tests (offscreen, set by the
// test runner), made on first use.
#pragma once

#include <QApplication>

namespace reader_test {

QApplication& Application();

}  // namespace reader_test
