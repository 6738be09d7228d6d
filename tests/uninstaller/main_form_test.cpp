// The wizard offscreen: its window and pages, the page each exit code of the utility
// leads to, the check page while a module is in use, the ways out, the mirrored
// buttons of right-to-left languages, and the error box without rights.

#include "uninstaller_fixture.h"

#include "foundation/shared_base.h"
#include "foundation/ui/message_form.h"
#include "uninstaller/bi_progress_bar.h"
#include "uninstaller/main_form.h"
#include "utility/product_file_names.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace uninstaller;
using kestrova::test::UninstallerTest;

// These page texts are compared with the labels character by character, so the double spaces
// between sentences count.
const QString Welcome = QStringLiteral(
    "To remove Kestrova from your computer, please close all other applications that are currently running and press "
    "the Remove button.  Note: This process may take up to 1 minute to complete.");
const QString CloseApplications =
    QStringLiteral("If you have any Microsoft Office or other applications that are currently running, please close "
                   "those applications at this time.");
const QString Working =
    QStringLiteral("Uninstalling system components ... This process may take up to one minute to complete.");
const QString Removed = QStringLiteral("Kestrova has been successfully removed.");
const QString RetryLater = QStringLiteral(
    "The system files can not be uninstalled at this time.  Please restart your computer and try again.");
const QString AfterRestart = QStringLiteral("The system files can not be uninstalled at this time.  The uninstall "
                                            "will be completed after this computer is restarted.");

// What the user sees of a page: the buttons shown (visible and enabled), those visible
// but disabled, and the texts.
struct PageView {
    // Each name is followed by a space, in the fixed order in which View asks for the buttons, so
    // the welcome page reads "btnRemove btnCancel " with the space at the end.
    std::string Shown;
    std::string Disabled;
    bool Setup = false;
    bool Progress = false;
    QString Message; // empty when hidden
    // Empty when none of the four buttons has the focus.
    std::string Focus;
};

class WizardTest : public UninstallerTest {
protected:
    template <class T = QWidget>
    static T* Part(QWidget& Form, const char* Name)
    {
        // Both the object name and the type must match. A miss is reported and gives null, and
        // callers use the result at once, so Name has to be a control the form really has.
        T* Found = Form.findChild<T*>(QString::fromLatin1(Name));
        EXPECT_NE(Found, nullptr) << Name;
        return Found;
    }

    // Reads the page from the controls themselves, not from the wizard's state, so the tests can
    // check the two against each other.
    static PageView View(TfrmMain& Form)
    {
        PageView Page;
        for (const char* Name : {"btnRemove", "btnContinue", "btnCancel", "btnClose"}) {
            auto* Button = Part<QPushButton>(Form, Name);
            // Visibility is asked relative to the form, so the answer does not depend on the form
            // itself being on screen. A hidden button goes into neither list.
            if (Button->isVisibleTo(&Form))
                (Button->isEnabled() ? Page.Shown : Page.Disabled) += std::string(Name) + " ";
            // The form's own focus widget is asked because it is known even when the window is not
            // the active one, as may happen offscreen.
            if (Form.focusWidget() == Button)
                Page.Focus = Name;
        }
        Page.Setup = Part(Form, "lblSetup")->isVisibleTo(&Form);
        const bool Bar = Part(Form, "barProgress")->isVisibleTo(&Form);
        Page.Progress = Part(Form, "lblProgress")->isVisibleTo(&Form);
        // The bar and its label appear and vanish together, which lets one flag in PageView stand
        // for both.
        EXPECT_EQ(Bar, Page.Progress);
        EXPECT_TRUE(Part(Form, "lblThanks")->isVisibleTo(&Form));
        // A hidden label may still hold the text of an earlier page, so its text is taken only
        // while it can be seen.
        if (auto* Message = Part<QLabel>(Form, "lblMessage"); Message->isVisibleTo(&Form))
            Page.Message = Message->text();
        return Page;
    }

    static void ExpectPage(TfrmMain& Form, const std::string& Shown, const std::string& Disabled, bool Setup,
                           bool Progress, const QString& Message, const std::string& Focus, const std::string& Where)
    {
        const PageView Page = View(Form);
        EXPECT_EQ(Page.Shown, Shown) << Where;
        EXPECT_EQ(Page.Disabled, Disabled) << Where;
        EXPECT_EQ(Page.Setup, Setup) << Where;
        EXPECT_EQ(Page.Progress, Progress) << Where;
        EXPECT_EQ(Page.Message, Message) << Where;
        EXPECT_EQ(Page.Focus, Focus) << Where;
    }

