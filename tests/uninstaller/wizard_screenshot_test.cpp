// The wizard on a real X server: its first page in English and in Russian (shown,
// painted, photographed, with its captions whole), and the work and result pages in
// English, Hebrew and Arabic, photographed while the utility runs and after it: the
// progress bar at three tenths, the window's caption as translated, the result
// sentence read from the right. The pictures are left in the build folder
// ("uninstall-welcome-EN.png", "uninstall-work-IL.png", "uninstall-result-AR.png", ...).
// Without a display (no xvfb-run) the tests are skipped.

#include "foundation/language_choice.h"
#include "foundation/product_settings.h"
#include "platform/registry.h"
#include "foundation/shared_base.h"
#include "foundation/translate_str.h"
#include "support/caption_fit.h"
#include "support/test_root.h"
#include "uninstaller/main_form.h"
#include "utility/product_file_names.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The window's pixels as the X server holds them, read over a connection of the test's
// own: the wizard's thread is busy while the utility runs and paints nothing then.
QImage GrabFromServer(xcb_window_t Window, const QSize& Size)
{
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    QImage Picture;
    if (xcb_connection_has_error(Connection) == 0) {
        xcb_get_image_reply_t* Reply = xcb_get_image_reply(
            Connection,
            xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Window, 0, 0, static_cast<std::uint16_t>(Size.width()),
                          static_cast<std::uint16_t>(Size.height()), ~0u),
            nullptr);
        if (Reply && xcb_get_image_data_length(Reply) >= Size.width() * Size.height() * 4)
            Picture =
                QImage(xcb_get_image_data(Reply), Size.width(), Size.height(), Size.width() * 4, QImage::Format_RGB32)
                    .copy();
        std::free(Reply);
    }
    xcb_disconnect(Connection);
    return Picture;
}

// The caption the window system shows for the window (_NET_WM_NAME).
std::string WindowCaption(xcb_window_t Window)
{
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    std::string Caption;
    const auto Atom = [&](const char* Name) {
        xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name), nullptr);
        const xcb_atom_t Found = Reply ? Reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(Reply);
        return Found;
    };
    if (xcb_connection_has_error(Connection) == 0) {
        xcb_get_property_reply_t* Reply = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, Window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 1024),
            nullptr);
        if (Reply)
            Caption.assign(static_cast<const char*>(xcb_get_property_value(Reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(Reply)));
        std::free(Reply);
    }
    xcb_disconnect(Connection);
    return Caption;
}

bool IsNavy(const QColor& C) { return C.red() < 40 && C.green() < 40 && C.blue() > 100; }

TEST(WizardScreenshotTest, TheWorkAndResultPagesInEnglishHebrewAndArabic)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    kestrova::test::TestRoot Root;
    int Count = 1;
    char Name[] = "uninstaller_screenshot_tests";
    char* Arguments[] = {Name, nullptr};
    QApplication Application(Count, Arguments);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // The product installed, with a stand-in utility that says when it runs and then
    // waits until the test lets it end (with 0: removed).
    const std::string Install = (Root.Root() / "programfiles" / "Kestrova").string() + "/";
    fs::create_directories(Install);
    const fs::path Running = Root.Base() / "running", Release = Root.Base() / "release";
    ASSERT_EQ(::mkfifo(Running.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Release.c_str(), 0600), 0);
    std::ofstream(Install + "tessix") << "#!/bin/sh\necho running > '" << Running.string() << "'\nread Line < '"
                                      << Release.string() << "'\nexit 0\n";
    fs::permissions(Install + "tessix", fs::perms::owner_all);
    for (const char* Module : {utility::ControlModule, utility::OfficeAddinModule, utility::BrowserAddinModule})
        std::ofstream(Install + Module) << "module";
    {
        platform::RegKey Product;
        ASSERT_EQ(
            Product.Create(platform::RegRoot::LocalMachine, foundation::ProductKey, platform::RegAccess::AllAccess),
            platform::ERROR_SUCCESS);
        ASSERT_EQ(Product.SetString("Path", Install), platform::ERROR_SUCCESS);
    }

    const int SavedLanguage = foundation::LanguageNumber;
    const bool SavedRightToLeft = foundation::LanguageIsRightToLeft;
    for (const int Language : {1, 36, 37}) {
        foundation::LanguageNumber = Language;
        foundation::LanguageIsRightToLeft = Language == 36 || Language == 37;
        QApplication::setLayoutDirection(Qt::LeftToRight);
        uninstaller::SetUpApplication();
        const std::string Code = foundation::GetLanguageCode(Language);
        SCOPED_TRACE(Code);
        foundation::TTranslateStr Translator;
        ASSERT_TRUE(Translator.LoadTranslations());
        Translator.SetLanguage(Language);

        uninstaller::TUninstallRun Run({});
        uninstaller::TUninstallFacts Facts;
        Facts.ExePath = Root.Base().string() + "/uninstall";
        Facts.MachineRegistryWritable = [] { return true; };
        Facts.CanLoadDrivers = [] { return true; };
        uninstaller::TfrmMain Form(Run, Facts);
        ASSERT_FALSE(Run.FNoRun);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        Application.processEvents();
        // The caption as the translation gives it, nothing added.
        EXPECT_EQ(WindowCaption(static_cast<xcb_window_t>(Form.winId())),
                  Translator.TranslateKey(QStringLiteral("TFRMMAIN.TFRMMAIN.CAPTION")).toStdString());

        // While the utility runs: the work page as the X server shows it.
        QImage Working;
        std::thread Photographer([&] {
            std::string Said;
            std::ifstream(Running) >> Said; // opened once the utility writes
            Working = GrabFromServer(static_cast<xcb_window_t>(Form.winId()), QSize(502, 410));
            std::ofstream(Release).close(); // lets the utility end
        });
        auto* Remove = Form.findChild<QPushButton*>(QStringLiteral("btnRemove"));
        ASSERT_NE(Remove, nullptr);
        Remove->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Run.FWizardState != uninstaller::wsWork; }, 60000));
        Photographer.join();
        ASSERT_FALSE(Working.isNull());
        Working.save(QString::fromStdString(SCREENSHOT_FOLDER "/uninstall-work-" + Code + ".png"));
        auto* Bar = Form.findChild<QWidget*>(QStringLiteral("barProgress"));
        ASSERT_NE(Bar, nullptr);
        const QRect Place(Bar->mapTo(&Form, QPoint(0, 0)), Bar->size());
        int Dark = 0;
        for (int X = Place.left() + 2; X < Place.right() - 1; ++X)
            Dark += IsNavy(Working.pixelColor(X, Place.center().y())) ? 1 : 0;
        const int Expected = (Place.width() - 4) * 3 / 10;
        EXPECT_NEAR(Dark, Expected, 2) << "the bar's dark part at three tenths while the utility runs";

        // The result page.
        EXPECT_EQ(Run.FWizardState, uninstaller::wsRemoved);
        Form.repaint();
        Application.processEvents();
        const QImage Result = Form.screen()->grabWindow(Form.winId()).toImage();
        Result.save(QString::fromStdString(SCREENSHOT_FOLDER "/uninstall-result-" + Code + ".png"));
        Form.close();
    }
    foundation::LanguageNumber = SavedLanguage;
    foundation::LanguageIsRightToLeft = SavedRightToLeft;
}

