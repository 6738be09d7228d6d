// The wizard's first page on a real X server, in English and in Russian: shown,
// painted, photographed, with its captions whole. The pictures are left in the
// build folder ("uninstall-welcome-EN.png", "uninstall-welcome-RU.png"). Without a display
// (no xvfb-run) the test is skipped.

#include "foundation/language_choice.h"
#include "foundation/shared_base.h"
#include "foundation/translate_str.h"
#include "support/caption_fit.h"
#include "support/test_root.h"
#include "uninstaller/main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <set>
#include <string>

namespace {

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