    // Waits until the utility has run and the wizard has moved on.
    static bool WorkDone(TfrmMain& Form)
    {
        // Waiting this way keeps events running, which the form needs to learn that the process
        // has ended. It returns as soon as the state changes, and false after 60 seconds.
        return QTest::qWaitFor([&] { return Form.Run().FWizardState != wsWork; }, 60000);
    }

    uninstaller::TUninstallFacts Facts() const { return FactsFrom(Root.Base().string() + "/"); }
};

TEST_F(WizardTest, TheWindowAndItsWelcomePage)
{
    // The run is declared before the form in each test, so it is destroyed after the form that was
    // given it.
    TUninstallRun Run({});
    TfrmMain Form(Run, Facts());
    ASSERT_FALSE(Run.FNoRun);
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Uninstall Kestrova"));
    EXPECT_EQ(Form.size(), QSize(502, 410));
    EXPECT_EQ(Part<QLabel>(Form, "lblSetup")->text(), QStringLiteral("Welcome to Kestrova"));
    EXPECT_EQ(Part<QLabel>(Form, "lblThanks")->text(), QStringLiteral("Thank You"));
    EXPECT_FALSE(Part<QLabel>(Form, "imageBackground")->pixmap().isNull()) << "the background picture is built in";
    // Remove and Continue share one place, and Cancel and Close the other, so a page may show only
    // one button of each pair.
    const std::map<std::string, std::pair<QString, QRect>> Buttons = {
        {"btnRemove", {QStringLiteral("Remove"), QRect(212, 346, 132, 25)}},
        {"btnContinue", {QStringLiteral("Continue"), QRect(212, 346, 132, 25)}},
        {"btnCancel", {QStringLiteral("Cancel"), QRect(359, 346, 132, 25)}},
        {"btnClose", {QStringLiteral("Close"), QRect(359, 346, 132, 25)}},
    };
    for (const auto& [Name, Expected] : Buttons) {
        auto* Button = Part<QPushButton>(Form, Name.c_str());
        EXPECT_EQ(Button->text(), Expected.first) << Name;
        EXPECT_EQ(Button->geometry(), Expected.second) << Name;
    }
    // Construction alone opens no page; showing the form is what moves the state to the welcome
    // page.
    EXPECT_EQ(Run.FWizardState, wsNone);
    Form.show();
    EXPECT_EQ(Run.FWizardState, wsWelcome);
    ExpectPage(Form, "btnRemove btnCancel ", "", true, false, Welcome, "btnRemove", "welcome");
}

namespace {

struct UtilityExit {
    const char* Name;
    std::string Exit;
    TWizardState State;
    QString Message;
};

// Two codes lead to each restart page: 1 and 11 to trying again, 2 and 10 to finishing later. An
// unknown code shows the same text as 1 but has its own state, so the state is compared as well as
// the text.
const UtilityExit kUtilityExits[] = {
    {"Removed", "0", wsRemoved, Removed},
    {"RetryLater", "1", wsRetryAfterRestart, RetryLater},
    {"RetryLaterCode11", "11", wsRetryAfterRestart, RetryLater},
    {"AfterRestart", "2", wsFinishAfterRestart, AfterRestart},
    {"AfterRestartCode10", "10", wsFinishAfterRestart, AfterRestart},
    {"UnknownCode3", "3", wsUnknownResult, RetryLater},
    {"UnknownCode255", "255", wsUnknownResult, RetryLater},
    {"Killed", "kill", wsUnknownResult, RetryLater},
};

class WizardExitCode : public WizardTest, public ::testing::WithParamInterface<UtilityExit> {};

} // namespace

