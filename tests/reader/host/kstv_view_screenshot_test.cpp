// kstv-view's window on a real X server: two corpus files open in two tabs,
// the first page of each is painted (a picture of the window, left in the
// build folder as "kstv-view-tabs.png"), the search panel shown beside them
// is the active tab's alone ("kstv-view-tabs-search.png"), the tool bar shows
// its icons ("kstv-view-toolbar-icons.png", or "kstv-view-toolbar-text.png"
// where no icon theme is found, as when the test runs without one), and
// closing the tabs and the window stops every thread the documents started.
// Without a display (no xvfb-run) the test is skipped.
#include "reader/host/viewer_window.h"

#include "platform/com/class_factory.h"
#include "platform/registry.h"
#include "support/corpus.h"
#include "support/environment.h"
#include "support/test_root.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

// Fontconfig, which Qt's font database loads, keeps its configuration for
// the life of the process and never frees it, and neither does the D-Bus
// library that Qt loads for the desktop session; these are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

// The threads of the process by name, without the idle workers of Qt's own
// thread pool (its painting helpers, which end by themselves later).
std::vector<std::string> Threads()
{
    std::vector<std::string> Names;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream Comm(Task.path() / "comm");
        std::string Name;
        std::getline(Comm, Name);
        if (Name != "Thread (pooled)")
            Names.push_back(Name);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

// The picture of the window as the X server shows it, and the part of it
// that the active tab's pages take.
QImage PageArea(QMainWindow& Window, QTabWidget& Tabs)
{
    const QImage Shot = Window.screen()->grabWindow(Window.winId()).toImage();
    QWidget* Sheet = Tabs.currentWidget();
    if (Shot.isNull() || !Sheet)
        return {};
    const qreal Ratio = Shot.devicePixelRatio();
    const QRect Area(Sheet->mapTo(&Window, QPoint(0, 0)) * Ratio, Sheet->size() * Ratio);
    return Shot.copy(Area);
}

// A page is there when the area holds a good share of white paper and
// something drawn on it, not only the view's grey background.
bool PageShows(const QImage& Area)
{
    if (Area.isNull() || Area.width() < 50 || Area.height() < 50)
        return false;
    std::size_t White = 0;
    std::size_t Dark = 0;
    std::size_t Samples = 0;
    for (int Y = 0; Y < Area.height(); Y += 2)
        for (int X = 0; X < Area.width(); X += 2) {
            const QColor C = Area.pixelColor(X, Y);
            ++Samples;
            if (C.red() > 245 && C.green() > 245 && C.blue() > 245)
                ++White;
            else if (C.lightness() < 90)
                ++Dark;
        }
    return White * 10 > Samples && Dark > 20;
}

// kstv-view --help (or -h) prints how to call it and ends, opening no window
// (it needs no display).
TEST(KstvViewTest, HelpPrintsTheUsageAndEnds)
{
    for (const char* Option : {"--help", "-h"}) {
        const std::string Command = std::string(KSTV_VIEW_PATH) + " " + Option + " 2>&1";
        FILE* Output = popen(Command.c_str(), "r");
        ASSERT_NE(Output, nullptr);
        std::string Text;
        char Buffer[256];
        while (const std::size_t Read = std::fread(Buffer, 1, sizeof Buffer, Output))
            Text.append(Buffer, Read);
        const int Status = pclose(Output);
        EXPECT_EQ(Status, 0) << Option;
        EXPECT_EQ(Text.rfind("Usage: kstv-view [FILE.pdf]...\n", 0), 0u) << Option << ": " << Text;
    }
}

TEST(KstvViewScreenshotTest, TwoFilesOpenInTabsWithTheirFirstPagesAndCloseWithoutLeftovers)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const auto First = kestrova::test::corpusFile("qpdf", "examples__qtest__overlay-page__in.pdf");
    const auto Second = kestrova::test::corpusFile("qpdf", "examples__qtest__invert-images__in.pdf");
    if (!std::filesystem::exists(First) || !std::filesystem::exists(Second))
        GTEST_SKIP() << "no corpus";
    kestrova::test::TestRoot Root;
    kestrova::test::ScopedRuntimeFolder Runtime;
    // The engine is found in the install folder: the program's build folder.
    platform::RegKey Product;
    ASSERT_EQ(
        Product.Create(platform::RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", platform::RegAccess::AllAccess),
        0);
    ASSERT_EQ(Product.SetString("Path", std::filesystem::path(KSTV_LIBRARY_PATH).parent_path().string()), 0);

    int Count = 1;
    char Name[] = "kstv_view_screenshot_tests";
    char* Arguments[] = {Name, nullptr};
    QApplication Application(Count, Arguments);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    auto Window = std::make_unique<kstv::host::ViewerWindow>();
    std::string Failure;
    ASSERT_TRUE(Window->CreateControl(Failure, KSTV_LIBRARY_PATH)) << Failure;
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    const std::vector<std::string> ThreadsBefore = Threads();

    ASSERT_TRUE(Window->OpenFiles({QString::fromStdString(First), QString::fromStdString(Second)}));
    auto* Tabs = Window->ControlWidget()->findChild<QTabWidget*>(QStringLiteral("pagesMain"));
    ASSERT_NE(Tabs, nullptr);
    ASSERT_EQ(Tabs->count(), 2);
    EXPECT_EQ(Tabs->tabText(0), QStringLiteral("examples__qtest__overlay-page__in.pdf"));
    EXPECT_EQ(Tabs->tabText(1), QStringLiteral("examples__qtest__invert-images__in.pdf"));
    EXPECT_EQ(Tabs->currentIndex(), 1);

    // The tool bar with its icons, or its texts where there are none.
    auto* Bar = Window->ControlWidget()->findChild<QToolBar*>(QStringLiteral("toolbarMain"));
    auto* Print = Window->ControlWidget()->findChild<QAction*>(QStringLiteral("toolbtnPrint"));
    ASSERT_TRUE(Bar && Print);
    const QString Variant = Print->icon().isNull() ? QStringLiteral("-text") : QString();

    // The active tab's first page appears, then the other tab's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageShows(PageArea(*Window, *Tabs)); }, 30000));
    Window->screen()
        ->grabWindow(Window->winId())
        .save(QStringLiteral(SCREENSHOT_FOLDER "/kstv-view-tabs") + Variant + QStringLiteral(".png"));
    const QRect BarArea(Bar->mapTo(Window.get(), QPoint(0, 0)), Bar->size());
    const QImage Tools = Window->screen()->grabWindow(Window->winId()).toImage().copy(BarArea);
    EXPECT_FALSE(Tools.isNull());
    Tools.save(QStringLiteral(SCREENSHOT_FOLDER "/kstv-view-toolbar-") +
               (Variant.isEmpty() ? QStringLiteral("icons") : QStringLiteral("text")) + QStringLiteral(".png"));

    // Search shows one search panel, the active tab's, beside the tabs; the
    // window keeps its size.
    const QSize Size = Window->size();
    Window->ControlWidget()->findChild<QAction*>(QStringLiteral("toolbtnFind"))->trigger();
    QApplication::processEvents();
    std::vector<QString> Panels;
    for (QWidget* Widget : Window->ControlWidget()->findChildren<QWidget*>())
        if (Widget->objectName().startsWith(QLatin1String("viewSearchPanelBase")) && Widget->isVisible())
            Panels.push_back(Widget->objectName());
    EXPECT_EQ(Panels.size(), 1u);
    EXPECT_EQ(Window->size(), Size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageShows(PageArea(*Window, *Tabs)); }, 30000));
    Window->screen()
        ->grabWindow(Window->winId())
        .save(QStringLiteral(SCREENSHOT_FOLDER "/kstv-view-tabs-search") + Variant + QStringLiteral(".png"));
    Tabs->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageShows(PageArea(*Window, *Tabs)); }, 30000));
    EXPECT_GE(Threads().size(), ThreadsBefore.size() + 2) << "each open document keeps its render thread";

    // Closing both tabs stops the documents' threads; closing the window
    // releases the control.
    while (Tabs->count() > 0)
        emit Tabs->tabCloseRequested(Tabs->currentIndex());
    EXPECT_EQ(Threads(), ThreadsBefore);
    ASSERT_TRUE(Window->close());
    EXPECT_EQ(Window->Control(), nullptr);
    Window.reset();
    void* Library = ::dlopen(KSTV_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(Library, nullptr);
    auto* CanUnloadNow = reinterpret_cast<platform::com::DllCanUnloadNowFunction*>(::dlsym(Library, "DllCanUnloadNow"));
    EXPECT_EQ(CanUnloadNow(), platform::com::S_OK);
    ::dlclose(Library);
    EXPECT_EQ(Threads(), ThreadsBefore);
}

} // namespace
