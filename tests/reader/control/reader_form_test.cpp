// The reader form and its COM face, linked in, with scripted documents in
// its tabs and the fake engine as the engine: start-up and shut-down, tabs,
// the members that act on the active document, password prompts (also from
// another thread), links to other files and the control states.
#include "control_fixture.h"
#include "fake_engine_folder.h"

#include "reader/control/reader_control.h"
#include "reader/document/engine_binding.h"
#include "reader/ui/small_dialogs.h"
#include "reader/ui/tool_icons.h"

#include "foundation/shared_base.h"
#include "platform/event.h"

#include "support/temp_folder.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fstream>
#include <thread>

namespace {

using namespace platform::com;
using kestrova::test::FakeEngineFolder;
using namespace kstv;
using kestrova::test::ScriptedDocuments;

// Drives a live reader control through its COM members by name and checks the effect on the Qt
// form behind it. Set-up makes the control against the fake engine and then swaps three of the
// form's hooks: documents become scripted ones that write to Log, message boxes go to Messages,
// and password prompts take their replies from Answers. A test queues its answers first, then
// loads or calls, then reads the widgets and the records. Form is borrowed from Control and
// dangles once Control is released or replaced, so tests that do so go through Control->Form() or
// touch the form no more.
class ReaderFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine folder has to be chosen before the control is made, because the form loads
        // the engine while it starts up. The application must also exist by then, as Qt allows no
        // widget without one.
        kestrova::test::UseControlMachine(FakeEngineFolder());
        kestrova::test::ControlApplication();
        Control = MakeComObject<KSTVReaderControl>();
        Form = Control->Form();
        ASSERT_NE(Form, nullptr);
        Form->DocumentFactory = ScriptedDocuments(Log);
        // A real message box would wait for a click and hang the run. The prefix keeps the kind of
        // message, so a failure reads "error: ..." and a notice "info: ...".
        Form->MessageBox = [this](const QString& Text, bool Error) {
            Messages.push_back((Error ? "error: " : "info: ") + Text.toStdString());
        };
        // Keep the form's own prompt before the next statement overwrites it; one test calls it
        // directly.
        OwnPasswordDialog = Form->PasswordDialog;
        // Each prompt is recorded, then takes the oldest answer. With none left it reports a
        // cancel and leaves Password alone, so an unexpected prompt cannot block the run.
        Form->PasswordDialog = [this](QWidget*, const QString& Caption, const QString& Prompt, QString& Password) {
            Prompts.push_back(Caption.toStdString() + " | " + Prompt.toStdString());
            if (Answers.empty())
                return false;
            Password = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
        Form->resize(1000, 700);
    }
    // Releases the control while the records its hooks write to still exist. Left to the
    // destructor, Control would go last, since it is declared first, and a hook called during
    // closing would reach destroyed vectors. After a test that released it already, this does
    // nothing.
    void TearDown() override { Control.Reset(); }

    // Calls a member by its name, as a script host would; Kind picks between method call, property
    // read and property write.
    HRESULT Call(std::u16string_view Name, std::uint16_t Kind, std::vector<Variant> Arguments = {},
                 Variant* Result = nullptr)
    {
        return InvokeByName(*Control, Name, Kind, Arguments, Result);
    }
    // S_OK does not mean that the document opened: a failed open also returns it and reports
    // through the message hook. Check the tab count or Messages as well.
    HRESULT Load(const std::string& File) { return Call(u"LoadFile", DISPATCH_METHOD, {Variant::Bstr(Utf16(File))}); }
    static std::u16string Utf16(const std::string& Text) { return QString::fromStdString(Text).toStdU16String(); }
    std::u16string Src()
    {
        Variant Result;
        EXPECT_EQ(Call(u"Src", DISPATCH_PROPERTYGET, {}, &Result), S_OK);
        return Result.Text;
    }
    // Matches a whole line anywhere in the log, so it proves that something happened but not when.
    // Clear the log first where an older line could match.
    bool Logged(const std::string& Line) const { return std::find(Log->begin(), Log->end(), Line) != Log->end(); }
    QAction* Action(const char* Name) const { return Form->findChild<QAction*>(QString::fromLatin1(Name)); }