TEST_P(WizardExitCode, LeadsToItsPage)
{
    const UtilityExit& C = GetParam();
    // Has to be set before Remove is clicked, since that click starts the utility.
    StubExit(C.Exit);
    {
        // The inner block destroys the form and the run at its end, so that what they leave in the
        // temporary folder can be checked afterwards.
        TUninstallRun Run({});
        TfrmMain Form(Run, Facts());
        Form.show();
        Part<QPushButton>(Form, "btnRemove")->click();
        // Nothing in use: from the welcome page straight to the work.
        EXPECT_EQ(Run.FWizardState, wsWork) << C.Exit;
        // Both buttons stay visible but disabled during the work, so neither can hold the focus.
        ExpectPage(Form, "", "btnContinue btnCancel ", false, true, QString(), "", "work " + C.Exit);
        EXPECT_EQ(Part<QLabel>(Form, "lblProgress")->text(), Working);
        EXPECT_FALSE(Form.close()) << "no way out while the utility runs";
        // The checks that follow need a result page, so a timeout ends the test here.
        ASSERT_TRUE(WorkDone(Form)) << C.Exit;
        EXPECT_EQ(Run.FWizardState, C.State) << C.Exit;
        ExpectPage(Form, "btnClose ", "", false, false, C.Message, "btnClose", "result " + C.Exit);
        // While the wizard is still open the copy exists after each exit code, 0 included; it is
        // removed later than the result page.
        EXPECT_TRUE(fs::exists(PrivateTemp() + "tessix"));
        EXPECT_EQ(Run.ExitCode(), 0) << "an interactive run always ends with 0";
        Part<QPushButton>(Form, "btnClose")->click();
        EXPECT_FALSE(Form.isVisible());
    }
    // The utility's copy goes with the wizard after a removal only.
    EXPECT_EQ(fs::exists(PrivateTemp() + "tessix"), C.Exit != "0") << C.Exit;
    fs::remove(PrivateTemp() + "tessix");
}

INSTANTIATE_TEST_SUITE_P(Exits, WizardExitCode, ::testing::ValuesIn(kUtilityExits), kestrova::test::RowName());

TEST_F(WizardTest, AModuleInUseAsksToCloseThePrograms)
{
    QProcess Holder;
    Holder.start(QStringLiteral(STUB_PROGRAM_PATH),
                 {QStringLiteral("--hold"), QString::fromStdString(Install() + utility::ControlModule)});
    // The first output tells that the holder is ready. Clicking Remove earlier could let the check
    // run before the module is in use, and the wizard would go straight to the work.
    ASSERT_TRUE(Holder.waitForReadyRead(-1));
    TUninstallRun Run({});
    TfrmMain Form(Run, Facts());
    Form.show();
    Part<QPushButton>(Form, "btnRemove")->click();
    ExpectPage(Form, "btnContinue btnCancel ", "", true, false, CloseApplications, "btnContinue", "check");
    // Closing its input lets the holder end, and the wait makes sure the module is released before
    // the work starts.
    Holder.closeWriteChannel();
    ASSERT_TRUE(Holder.waitForFinished(-1));
    // Continue goes on without checking again.
    Part<QPushButton>(Form, "btnContinue")->click();
    EXPECT_EQ(Run.FWizardState, wsWork);
    ASSERT_TRUE(WorkDone(Form));
    EXPECT_EQ(Run.FWizardState, wsRemoved);
    // The first recorded start is the copy in the private temporary folder, not the installed
    // program, with /AU as its only argument. Using at() makes an empty record fail instead of
    // reading past its end.
    EXPECT_EQ((std::vector<std::string>{PrivateTemp() + "tessix", "/AU"}), Starts().at(0));
}

TEST_F(WizardTest, CancelEndsTheWizardBeforeAnythingRuns)
{
    // The first round cancels on the welcome page, the second on the check page, which appears
    // only because a holder keeps a module in use.
    for (const bool AtCheck : {false, true}) {
        QProcess Holder;
        if (AtCheck) {
            Holder.start(QStringLiteral(STUB_PROGRAM_PATH),
                         {QStringLiteral("--hold"), QString::fromStdString(Install() + utility::OfficeAddinModule)});
            ASSERT_TRUE(Holder.waitForReadyRead(-1));
        }
        TUninstallRun Run({});
        TfrmMain Form(Run, Facts());
        Form.show();
        if (AtCheck)
            Part<QPushButton>(Form, "btnRemove")->click();
        EXPECT_EQ(Run.FWizardState, AtCheck ? wsCheck : wsWelcome);
        Part<QPushButton>(Form, "btnCancel")->click();
        EXPECT_FALSE(Form.isVisible());
        // Gives work that the click may have queued a chance to run, so that a late start would
        // still show up in the record below.
        QCoreApplication::processEvents();
        if (AtCheck) {
            Holder.closeWriteChannel();
            Holder.waitForFinished(-1);
        }
    }
    EXPECT_EQ(Starts(), (std::vector<std::vector<std::string>>{}));
}