TEST(WizardScreenshotTest, TheWelcomePageIsPaintedOnTheScreen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    kestrova::test::TestRoot Root;
    int Count = 1;
    char Name[] = "uninstaller_screenshot_tests";
    char* Arguments[] = {Name, nullptr};
    QApplication Application(Count, Arguments);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // English, the design's language, and Russian, whose texts are longer.
    const int SavedLanguage = foundation::LanguageNumber;
    for (const int Language : {1, 11}) {
        foundation::LanguageNumber = Language;
        const std::string Code = foundation::GetLanguageCode(Language);
        SCOPED_TRACE(Code);
        uninstaller::TUninstallRun Run({});
        uninstaller::TUninstallFacts Facts;
        Facts.ExePath = Root.Base().string() + "/uninstall";
        Facts.MachineRegistryWritable = [] { return true; };
        Facts.CanLoadDrivers = [] { return true; };
        uninstaller::TfrmMain Form(Run, Facts);
        ASSERT_FALSE(Run.FNoRun);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        Application.processEvents();

        // What the X server shows of the window, not what the form would paint.
        const QImage Shot = Form.screen()->grabWindow(Form.winId()).toImage();
        ASSERT_FALSE(Shot.isNull());
        Shot.save(QString::fromStdString(SCREENSHOT_FOLDER "/uninstall-welcome-" + Code + ".png"));
        const qreal Ratio = Shot.devicePixelRatio();
        EXPECT_EQ(Shot.size(), (QSize(502, 410) * Ratio));

        // The picture's navy band at the top, white in the middle, and a button with its
        // text where the Remove button is.
        const QColor Band = Shot.pixelColor(QPoint(10, 10) * Ratio);
        EXPECT_LT(Band.red(), 40);
        EXPECT_GT(Band.blue(), 100);
        EXPECT_EQ(Shot.pixelColor(QPoint(450, 200) * Ratio), QColor(Qt::white));
        auto* Remove = Form.findChild<QPushButton*>(QStringLiteral("btnRemove"));
        ASSERT_NE(Remove, nullptr);
        const QRect Button(Remove->mapTo(&Form, QPoint(0, 0)), Remove->size());
        std::set<QRgb> Colours;
        for (int Y = Button.top(); Y <= Button.bottom(); ++Y)
            for (int X = Button.left(); X <= Button.right(); ++X)
                Colours.insert(Shot.pixel(QPoint(X, Y) * Ratio));
        EXPECT_GT(Colours.size(), 4u) << "the button and its caption are drawn";
        // The welcome text is painted in navy.
        bool Navy = false;
        for (int Y = 120; Y < 200 && !Navy; ++Y)
            for (int X = 19; X < 369 && !Navy; ++X) {
                const QColor C = Shot.pixelColor(QPoint(X, Y) * Ratio);
                Navy = C.red() < 60 && C.green() < 60 && C.blue() > 90;
            }
        EXPECT_TRUE(Navy);

        // The captions the page shows are whole, in the language's own words.
        for (const QString& Cut : kestrova::test::CutCaptions(&Form))
            ADD_FAILURE() << Cut.toStdString();
        foundation::TTranslateStr Translator;
        ASSERT_TRUE(Translator.LoadTranslations());
        Translator.SetLanguage(Language);
        EXPECT_EQ(Remove->text(), Translator.TranslateKey(QStringLiteral("TFRMMAIN.BTNREMOVE.CAPTION")));
        Form.close();
    }
    foundation::LanguageNumber = SavedLanguage;
}

} // namespace
