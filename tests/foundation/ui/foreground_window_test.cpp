/*
 * Checks that bringing a window to the front refuses a null pointer, restores and activates a
 * minimised window, and still reports success when that window is in front already.
 */
#include "foundation/ui/foreground_window.h"

#include "qt_test_application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {

TEST(ForceForegroundWindowTest, RestoresAndActivates)
{
    kestrova::test::EnsureQtApplication();
    EXPECT_FALSE(foundation::ForceForegroundWindow(nullptr));
    QWidget Window;
    Window.show();
    Window.showMinimized();
    EXPECT_TRUE(foundation::ForceForegroundWindow(&Window));
    EXPECT_FALSE(Window.isMinimized());
    EXPECT_EQ(QApplication::activeWindow(), &Window);
    EXPECT_TRUE(foundation::ForceForegroundWindow(&Window)) << "already in front";
}

} // namespace