    ComPtr<KSTVReaderControl> Control;
    TKSTVReader* Form = nullptr;
    // The vector is shared with the document factory, so tests empty it with clear(). Pointing Log
    // at a new vector would part the test from what the documents write.
    std::shared_ptr<std::vector<std::string>> Log = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> Messages;
    std::vector<std::string> Prompts;
    std::vector<QString> Answers;
    // The form's own prompt, which the fixture answers in its place.
    decltype(TKSTVReader::PasswordDialog) OwnPasswordDialog;
};

TEST_F(ReaderFormTest, StartUpLoadsTheEngineOnceAndShutDownUnloadsIt)
{
    EXPECT_TRUE(Form->Created());
    EXPECT_TRUE(Form->EngineLoaded());
    // The exact count holds only if no control of an earlier test is still alive, which is why
    // each test's control is released at its end.
    EXPECT_EQ(EngineLoadCount(), 1);
    EXPECT_EQ(Form->objectName(), QStringLiteral("EB561C65"));
    // A second set-up through the create event does nothing.
    Form->StdFormCreate();
    EXPECT_EQ(EngineLoadCount(), 1);
    // Controls for no document.
    EXPECT_FALSE(Form->toolbtnSaveAs->isEnabled());
    EXPECT_FALSE(Form->toolbtnPrint->isEnabled());
    EXPECT_FALSE(Form->tooledtPageNum->isEnabled());
    EXPECT_TRUE(Form->toolbtnHelp->isEnabled());
    EXPECT_FALSE(Form->toolbtnRotate->isVisible());
    EXPECT_FALSE(Form->MenuItem("mnuPageSelect")->isEnabled());
    EXPECT_FALSE(Form->MenuItem("mnuThumbEnlarge")->isVisible());
    EXPECT_FALSE(Form->MenuItem("mnuThumbExtract")->isVisible());
    EXPECT_FALSE(Form->btnLeftPages->isEnabled());
    EXPECT_EQ(Form->ActiveDocumentId(), -1);
    // The form's texts come from the reader's table.
    EXPECT_EQ(Form->lblPleaseFillForm->text(), QStringLiteral("Please fill out the following form:"));
    // Releasing the last reference destroys the form with its hold on the engine, so the count
    // goes from 1 to 0. Form must not be used after this.
    Control.Reset();
    EXPECT_EQ(EngineLoadCount(), 0);
}

TEST_F(ReaderFormTest, DocumentsOpenInTabsThatShowHideAndClose)
{
    ASSERT_EQ(Load("  /docs/a.pdf "), S_OK);
    ASSERT_EQ(Load("/docs/b.pdf"), S_OK);
    QTabWidget* Tabs = Form->pagesMain;
    ASSERT_EQ(Tabs->count(), 2);
    EXPECT_EQ(Tabs->tabText(0), QStringLiteral("a.pdf"));
    EXPECT_EQ(Tabs->tabText(1), QStringLiteral("b.pdf"));
    EXPECT_EQ(Tabs->currentIndex(), 1);
    // Document ids start at 1 in order of opening and are not tab indexes: b.pdf sits at index 1
    // and has id 2. With no active document the id is -1.
    EXPECT_EQ(Form->ActiveDocumentId(), 2);
    EXPECT_EQ(Src(), u"/docs/b.pdf");
    EXPECT_TRUE(Logged("open /docs/a.pdf")) << "the name is trimmed";
    // Opening b.pdf makes its tab current, which hides a.pdf without closing it.
    EXPECT_TRUE(Logged("hide /docs/a.pdf"));
    EXPECT_TRUE(Logged("show /docs/b.pdf"));
    EXPECT_TRUE(Form->toolbtnSaveAs->isEnabled());
    EXPECT_EQ(Form->toollblPages->text(), QStringLiteral("/ 12"));
    EXPECT_TRUE(Form->toolbtnHand->isChecked());
    EXPECT_TRUE(Form->toolbtnFitWidth->isChecked());

    // Writing Src opens a new tab each time, also for a file already open.
    ASSERT_EQ(Call(u"Src", DISPATCH_PROPERTYPUT, {Variant::Bstr(u"/docs/b.pdf")}), S_OK);
    ASSERT_EQ(Call(u"Src", DISPATCH_PROPERTYPUT, {Variant::Bstr(u"/docs/b.pdf")}), S_OK);
    EXPECT_EQ(Tabs->count(), 4);
    // The counter follows opens, not open tabs. Here both are 4, but a failed open raises the
    // counter too and leaves no tab.
    EXPECT_EQ(Form->DocumentCounter(), 4);

    Tabs->setCurrentIndex(0);
    EXPECT_EQ(Form->ActiveDocumentId(), 1);
    EXPECT_EQ(Src(), u"/docs/a.pdf");
    // Closing the active tab frees its document and shows the next one.
    Log->clear();
    // Stands in for a click on the tab's close button. The form's handler runs within the emit, so
    // the results can be checked at once.
    emit Tabs->tabCloseRequested(0);
    EXPECT_TRUE(Logged("free /docs/a.pdf"));
    EXPECT_EQ(Tabs->count(), 3);
    // Which neighbour takes over is left open; the check asks only that some document is active
    // while tabs remain.
    EXPECT_NE(Form->ActiveDocumentId(), -1);
    // The current index is read afresh on each pass because closing a tab shifts the others. Three
    // tabs take three passes.
    while (Tabs->count() > 0)
        emit Tabs->tabCloseRequested(Tabs->currentIndex());
    EXPECT_EQ(Form->DocumentCount(), 0u);
    EXPECT_EQ(Form->ActiveDocumentId(), -1);
    EXPECT_EQ(Src(), u"");
    EXPECT_FALSE(Form->toolbtnSaveAs->isEnabled());
}

