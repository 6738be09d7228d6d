// kstv-view's window on a real X server in the language the environment
// chooses (LANGUAGE, as a user's session sets it): a form document shows the
// form-filling hint and the tool bar in that language, whole, and in a right-to-left language
// the control reads from right to left with the hint on the right; the page
// count sits beside the page box. The
// picture is left in the build folder as "kstv-view-CODE.png". Without a
// display (no xvfb-run) the test is skipped.
#include "reader/host/viewer_window.h"

#include "foundation/language_choice.h"
#include "foundation/locale_language_ids.h"
#include "foundation/shared_base.h"
#include "foundation/translate_str.h"
#include "platform/registry.h"
#include "support/caption_fit.h"
#include "support/corpus.h"
#include "support/environment.h"
#include "support/test_root.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

TEST(KstvViewLanguageScreenshotTest, TheFormHintShowsWholeInTheSessionsLanguage)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const auto Form = kestrova::test::corpusFile("qpdf", "qpdf__qtest__storage__field-types.pdf");
    if (!std::filesystem::exists(Form))
        GTEST_SKIP() << "no corpus";
    // The language the control chooses from the same environment.
    foundation::GetUILanguageIds(foundation::UILanguageId, foundation::UISubLanguageId);
    const int Language = foundation::InitLanguageGlobals();
    const bool RightToLeft = foundation::LanguageIsRightToLeft;
    const std::string Code = foundation::GetLanguageCode(Language);
    foundation::TTranslateStr Translator;
    ASSERT_TRUE(Translator.LoadTranslations());
    Translator.SetLanguage(Language);
    const QString Hint = Translator.TranslateKey(QStringLiteral("TFRMMAIN.LBLPLEASEFILLFORM.CAPTION"));
    const char* const ToolButtons[] = {"toolbtnSaveAs", "toolbtnPrint", "toolbtnFitWidth", "toolbtnHelp"};
    std::map<std::string, QString> ToolCaptions;
    for (const char* Button : ToolButtons)
        ToolCaptions[Button] =
            Translator.TranslateKey(QStringLiteral("TFRMMAIN.%1.CAPTION").arg(QLatin1String(Button)));
    Translator.SetLanguage(1);
    if (Language != 1) {
        ASSERT_NE(Hint, Translator.TranslateKey(QStringLiteral("TFRMMAIN.LBLPLEASEFILLFORM.CAPTION"))) << Code;
    }

    kestrova::test::TestRoot Root;
    kestrova::test::ScopedRuntimeFolder Runtime;
    platform::RegKey Product;
    ASSERT_EQ(
        Product.Create(platform::RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", platform::RegAccess::AllAccess),
        0);
    ASSERT_EQ(Product.SetString("Path", std::filesystem::path(KSTV_LIBRARY_PATH).parent_path().string()), 0);

    int Count = 1;
    char Name[] = "kstv_view_language_screenshot_tests";
    char* Arguments[] = {Name, nullptr};
    QApplication Application(Count, Arguments);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    auto Window = std::make_unique<kstv::host::ViewerWindow>();
    Window->resize(900, 700);
    std::string Failure;
    ASSERT_TRUE(Window->CreateControl(Failure, KSTV_LIBRARY_PATH)) << Failure;
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    ASSERT_TRUE(Window->OpenFiles({QString::fromStdString(Form)}));
    QWidget* Control = Window->ControlWidget();
    auto* Label = Control->findChild<QLabel*>(QStringLiteral("lblPleaseFillForm"));
    auto* Strip = Control->findChild<QWidget*>(QStringLiteral("pnlMainTop"));
    ASSERT_NE(Label, nullptr);
    ASSERT_NE(Strip, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Label->isVisible(); }, 30000)) << "a form document shows the hint";
    QApplication::processEvents();

    EXPECT_EQ(Label->text().toStdString(), Hint.toStdString()) << Code;
    for (const auto& [Button, Caption] : ToolCaptions) {
        auto* Tool = Control->findChild<QAction*>(QString::fromStdString(Button));
        ASSERT_NE(Tool, nullptr) << Button;
        EXPECT_EQ(Tool->text().toStdString(), Caption.toStdString()) << Code << " " << Button;
    }
    for (const QString& Cut : kestrova::test::CutCaptions(Control))
        ADD_FAILURE() << Code << ": " << Cut.toStdString();
    EXPECT_EQ(Control->layoutDirection(), RightToLeft ? Qt::RightToLeft : Qt::LeftToRight) << Code;
    // The hint starts where the language starts reading.
    const QRect Place = Label->geometry();
    if (RightToLeft) {
        EXPECT_GT(Place.left(), Strip->width() - Place.right()) << "on the right of the strip";
    } else {
        EXPECT_LT(Place.left(), Strip->width() - Place.right()) << "on the left of the strip";
    }
    // The page count follows its box in the reading order, beside it (its
    // label no wider than its text, which it could show away from the box).
    auto* PageBox = Control->findChild<QWidget*>(QStringLiteral("tooledtPageNum"));
    auto* PageCount = Control->findChild<QLabel*>(QStringLiteral("toollblPages"));
    ASSERT_NE(PageBox, nullptr);
    ASSERT_NE(PageCount, nullptr);
    const QRect BoxPlace(PageBox->mapTo(Window.get(), QPoint(0, 0)), PageBox->size());
    const QRect CountPlace(PageCount->mapTo(Window.get(), QPoint(0, 0)), PageCount->size());
    const int Gap = RightToLeft ? BoxPlace.left() - CountPlace.right() : CountPlace.left() - BoxPlace.right();
    EXPECT_TRUE(Gap >= 0 && Gap <= 12) << Code << ": the page count lies " << Gap << " px from its box";
    EXPECT_LE(CountPlace.width(), PageCount->sizeHint().width()) << Code;

    // The page menu's texts start where the language starts reading, on the
    // side of its bullets (a picture: "kstv-view-CODE-menu.png").
    auto* Menu = Control->findChild<QMenu*>(QStringLiteral("mnuPage"));
    ASSERT_NE(Menu, nullptr);
    Menu->popup(Window->mapToGlobal(QPoint(300, 200)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Menu));
    const QImage MenuShot = Menu->grab().toImage();
    MenuShot.save(QString::fromStdString(SCREENSHOT_FOLDER "/kstv-view-" + Code + "-menu.png"));
    auto* Search = Control->findChild<QAction*>(QStringLiteral("mnuPageSearch"));
    ASSERT_NE(Search, nullptr);
    const QRect Item = Menu->actionGeometry(Search);
    const qreal MenuRatio = MenuShot.devicePixelRatio();
    int First = Item.right(), Last = Item.left();
    for (int Y = Item.top(); Y <= Item.bottom(); ++Y)
        for (int X = Item.left(); X <= Item.right(); ++X)
            if (MenuShot.pixelColor(int(X * MenuRatio), int(Y * MenuRatio)).lightness() < 100) {
                First = std::min(First, X);
                Last = std::max(Last, X);
            }
    ASSERT_LE(First, Last) << Code << ": no text";
    const bool FromTheRight = Item.right() - Last < First - Item.left();
    EXPECT_EQ(FromTheRight, RightToLeft) << Code << ": the text from " << First << " to " << Last << " of "
                                         << Item.left() << ".." << Item.right();
    Menu->hide();

    const QImage Shot = Window->screen()->grabWindow(Window->winId()).toImage();
    ASSERT_FALSE(Shot.isNull());
    Shot.save(QString::fromStdString(SCREENSHOT_FOLDER "/kstv-view-" + Code + ".png"));
    // The hint is painted: its strip holds dark text pixels where the label is.
    const qreal Ratio = Shot.devicePixelRatio();
    const QRect OnScreen(Label->mapTo(Window.get(), QPoint(0, 0)) * Ratio, Label->size() * Ratio);
    int Dark = 0;
    for (int Y = OnScreen.top(); Y <= OnScreen.bottom(); ++Y)
        for (int X = OnScreen.left(); X <= OnScreen.right(); ++X)
            Dark += Shot.pixelColor(X, Y).lightness() < 100;
    EXPECT_GT(Dark, 20) << Code;

    ASSERT_TRUE(Window->close());
}

} // namespace