TEST_F(WizardTest, RightToLeftLanguagesMirrorTheButtonsAndKeepTheLabels)
{
    const auto Geometries = [&](TfrmMain& Form) {
        std::map<std::string, QRect> Places;
        for (const char* Name : {"btnRemove", "btnContinue", "btnCancel", "btnClose", "lblSetup", "lblMessage",
                                 "lblProgress", "lblThanks", "barProgress"})
            Places[Name] = Part(Form, Name)->geometry();
        return Places;
    };
    TUninstallRun LeftRun({});
    TfrmMain LeftToRight(LeftRun, Facts());
    const std::map<std::string, QRect> Left = Geometries(LeftToRight);

    // The flag is global, so it is set only while the second run and form are built and then put
    // back for later tests. The form has taken its layout by then, as the geometries read
    // afterwards show.
    const bool Saved = foundation::LanguageIsRightToLeft;
    foundation::LanguageIsRightToLeft = true;
    TUninstallRun RightRun({});
    TfrmMain RightToLeft(RightRun, Facts());
    foundation::LanguageIsRightToLeft = Saved;
    const std::map<std::string, QRect> Right = Geometries(RightToLeft);

    const int Panel = Part(RightToLeft, "pnlGraphic")->width();
    for (const auto& [Name, Place] : Left) {
        QRect Expected = Place;
        if (Name.starts_with("btn")) {
            // Mirrors a button within the strip from 90 to the panel's width. With a panel 502
            // wide, Cancel at 359 and 132 wide goes to 90 + 502 - 359 - 132 = 101, and Remove at
            // 212 goes to 248.
            Expected.moveLeft(90 + Panel - Place.left() - Place.width());
            EXPECT_GE(Expected.left(), 90) << Name;
            EXPECT_LE(Expected.right(), Panel) << Name;
        }
        // Labels and the bar skip the branch above, so they must be exactly where the
        // left-to-right form has them.
        EXPECT_EQ(Right.at(Name), Expected) << Name;
    }
    // Fixed numbers besides the formula, which would follow along if the panel's width changed.
    EXPECT_EQ(Right.at("btnCancel").left(), 101);
    EXPECT_EQ(Right.at("btnRemove").left(), 248);
}

TEST_F(WizardTest, WithoutRightsOnlyTheErrorBoxShows)
{
    QString Shown;
    // Queued before the form is built, because the box opens inside the constructor and blocks it.
    // The timer fires in the box's own event loop, reads the text and closes the box; without that
    // the constructor would not return.
    QTimer::singleShot(0, [&] {
        if (auto* Box = qobject_cast<foundation::TTntMessageForm*>(QApplication::activeModalWidget())) {
            Shown = Box->GetFormText();
            Box->close();
        }
    });
    TUninstallRun Run({});
    // The local variable hides the method of the same name, hence the explicit this. It is a copy,
    // so replacing the rights check affects this test only.
    TUninstallFacts Facts = this->Facts();
    Facts.CanLoadDrivers = [] { return false; };
    TfrmMain Form(Run, Facts);
    EXPECT_TRUE(Run.FNoRun);
    EXPECT_TRUE(Shown.contains(QStringLiteral("An Administrator must uninstall this application.")))
        << Shown.toStdString();
    EXPECT_EQ(Run.FTempFolder, "") << "nothing after the rights is done";

    // Silently nothing shows.
    bool Boxed = false;
    QTimer::singleShot(0, [&] {
        if (auto* Box = QApplication::activeModalWidget()) {
            Boxed = true;
            Box->close();
        }
    });
    TUninstallRun Silent({"/S"});
    TfrmMain Hidden(Silent, Facts);
    // No box means no event loop inside the constructor, so the timer fires only here. It must do
    // so before the test ends, since it writes to a local variable.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Boxed);
    // A silent run reports the missing rights through its exit code, as it has no box to show
    // them.
    EXPECT_EQ(Silent.ExitCode(), 1);
}

} // namespace