TEST_F(ReaderFormTest, AFailedOpenShowsItsMessageAndLeavesNoTab)
{
    ASSERT_EQ(Load("/docs/a.pdf"), S_OK);
    ASSERT_EQ(Load("/docs/broken.bad"), S_OK);
    EXPECT_EQ(Form->pagesMain->count(), 1);
    // The failed open used up a number although its tab is gone: two opens, one tab.
    EXPECT_EQ(Form->DocumentCounter(), 2);
    EXPECT_EQ(Messages,
              std::vector<std::string>{"error: The selected document can not be opened.\n\n/docs/broken.bad"});
    EXPECT_TRUE(Logged("free /docs/broken.bad"));
    // The document that was active before the failed open is the active one again.
    EXPECT_EQ(Src(), u"/docs/a.pdf");
}

TEST_F(ReaderFormTest, MembersActOnTheActiveDocument)
{
    // Without a document they do nothing and succeed.
    EXPECT_EQ(Call(u"SetZoom", DISPATCH_METHOD, {Variant::R4(0.5f)}), S_OK);
    EXPECT_EQ(Call(u"GotoLastPage", DISPATCH_METHOD), S_OK);
    EXPECT_TRUE(Log->empty());

    ASSERT_EQ(Load("/docs/a.pdf"), S_OK);
    // Zoom is passed as a fraction and kept as a percentage: 0.5 becomes 50 and ticks the menu's
    // 50% item. Further down, 0.333 is shown as 33% and ticks the custom item. Both float widths
    // are accepted.
    EXPECT_EQ(Call(u"SetZoom", DISPATCH_METHOD, {Variant::R4(0.5f)}), S_OK);
    EXPECT_EQ(Form->GetCurrentDocument()->ZoomPercent(), 50);
    EXPECT_EQ(Form->toolbtnZoomSelect->text(), QStringLiteral("50%"));
    EXPECT_TRUE(Form->MenuItem("mnuZoom50")->isChecked());
    EXPECT_EQ(Call(u"SetZoom", DISPATCH_METHOD, {Variant::R8(0.333)}), S_OK);
    EXPECT_EQ(Form->toolbtnZoomSelect->text(), QStringLiteral("33%"));
    EXPECT_TRUE(Form->MenuItem("mnuZoomCustom")->isChecked());

    struct ViewCase {
        std::u16string Word;
        const char* Logged;
    };
    // Case does not matter, but the word must match exactly: " fit" with its leading blank is
    // ignored, while LoadFile trims its path. A null Logged means that the call must succeed and
    // leave the log empty.
    for (const ViewCase& Case : {ViewCase{u"fith", "fit 1"}, ViewCase{u"Fit", "fit 3"}, ViewCase{u"FITV", "fit 2"},
                                 ViewCase{u"fitb", nullptr}, ViewCase{u" fit", nullptr}}) {
        // Without this, the line of an earlier case could satisfy a later one.
        Log->clear();
        EXPECT_EQ(Call(u"SetView", DISPATCH_METHOD, {Variant::Bstr(Case.Word)}), S_OK);
        if (Case.Logged)
            EXPECT_TRUE(Logged(Case.Logged)) << QString::fromStdU16String(Case.Word).toStdString();
        else
            EXPECT_TRUE(Log->empty()) << QString::fromStdU16String(Case.Word).toStdString();
    }

    Log->clear();
    // Pages count from 1, so page 0 is ignored without an error.
    EXPECT_EQ(Call(u"SetCurrentPage", DISPATCH_METHOD, {Variant::I4(0)}), S_OK);
    EXPECT_TRUE(Log->empty());
    // The page runs 5, 6, back to 5, then 12 and 1; 12 is the scripted document's last page, as in
    // the "/ 12" label.
    EXPECT_EQ(Call(u"SetCurrentPage", DISPATCH_METHOD, {Variant::I4(5)}), S_OK);
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 5);
    EXPECT_EQ(Call(u"GotoNextPage", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 6);
    EXPECT_EQ(Call(u"GotoPreviousPage", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(Call(u"GotoLastPage", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 12);
    EXPECT_EQ(Call(u"GotoFirstPage", DISPATCH_METHOD), S_OK);
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 1);

    EXPECT_EQ(Call(u"SetShowToolbar", DISPATCH_METHOD, {Variant::Bool(false)}), S_OK);
    // isHidden reads the widget's own flag. isVisible would also be false whenever the form itself
    // is not on screen, which this fixture never arranges.
    EXPECT_TRUE(Form->toolbarMain->isHidden());
    // A whole number does for the boolean too: 1 counts as true.
    EXPECT_EQ(Call(u"SetShowToolbar", DISPATCH_METHOD, {Variant::I4(1)}), S_OK);
    EXPECT_FALSE(Form->toolbarMain->isHidden());
}

TEST_F(ReaderFormTest, PasswordPromptsTellTheFirstFromTheLaterOnes)
{
    // The first answer is refused, so the document asks again and the second prompt carries the
    // other text. Both answers are then used up, which makes the next locked document meet a
    // cancel.
    Answers = {QStringLiteral("wrong"), QStringLiteral("secret")};
    ASSERT_EQ(Load("/docs/locked.pdf"), S_OK);
    ASSERT_EQ(Prompts.size(), 2u);
    EXPECT_EQ(Prompts[0],
              "Password protected document - locked.pdf | This document is password protected.  In order to "
              "view this document, please enter the correct password.");
    EXPECT_EQ(
        Prompts[1],
        "Password protected document - locked.pdf | The password confirmation does not match.  Please try again.");
    EXPECT_EQ(Form->pagesMain->count(), 1);

    // Cancelling the prompt ends the open with the failure message.
    Prompts.clear();
    ASSERT_EQ(Load("/docs/locked-too.pdf"), S_OK);
    // One prompt only: a cancel ends the attempt and is not treated as a wrong password.
    EXPECT_EQ(Prompts.size(), 1u);
    EXPECT_EQ(Form->pagesMain->count(), 1);
    EXPECT_EQ(Messages,
              std::vector<std::string>{"error: The selected document can not be opened.\n\n/docs/locked-too.pdf"});
}

TEST_F(ReaderFormTest, TheFormsOwnPromptIsTheReadersPasswordDialog)
{
    ASSERT_TRUE(OwnPasswordDialog);
    struct Case {
        QString Typed;
        bool Ok;
    };
    // The accepted text has blanks at both ends and an accented letter, so trimming or a lossy
    // conversion would show. The second case types something and then cancels.
    for (const Case& C : {Case{QStringLiteral(" s\u00e9cret "), true}, Case{QStringLiteral("typed"), false}}) {
        QString Shown, Title, Echo;
        // The prompt runs its own event loop and does not return until it is closed. The timer is
        // therefore queued beforehand and fires inside that loop, where it can read the dialog and
        // press a button.
        QTimer::singleShot(0, Form, [&] {
            QWidget* Modal = QApplication::activeModalWidget();
            auto* Dialog = qobject_cast<TfrmInputDlg*>(Modal);
            if (!Dialog) {
                ADD_FAILURE() << "the prompt is not the reader's password dialog";
                // Close whatever other dialog came up, so that the blocked call returns and the
                // test fails instead of hanging.
                if (auto* Other = qobject_cast<QDialog*>(Modal))
                    Other->reject();
                return;
            }
            Shown = Dialog->lblInput->text();
            Title = Dialog->windowTitle();
            Echo = Dialog->edtInput->echoMode() == QLineEdit::Password ? QStringLiteral("hidden") : QString();
            Dialog->edtInput->insert(C.Typed);
            (C.Ok ? Dialog->btnOK : Dialog->btnCancel)->click();
        });
        QString Password = QStringLiteral("before");
        EXPECT_EQ(OwnPasswordDialog(Form, QStringLiteral("Caption"), QStringLiteral("Enter it"), Password), C.Ok);
        // A cancel must leave the caller's string as it was, hence the marker "before".
        EXPECT_EQ(Password, C.Ok ? C.Typed : QStringLiteral("before"));
        EXPECT_EQ(Shown, QStringLiteral("Enter it"));
        EXPECT_EQ(Title, QStringLiteral("Caption"));
        EXPECT_EQ(Echo, QStringLiteral("hidden"));
    }
}

TEST_F(ReaderFormTest, PasswordRequestsOfAnotherThreadAreAnsweredOnTheFormsThread)
{
    Answers = {QStringLiteral("secret")};
    QString Password;
    // Starts as true so that the false checked below can only come from an answered request.
    bool Cancel = true;
    std::thread Worker([&] { Form->RequestPassword(QStringLiteral("job.pdf"), Password, 1, Cancel, nullptr); });
    // The worker blocks until this thread answers, and this thread answers only while it processes
    // events. Joining straight away would leave each waiting for the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Prompts.size() == 1; }));
    // Join before reading Password and Cancel: the worker holds references to both, and the join
    // makes its writes visible here.
    Worker.join();
    EXPECT_FALSE(Cancel);
    EXPECT_EQ(Password, QStringLiteral("secret"));
}

TEST_F(ReaderFormTest, APasswordRequestNeverBlocksAStoppingThreadOrAClosingControl)
{
    // The worker is told to stop while the form has not got to its request.
    platform::Event Terminate(platform::EventReset::Manual);
    // Both values start as the opposite of the expected result, so the checks prove that a stopped
    // request sets Cancel and empties the password.
    QString Password = QStringLiteral("stale");
    bool Cancel = false;
    std::thread Stopping([&] { Form->RequestPassword(QStringLiteral("job.pdf"), Password, 1, Cancel, &Terminate); });
    // No events are processed meanwhile, so the form cannot answer first.
    while (Form->PendingPasswordCount() == 0)
        std::this_thread::yield();
    Terminate.Set();
    // No events run before this join, so the worker can get free only through the Terminate event.
    Stopping.join();
    EXPECT_TRUE(Cancel);
    EXPECT_TRUE(Password.isEmpty());
    // The stopped worker has withdrawn its request; left in the queue, it would lead the form to
    // prompt for a caller that is gone.
    EXPECT_EQ(Form->PendingPasswordCount(), 0u);
    QCoreApplication::processEvents(); // the form's late turn asks nobody
    EXPECT_TRUE(Prompts.empty());

    // The control closes while a worker waits for its answer.
    Cancel = false;
    // Without a stop event, only an answer or the closing of the control can release this worker.
    std::thread Waiting([&] { Form->RequestPassword(QStringLiteral("job.pdf"), Password, 2, Cancel, nullptr); });
    while (Form->PendingPasswordCount() == 0)
        std::this_thread::yield();
    // Closing has to cancel the waiting request, or the join below would never return. From here
    // on only locals and the fixture's records may be read.
    Control.Reset();
    Waiting.join();
    EXPECT_TRUE(Cancel);
    EXPECT_TRUE(Prompts.empty());
}

TEST_F(ReaderFormTest, ALinkGoesToItsPageOnlyInTheDocumentItOpened)
{
    kestrova::test::TempFolder Files;
    // Links are followed only to files that exist, so these two are really written. Their content
    // hardly matters, as the scripted documents stand in for the real ones.
    const std::filesystem::path Linked = Files.file("linked.pdf");
    const std::filesystem::path Broken = Files.file("linked.bad");
    std::ofstream(Linked) << "%PDF";
    std::ofstream(Broken) << "%PDF";
    ASSERT_EQ(Load("/docs/a.pdf"), S_OK);
    // The reference stays good because the tab of a.pdf is open for the whole test.
    TabDocument& First = *Form->GetCurrentDocument();

    Form->DocumentOpenLink(First, QString::fromStdString(Broken.string()), 7);
    EXPECT_EQ(Form->pagesMain->count(), 1);
    // The failed open makes a.pdf active again, so a jump applied to whatever is active would
    // wrongly take it to page 7.
    EXPECT_EQ(First.CurrentPage(), 1) << "the failed open leaves the other file where it was";

    Form->DocumentOpenLink(First, QString::fromStdString(Files.file("missing.pdf")), 7);
    // The two are a.pdf and linked.bad. A try at the missing file would have made it 3, even if it
    // failed.
    EXPECT_EQ(Form->DocumentCounter(), 2) << "a missing file is not opened";

    Form->DocumentOpenLink(First, QString::fromStdString(Linked.string()), 7);
    ASSERT_EQ(Form->pagesMain->count(), 2);
    EXPECT_EQ(Form->GetCurrentDocument()->FilePath().toStdString(), Linked.string());
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 7);
}

TEST_F(ReaderFormTest, TheFormStripAndTheLeftPanelFollowTheDocument)
{
    ASSERT_EQ(Load("/docs/form-thumbs.pdf"), S_OK);
    EXPECT_FALSE(Form->lblPleaseFillForm->isHidden());
    // The strip is 25 high while it shows the form notice and shrinks to 4 without it, as the
    // second document shows.
    EXPECT_EQ(Form->pnlMainTop->height(), 25);
    EXPECT_FALSE(Form->pnlLeftContainer->isHidden());
    EXPECT_TRUE(Form->btnLeftPages->isChecked());
    EXPECT_FALSE(Form->btnLeftBookmarks->isEnabled());
    EXPECT_EQ(Form->pagesLeft->currentWidget(), Form->tabPages);
    EXPECT_TRUE(Messages.empty());

    // The second document becomes active, so the strip and the left panel must drop the state that
    // the first one set.
    ASSERT_EQ(Load("/docs/form-nofill.pdf"), S_OK);
    EXPECT_EQ(Messages, std::vector<std::string>{"info: no form filling"});
    EXPECT_TRUE(Form->lblPleaseFillForm->isHidden());
    EXPECT_EQ(Form->pnlMainTop->height(), 4);
    EXPECT_TRUE(Form->pnlLeftContainer->isHidden());
}

TEST_F(ReaderFormTest, ARightToLeftLanguageMirrorsTheControlAndNotItsHost)
{
    Control.Reset();
    // The direction is read while a control is being made, so the fixture's control is replaced by
    // one made under the flag. The flag is global and is cleared at once, to keep it from later
    // tests; the new control keeps its direction.
    foundation::LanguageIsRightToLeft = true;
    Control = MakeComObject<KSTVReaderControl>();
    foundation::LanguageIsRightToLeft = false;
    EXPECT_EQ(Control->Form()->layoutDirection(), Qt::RightToLeft);
    // The control lives inside another program, so it may turn its own widgets but not the
    // application-wide direction.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    // Its parts follow the control's direction.
    EXPECT_EQ(Control->Form()->pagesMain->layoutDirection(), Qt::RightToLeft);
}

// Each command of the tool bar and the side bar: its icon alone, its text
// as its tip, or its text where no theme holds an icon; with the reader's
// icon theme set up, the freedesktop icons.
void ExpectIconsOrTexts(TKSTVReader& Form, bool Themed)
{
    for (QAction* Command : Form.toolbarMain->actions()) {
        auto* Button = qobject_cast<QToolButton*>(Form.toolbarMain->widgetForAction(Command));
        // Skips separators, commands shown by some other widget than a tool button, and commands
        // without a text to use as tip.
        if (Command->isSeparator() || !Button || Command->text().isEmpty())
            continue;
        SCOPED_TRACE(Command->objectName().toStdString());
        EXPECT_EQ(Command->toolTip(), TipOf(Command->text()));
        EXPECT_EQ(Button->toolButtonStyle(),
                  Command->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        // With a theme, a tool bar command may still lack an icon and then falls back to its text,
        // so only the unthemed case is strict here. The three side bar buttons are held to both.
        if (!Themed) {
            EXPECT_TRUE(Command->icon().isNull());
        }
    }
    for (QToolButton* Button : {Form.btnLeftPages, Form.btnLeftBookmarks, Form.btnLeftSearch}) {
        SCOPED_TRACE(Button->objectName().toStdString());
        EXPECT_EQ(Button->toolTip(), TipOf(Button->text()));
        EXPECT_FALSE(Button->text().isEmpty());
        EXPECT_EQ(Button->toolButtonStyle(), Button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        EXPECT_EQ(Button->icon().isNull(), !Themed);
    }
    if (!Themed)
        return;
    const std::pair<QAction*, const char*> Named[] = {
        {Form.toolbtnSaveAs, "document-save-as"}, {Form.toolbtnPrint, "document-print"},
        {Form.toolbtnEmail, "mail-send"},         {Form.toolbtnFind, "edit-find"},
        {Form.toolbtnMinus, "zoom-out"},          {Form.toolbtnPlus, "zoom-in"},
        {Form.toolbtnFitWidth, "zoom-fit-width"}, {Form.toolbtnRotate, "object-rotate-right"},
        {Form.toolbtnPagePrev, "go-previous"},    {Form.toolbtnPageNext, "go-next"},
        {Form.toolbtnHelp, "help-contents"},
    };
    // Compares the name the icon was looked up by, so the check does not depend on how the theme
    // draws it.
    for (const auto& [Command, Name] : Named)
        EXPECT_EQ(Command->icon().name(), QLatin1String(Name)) << Command->objectName().toStdString();
}

TEST_F(ReaderFormTest, TheToolBarAndSideBarShowThemeIconsWithTheirTextsAsTips)
{
    // Whether the theme is installed depends on the machine, so its absence skips the test and
    // does not fail it.
    if (!QIcon::hasThemeIcon(QStringLiteral("document-print")))
        GTEST_SKIP() << "the reader's icon theme (" << ReaderIconTheme << ") is not installed";
    ExpectIconsOrTexts(*Form, true);
    // The translated texts are the tips.
    EXPECT_EQ(Form->toolbtnPrint->toolTip(), Form->toolbtnPrint->text());
}

TEST_F(ReaderFormTest, WithoutAnIconThemeEachCommandShowsItsText)
{
    Control.Reset();
    // The search paths belong to the whole process and are put back below, or later tests would
    // find no icons.
    const QStringList Paths = QIcon::themeSearchPaths();
    {
        // No data folder holds an icon theme.
        kestrova::test::TempFolder Empty;
        kestrova::test::ScopedEnvironment Environment;
        Environment.Set("XDG_DATA_DIRS", Empty.path());
        QIcon::setThemeSearchPaths({});
        // Made inside the block because the commands get their icons while the form starts up.
        // They stay without icons after the paths are restored, so the check can wait until then.
        Control = MakeComObject<KSTVReaderControl>();
    }
    QIcon::setThemeSearchPaths(Paths);
    ExpectIconsOrTexts(*Control->Form(), false);
}

TEST(ReaderFormWithoutEngineTest, OpeningIsRefusedWhenTheEngineIsNotBound)
{
    kestrova::test::UseControlMachine({});
    kestrova::test::ControlApplication();
    kestrova::test::TempFolder Empty;
    kestrova::test::UseControlMachine(Empty.path());
    // The form comes up even without an engine, so a host still gets a working object; it is the
    // opens that are refused.
    auto Control = MakeComObject<KSTVReaderControl>();
    EXPECT_TRUE(Control->Form()->Created());
    EXPECT_FALSE(Control->Form()->EngineLoaded());
    EXPECT_EQ(EngineLoadCount(), 0);
    std::vector<Variant> File = {Variant::Bstr(u"/docs/a.pdf")};
    // Unlike an open that fails on its document, which returns S_OK with a message, this one fails
    // the call itself, by method and by property alike. Reading Src still succeeds and gives an
    // empty text.
    EXPECT_EQ(InvokeByName(*Control, u"LoadFile", DISPATCH_METHOD, File, nullptr), E_UNEXPECTED);
    EXPECT_EQ(InvokeByName(*Control, u"Src", DISPATCH_PROPERTYPUT, File, nullptr), E_UNEXPECTED);
    Variant Result;
    EXPECT_EQ(InvokeByName(*Control, u"Src", DISPATCH_PROPERTYGET, {}, &Result), S_OK);
    EXPECT_EQ(Result.Text, u"");
    EXPECT_EQ(Control->Form()->pagesMain->count(), 0);
    // The controls stay as the form was made.
    EXPECT_TRUE(Control->Form()->toolbtnSaveAs->isEnabled());
    Control.Reset();
    // The choice of machine outlasts the test, so it is pointed back at the fake engine before the
    // empty folder goes out of scope.
    kestrova::test::UseControlMachine(FakeEngineFolder());
}

} // namespace
