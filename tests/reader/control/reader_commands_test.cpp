// The reader form's commands through its tool bar, menus, side bar and page
// box, with scripted documents in its tabs: zoom and fit items, mouse tools,
// pages, side panels, thumbnail sizes, the rotate and properties dialogs,
// saving a copy, e-mail through a stand-in mail program, help and the
// support page.
#include "control_fixture.h"
#include "fake_engine_folder.h"

#include "reader/control/reader_control.h"
#include "reader/ui/link_actions.h"
#include "reader/ui/small_dialogs.h"

#include "foundation/product_settings.h"
#include "foundation/ui/file_dialog.h"
#include "platform/registry.h"

#include "support/environment.h"
#include "support/temp_folder.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using namespace platform::com;
using kestrova::test::FakeEngineFolder;
using namespace kstv;
using kestrova::test::ScriptedDocuments;

// Runs the form's commands on scripted documents, which write the calls they receive as text lines
// into a shared log, so a test can compare what a command asked of its document. The fixture
// creates the control, takes its form and replaces everything that would leave the process or wait
// for a user: message boxes, dialogs and the opening of addresses. A test opens a document, which
// also empties the log, triggers actions by their object names, then checks the log, the recorded
// messages and the state of the buttons. Tables hold the cases for zoom items, mouse tools and
// typed pages; saving has a derived fixture.
class ReaderCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kestrova::test::UseControlMachine(FakeEngineFolder());
        kestrova::test::ControlApplication();
        Control = MakeComObject<KSTVReaderControl>();
        Form = Control->Form();
        ASSERT_NE(Form, nullptr);
        // Must be in place before the first document is opened, or the form would make a document
        // of its usual kind that writes no log.
        Form->DocumentFactory = ScriptedDocuments(Log);
        Form->MessageBox = [this](const QString& Text, bool Error) {
            // The prefix keeps the kind of box in the recorded text, so one comparison covers both
            // the wording and whether it was an error.
            Messages.push_back((Error ? "error: " : "info: ") + Text.toStdString());
        };
        // A dialog for which the test has set no answer is counted and rejected, so no test hangs
        // in a modal loop.
        Form->ExecDialog = [this](QDialog& Dialog) {
            ++DialogsShown;
            return Dialog_ ? Dialog_(Dialog) : int(QDialog::Rejected);
        };
        Form->resize(1000, 700);
        SetAddressOpener([this](const QUrl& Address) {
            Opened.push_back(Address.toString().toStdString());
            return true;
        });
    }
    void TearDown() override
    {
        // The opener is set for the whole process and captures this fixture, so it may not outlive
        // it.
        SetAddressOpener(nullptr);
        // Control is the first of the members below and would be destroyed last, after the lists
        // that its form's callbacks write to. Releasing it here keeps them alive until the form is
        // done.
        Control.Reset();
    }

    void Open(const QString& File)
    {
        Form->OpenDocument(File);
        // Opening a document makes calls of its own; with the log emptied, a test sees only what
        // its commands caused.
        Log->clear();
    }
    // A missing item fails the test but leaves only this helper, so the test's later checks still
    // run.
    void Trigger(const char* Name)
    {
        QAction* Item = Form->findChild<QAction*>(QString::fromLatin1(Name));
        ASSERT_NE(Item, nullptr) << Name;
        Item->trigger();
    }
    // Needs the name of an existing action: the result of the search is used without a check.
    bool Checked(const char* Name) const { return Form->findChild<QAction*>(QString::fromLatin1(Name))->isChecked(); }
    // Compares whole lines, so "panel 1" does not match "panel -1", and finds a line anywhere in
    // the log. Tests that care about order or about extra calls compare the whole log instead.
    bool Logged(const std::string& Line) const { return std::find(Log->begin(), Log->end(), Line) != Log->end(); }
    std::string Logs() const
    {
        std::string All;
        for (const std::string& Line : *Log)
            All += Line + "; ";
        return All;
    }

    ComPtr<KSTVReaderControl> Control;
    TKSTVReader* Form = nullptr;
    // Handed to the document factory in SetUp. Tests empty this list in place and never put
    // another in its stead, as the documents would go on writing to the old one.
    std::shared_ptr<std::vector<std::string>> Log = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> Messages;
    std::vector<std::string> Opened;
    int DialogsShown = 0;
    // Acts as the user in the next dialog and returns its result; empty means cancelled.
    std::function<int(QDialog&)> Dialog_;
};

namespace {

struct ZoomItem {
    const char* Item;
    const char* Logged; // nullptr: nothing beyond the zoom change
    const char* Caption;
    // These must be checked afterwards. The test also uses the list the other way round for the
    // page menu's three zoom items: one that is not named here must be unchecked.
    std::vector<const char*> CheckedItems;
    const char* PressedFit; // nullptr: both fit buttons released
};

// The same fit is reached from the zoom menu, the page menu and the tool bar, and its three rows
// expect the same outcome. So a command wired to only some of its places shows up as a single
// failing row.
const ZoomItem kZoomItems[] = {
    {"mnuZoom25", nullptr, "25%", {"mnuZoom25"}, nullptr},
    {"mnuZoom50", nullptr, "50%", {"mnuZoom50"}, nullptr},
    {"mnuZoom100", nullptr, "100%", {"mnuZoom100"}, nullptr},
    {"mnuZoom150", nullptr, "150%", {"mnuZoom150"}, nullptr},
    {"mnuZoom200", nullptr, "200%", {"mnuZoom200"}, nullptr},
    {"mnuZoom300", nullptr, "300%", {"mnuZoom300"}, nullptr},
    {"mnuZoom600", nullptr, "600%", {"mnuZoom600"}, nullptr}, // hidden, acts all the same
    {"mnuZoomActualSize", nullptr, "100%", {"mnuZoomActualSize", "mnuPageActualSize"}, nullptr},
    {"mnuPageActualSize", nullptr, "100%", {"mnuZoomActualSize", "mnuPageActualSize"}, nullptr},
    {"mnuZoomFitPage", "fit 3", "64%", {"mnuZoomFitPage", "mnuPageFitPage"}, "toolbtnFitPage"},
    {"mnuPageFitPage", "fit 3", "64%", {"mnuZoomFitPage", "mnuPageFitPage"}, "toolbtnFitPage"},
    {"toolbtnFitPage", "fit 3", "64%", {"mnuZoomFitPage", "mnuPageFitPage"}, "toolbtnFitPage"},
    {"mnuZoomFitWidth", "fit 1", "118%", {"mnuZoomFitWidth", "mnuPageFitWidth"}, "toolbtnFitWidth"},
    {"mnuPageFitWidth", "fit 1", "118%", {"mnuZoomFitWidth", "mnuPageFitWidth"}, "toolbtnFitWidth"},
    {"toolbtnFitWidth", "fit 1", "118%", {"mnuZoomFitWidth", "mnuPageFitWidth"}, "toolbtnFitWidth"},
    // One step from 100 %: in to 125, out to 75, neither an item of the menu.
    {"toolbtnPlus", "zoom step -1", "125%", {"mnuZoomCustom"}, nullptr},
    {"toolbtnMinus", "zoom step -2", "75%", {"mnuZoomCustom"}, nullptr},
};

class ReaderCommandsZoomItem : public ReaderCommandsTest, public ::testing::WithParamInterface<ZoomItem> {};

} // namespace

// Each row starts from the same state, which makes both the setting and the releasing of items
// visible. A row that expects a log line is content with finding it among others.
TEST_P(ReaderCommandsZoomItem, SetsTheZoomTheCaptionAndTheCheckedItems)
{
    Open(QStringLiteral("/docs/a.pdf"));
    const ZoomItem& Case = GetParam();
    SCOPED_TRACE(Case.Item);
    // From 100 % with a fit button pressed, so that releasing shows.
    Trigger("mnuZoom100");
    // setChecked changes the button without triggering its action, so the zoom stays at 100 %
    // while the button looks pressed. In the row for toolbtnFitWidth the button thus starts
    // pressed and must still be pressed after the trigger.
    Form->toolbtnFitWidth->setChecked(true);
    Log->clear();
    Trigger(Case.Item);
    if (Case.Logged) {
        EXPECT_TRUE(Logged(Case.Logged)) << Logs();
    }
    EXPECT_EQ(Form->toolbtnZoomSelect->text().toStdString(), Case.Caption);
    for (const char* Item : Case.CheckedItems)
        EXPECT_TRUE(Checked(Item)) << Item;
    // The page menu's zoom items follow: one of them at most, the one
    // that was chosen.
    for (const char* Item : {"mnuPageActualSize", "mnuPageFitPage", "mnuPageFitWidth"})
        EXPECT_EQ(Checked(Item),
                  std::find_if(Case.CheckedItems.begin(), Case.CheckedItems.end(),
                               [Item](const char* C) { return std::string(C) == Item; }) != Case.CheckedItems.end())
            << Item;
    // With PressedFit null the right side is false for both buttons, so both must be released.
    // With "toolbtnFitPage" the first must be pressed and the second released, which also shows
    // that the two exclude each other.
    EXPECT_EQ(Form->toolbtnFitPage->isChecked(), Case.PressedFit && std::string(Case.PressedFit) == "toolbtnFitPage");
    EXPECT_EQ(Form->toolbtnFitWidth->isChecked(), Case.PressedFit && std::string(Case.PressedFit) == "toolbtnFitWidth");
}

// The rows have no name field, so the item names the test. The names must differ within the suite,
// which allows one row for each item.
INSTANTIATE_TEST_SUITE_P(Items, ReaderCommandsZoomItem, ::testing::ValuesIn(kZoomItems),
                         kestrova::test::RowNameBy(&ZoomItem::Item));

TEST_F(ReaderCommandsTest, TheCustomZoomItemHasNoAction)
{
    Open(QStringLiteral("/docs/a.pdf"));
    // "Custom" has no action.
    Trigger("mnuZoom200");
    // Emptied after the zoom to 200 %, so that any line found below comes from the custom item.
    // The unchanged 200 shows that the item did not fall back to some other zoom.
    Log->clear();
    Trigger("mnuZoomCustom");
    EXPECT_TRUE(Log->empty()) << Logs();
    EXPECT_EQ(Form->GetCurrentDocument()->ZoomPercent(), 200);
}

namespace {

// Item is what gets triggered; Tool, Button and MenuItem describe the outcome and may belong to
// another tool. For the document without the right to extract text, Item is toolbtnSelect, yet
// tool 2 and the two hand items are expected.
struct MouseToolItem {
    const char* Name;
    const char* Document;
    const char* Item;
    int Tool;
    const char* Button;
    const char* MenuItem;
};

const MouseToolItem kMouseToolItems[] = {
    {"SelectButton", "/docs/a.pdf", "toolbtnSelect", 1, "toolbtnSelect", "mnuPageSelect"},
    {"HandButton", "/docs/a.pdf", "toolbtnHand", 2, "toolbtnHand", "mnuPageHand"},
    {"ZoomGlassButton", "/docs/a.pdf", "toolbtnZoomGlass", 3, "toolbtnZoomGlass", "mnuPageZoom"},
    {"SelectMenuItem", "/docs/a.pdf", "mnuPageSelect", 1, "toolbtnSelect", "mnuPageSelect"},
    {"HandMenuItem", "/docs/a.pdf", "mnuPageHand", 2, "toolbtnHand", "mnuPageHand"},
    {"ZoomMenuItem", "/docs/a.pdf", "mnuPageZoom", 3, "toolbtnZoomGlass", "mnuPageZoom"},
    // Without the right to extract text the hand stays.
    {"SelectButtonWithoutTheRightToExtract", "/docs/noselect.pdf", "toolbtnSelect", 2, "toolbtnHand", "mnuPageHand"},
    {"SelectMenuItemWithoutTheRightToExtract", "/docs/noselect.pdf", "mnuPageSelect", 2, "toolbtnHand", "mnuPageHand"},
};

class ReaderCommandsMouseTool : public ReaderCommandsTest, public ::testing::WithParamInterface<MouseToolItem> {};

} // namespace

TEST_P(ReaderCommandsMouseTool, ChosenByToolButtonOrPageMenu)
{
    const MouseToolItem& Case = GetParam();
    SCOPED_TRACE(std::string(Case.Document) + " " + Case.Item);
    Open(QString::fromLatin1(Case.Document));
    // Pressed by hand, so that the last check can tell a released button from one that was never
    // pressed.
    Form->toolbtnFitPage->setChecked(true);
    Trigger(Case.Item);
    EXPECT_EQ(Form->GetCurrentDocument()->MouseTool(), Case.Tool);
    // Both places must show the tool, whichever of them was used to choose it.
    EXPECT_TRUE(Checked(Case.Button));
    EXPECT_TRUE(Checked(Case.MenuItem));
    // The zoom tool releases the fit buttons; the others leave them.
    EXPECT_EQ(Form->toolbtnFitPage->isChecked(), Case.Tool != 3);
}

INSTANTIATE_TEST_SUITE_P(Items, ReaderCommandsMouseTool, ::testing::ValuesIn(kMouseToolItems),
                         kestrova::test::RowName());

namespace {

struct TypedPage {
    const char* Name;
    const char* Typed;
    int StartPage;
    int Page;          // the page afterwards
    const char* Shown; // the box afterwards
    bool Goes;         // GotoPage was called
};

// Numbers outside the document are clamped: 0 and -5 lead to page 1, 99 to page 12. The text "-1"
// is an exception and is handled like letters: the page stays at 5 and the box shows 5 again. A
// number followed by a letter is refused as a whole and not read as 4. Typing the page already
// shown makes no call to the document.
const TypedPage kTypedPages[] = {
    {"APage", "5", 1, 5, "5", true},
    {"BlanksAround", " 7 ", 1, 7, "7", true},
    {"Zero", "0", 5, 1, "1", true},
    {"Negative", "-5", 5, 1, "1", true},
    {"BeyondTheEnd", "99", 5, 12, "12", true},
    {"TheCurrentPage", "12", 12, 12, "12", false},
    {"Letters", "abc", 5, 5, "5", false},
    {"MinusOne", "-1", 5, 5, "5", false},
    {"Empty", "", 5, 5, "5", false},
    {"ATrailingLetter", "4x", 5, 5, "5", false},
};

class ReaderCommandsPageBox : public ReaderCommandsTest, public ::testing::WithParamInterface<TypedPage> {};

} // namespace

TEST_P(ReaderCommandsPageBox, GoesToTheTypedPageClampedToTheDocument)
{
    Open(QStringLiteral("/docs/a.pdf")); // 12 pages
    const TypedPage& Case = GetParam();
    SCOPED_TRACE(std::string("\"") + Case.Typed + "\"");
    // The start page writes a "page" line of its own, so the log is emptied after it. Otherwise
    // the row that types 12 on page 12 would find that line and seem to have made a call.
    Form->GetCurrentDocument()->GotoPage(Case.StartPage);
    Log->clear();
    Form->tooledtPageNum->setText(QString::fromLatin1(Case.Typed));
    // The text is committed by the Return key, as a user does it.
    QTest::keyClick(Form->tooledtPageNum, Qt::Key_Return);
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), Case.Page);
    EXPECT_EQ(Form->tooledtPageNum->text().toStdString(), Case.Shown);
    // Checked in both directions: the line must be there when Goes is true and absent when it is
    // false, even if the page number came out right.
    EXPECT_EQ(Logged("page " + std::to_string(Case.Page)), Case.Goes) << Logs();
}

INSTANTIATE_TEST_SUITE_P(Texts, ReaderCommandsPageBox, ::testing::ValuesIn(kTypedPages), kestrova::test::RowName());

TEST_F(ReaderCommandsTest, NextAndPreviousButtonsStepThePages)
{
    Open(QStringLiteral("/docs/a.pdf"));
    Form->GetCurrentDocument()->GotoPage(5);
    Trigger("toolbtnPageNext");
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 6);
    Trigger("toolbtnPagePrev");
    // The pages run 5, 6, 5, 4. Ending below the start shows that the second button does more than
    // undo the first.
    Trigger("toolbtnPagePrev");
    EXPECT_EQ(Form->GetCurrentDocument()->CurrentPage(), 4);
}

TEST_F(ReaderCommandsTest, SideBarSwitchesAndSearchShowOnePanelAtATime)
{
    Open(QStringLiteral("/docs/a.pdf"));
    ASSERT_TRUE(Form->btnLeftPages->isEnabled());
    // isVisibleTo asks whether the container would show if the form did, so the result does not
    // depend on the form being on the screen.
    EXPECT_FALSE(Form->pnlLeftContainer->isVisibleTo(Form));

    Form->btnLeftPages->click();
    // The document is told of each change of panel: 1 for the pages, 2 for the search and -1 for
    // none.
    EXPECT_TRUE(Logged("panel 1")) << Logs();
    EXPECT_EQ(Form->pagesLeft->currentWidget(), Form->tabPages);
    EXPECT_TRUE(Form->pnlLeftContainer->isVisibleTo(Form));
    EXPECT_EQ(Form->pnlLeftContainerTop->text(), QStringLiteral("Pages"));
    EXPECT_TRUE(Form->btnLeftPages->isChecked());

    Log->clear();
    Form->btnLeftSearch->click();
    EXPECT_TRUE(Logged("panel 2")) << Logs();
    EXPECT_EQ(Form->pagesLeft->currentWidget(), Form->tabSearch);
    EXPECT_EQ(Form->pnlLeftContainerTop->text(), QStringLiteral("Search"));
    EXPECT_FALSE(Form->btnLeftPages->isChecked());

    // Released: no panel, the container hidden.
    Log->clear();
    // A second click on the pressed button releases it, which closes the side bar instead of
    // switching to another panel.
    Form->btnLeftSearch->click();
    EXPECT_TRUE(Logged("panel -1")) << Logs();
    EXPECT_FALSE(Form->pnlLeftContainer->isVisibleTo(Form));

    // Search from the tool bar and the page menu opens the search panel once.
    for (const char* Item : {"toolbtnFind", "mnuPageSearch"}) {
        SCOPED_TRACE(Item);
        // Each round starts with the pages panel open, so the search has to replace a panel and
        // not merely open one.
        Form->btnLeftPages->click();
        Log->clear();
        Trigger(Item);
        EXPECT_TRUE(Logged("panel 2")) << Logs();
        EXPECT_TRUE(Form->btnLeftSearch->isChecked());
        EXPECT_FALSE(Form->btnLeftPages->isChecked());
        EXPECT_TRUE(Form->pnlLeftContainer->isVisibleTo(Form));
        Log->clear();
        // Unlike the side bar's button, these items do not toggle: with the search open already,
        // nothing reaches the document and the panel stays.
        Trigger(Item);
        EXPECT_TRUE(Log->empty()) << Logs();
        // Releases the search button again, so that the next item starts from a closed side bar.
        Form->btnLeftSearch->click();
    }

    // The document that shows its thumbnails already is not asked again.
    Open(QStringLiteral("/docs/thumbs.pdf"));
    // The search goes first, so that the click on the pages is a real change. The lines are
    // counted because Logged would not notice a second request.
    Form->btnLeftSearch->click();
    Form->btnLeftPages->click();
    EXPECT_EQ(std::count(Log->begin(), Log->end(), std::string("panel 1")), 1) << Logs();
}

TEST_F(ReaderCommandsTest, ThumbnailMenuGrowsAndShrinksTheThumbnails)
{
    Open(QStringLiteral("/docs/a.pdf"));
    Trigger("mnuThumbEnlarge");
    Trigger("mnuThumbReduce");
    // The two directions are passed as -1 for larger and -2 for smaller, the same values as for
    // the zoom step. Comparing the whole log also rules out further calls.
    EXPECT_EQ(*Log, (std::vector<std::string>{"thumbs -1", "thumbs -2"}));
}

// No document is opened here, so each command meets a form without a current one. Trigger also
// fails on a name that does not exist, so a renamed item cannot pass by doing nothing.
TEST_F(ReaderCommandsTest, CommandsWithoutADocumentDoNothing)
{
    for (const char* Item :
         {"toolbtnSaveAs",    "toolbtnEmail",    "toolbtnFind",          "toolbtnSelect", "toolbtnHand",
          "toolbtnZoomGlass", "toolbtnFitPage",  "toolbtnFitWidth",      "toolbtnMinus",  "toolbtnPlus",
          "toolbtnPagePrev",  "toolbtnPageNext", "toolbtnRotate",        "mnuZoom25",     "mnuZoomActualSize",
          "mnuZoomFitPage",   "mnuPageFitWidth", "mnuPageRotate",        "mnuPageSearch", "mnuPageDocProperties",
          "mnuThumbEnlarge",  "mnuThumbRotate",  "mnuThumbDocProperties"})
        Trigger(Item);
    Form->tooledtPageNum->setText(QStringLiteral("3"));
    QTest::keyClick(Form->tooledtPageNum, Qt::Key_Return);
    EXPECT_TRUE(Log->empty()) << Logs();
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(DialogsShown, 0);
}

TEST_F(ReaderCommandsTest, RotateDialogHandsTheChosenRequestToTheDocument)
{
    for (const char* Item : {"mnuPageRotate", "mnuThumbRotate"}) {
        SCOPED_TRACE(Item);
        Open(QStringLiteral("/docs/a.pdf"));
        Dialog_ = [&](QDialog& Dialog) {
            auto* Rotate = qobject_cast<TfrmRotate*>(&Dialog);
            EXPECT_NE(Rotate, nullptr);
            // The lambda returns an int, and ASSERT works only in functions that return nothing.
            // The null case is therefore handled by hand after the failed EXPECT.
            if (!Rotate)
                return int(QDialog::Rejected);
            EXPECT_EQ(Rotate->windowTitle(), QStringLiteral("Rotate Pages"));
            // Counterclockwise, pages 3 to 9.
            Rotate->cboxDirection->setCurrentIndex(1);
            Rotate->RangeButtons[1]->click();
            Rotate->edtRangeFrom->setText(QStringLiteral("3"));
            Rotate->edtRangeTo->setText(QStringLiteral("9"));
            // The fields are filled before OK is clicked. The result is read from the dialog, so a
            // range that the dialog refuses would not count as accepted.
            Rotate->btnOk->click();
            return Rotate->result();
        };
        Trigger(Item);
        // The line carries the direction, the kind of range and the pages, so a value lost between
        // the dialog and the document would change it.
        EXPECT_EQ(*Log, std::vector<std::string>{"rotate 1 kind 1 pages 3..9"});
    }

    // Cancelled: nothing rotates.
    Log->clear();
    Dialog_ = [](QDialog&) { return int(QDialog::Rejected); };
    Trigger("mnuPageRotate");
    EXPECT_TRUE(Log->empty()) << Logs();

    // A document that may not be assembled says so before any dialog.
    Open(QStringLiteral("/docs/noassemble.pdf"));
    // The counter runs through the whole test and stands at 3 here, two accepted dialogs and one
    // cancelled, so only the difference matters.
    const int Before = DialogsShown;
    Trigger("mnuPageRotate");
    EXPECT_EQ(DialogsShown, Before);
    EXPECT_TRUE(Log->empty()) << Logs();
    EXPECT_EQ(Messages, std::vector<std::string>{"info: no assembly"});
}

TEST_F(ReaderCommandsTest, DocumentPropertiesShowTheDocumentsRecordFromBothMenus)
{
    for (const char* Item : {"mnuPageDocProperties", "mnuThumbDocProperties"}) {
        SCOPED_TRACE(Item);
        Open(QStringLiteral("/docs/report.pdf"));
        // The cast holds because the fixture's factory makes the documents. The record is filled
        // before the trigger, since the dialog shows what it finds when it opens.
        auto* Document = static_cast<kestrova::test::ScriptedDocument*>(Form->GetCurrentDocument());
        Document->Properties.FileName = u"report.pdf";
        Document->Properties.PageCount = 12;
        // Declared inside the loop: both start empty for the second menu, so text left from the
        // first cannot let it pass.
        QString File, Pages;
        Dialog_ = [&](QDialog& Dialog) {
            auto* Properties = qobject_cast<TfrmDocProp*>(&Dialog);
            EXPECT_NE(Properties, nullptr);
            if (Properties) {
                File = Properties->RowText(QStringLiteral("lblFile"));
                Pages = Properties->RowText(QStringLiteral("lblPages"));
            }
            return int(QDialog::Accepted);
        };
        Trigger(Item);
        EXPECT_EQ(File, QStringLiteral("report.pdf"));
        EXPECT_EQ(Pages, QStringLiteral("12"));
    }
}

// Adds the two questions of saving, the file dialog and the one about overwriting. The file
// dialog's title, suggested name and folder are recorded before the answer is given, so a
// cancelled dialog can be checked too. An empty Chosen cancels; otherwise its path is entered as
// the file name.
class SaveCopyTest : public ReaderCommandsTest {
protected:
    void SetUp() override
    {
        // Goes first, because the form whose callbacks are set below is obtained there.
        ReaderCommandsTest::SetUp();
        Form->ExecSaveDialog = [this](foundation::TTntSaveDialogEx& Dialog) {
            Titles.push_back(Dialog.Title().toStdString());
            Suggested.push_back(Dialog.FileName().toStdString());
            Folders.push_back(Dialog.InitialDir().toStdString());
            if (Chosen.empty())
                return false;
            Dialog.SetFileName(QString::fromStdString(Chosen));
            return true;
        };
        Form->Question = [this](const QString& Text) {
            Questions.push_back(Text.toStdString());
            return Answer;
        };
        // The last folder is kept in the user's settings and would carry over from one test to the
        // next. Deleting it makes each test start with none.
        platform::RegKey Key;
        if (Key.Open(platform::RegRoot::CurrentUser, foundation::ProductKey, platform::RegAccess::AllAccess) ==
            platform::ERROR_SUCCESS)
            Key.DeleteValue("LastSaveAsPath");
    }
    std::string LastFolder() const { return QString::fromStdU16String(foundation::GetLastSaveAsPath()).toStdString(); }
    std::string Caption() const { return Form->pagesMain->tabText(Form->pagesMain->currentIndex()).toStdString(); }

    kestrova::test::TempFolder Folder;
    std::string Chosen;
    bool Answer = true;
    std::vector<std::string> Titles, Suggested, Folders, Questions;
};

TEST_F(SaveCopyTest, ACopyIsSavedAndWaitedForAndTheTabTakesItsName)
{
    const std::string Own = Folder.file("report.pdf");
    kestrova::test::writeFile(Own, "%PDF-1.4\n");
    Open(QString::fromStdString(Own));

    // Cancelled: nothing saved.
    EXPECT_FALSE(Form->SaveCopyAs(Form->GetCurrentDocument()));
    EXPECT_TRUE(Log->empty()) << Logs();
    EXPECT_EQ(Titles, std::vector<std::string>{"Save PDF document as..."});
    EXPECT_EQ(Suggested, std::vector<std::string>{"report.pdf"});

    // A new file through the tool bar.
    std::filesystem::create_directories(Folder.file("copies"));
    Chosen = Folder.file("copies/copy.pdf");
    Form->toolbtnSaveAs->trigger();
    // Exactly one save, and one that was waited for. The cancelled attempt before it left no line.
    EXPECT_EQ(*Log, std::vector<std::string>{"save " + Chosen + " waited"});
    EXPECT_TRUE(Questions.empty());
    EXPECT_EQ(Caption(), "copy.pdf");
    // The folder is stored with a slash at its end but handed to the next dialog without one, as
    // the check of Folders below shows.
    EXPECT_EQ(LastFolder(), Folder.file("copies") + "/");

    // The next dialog starts in that folder.
    Chosen.clear();
    Form->toolbtnSaveAs->trigger();
    EXPECT_EQ(Folders.back(), Folder.file("copies"));
    // The suggestion follows the tab's new caption and no longer the name the document was opened
    // with.
    EXPECT_EQ(Suggested.back(), "copy.pdf");
}

TEST_F(SaveCopyTest, AnExistingFileIsReplacedOnlyAfterYes)
{
    const std::string Own = Folder.file("report.pdf");
    const std::string Other = Folder.file("other.pdf");
    kestrova::test::writeFile(Own, "%PDF-1.4\n");
    // The target has to exist on disk, as only then is the question asked.
    kestrova::test::writeFile(Other, "%PDF-1.4\n");
    struct ReplaceCase {
        std::string Target;
        bool Answer;
        bool Saved;
        std::string CaptionAfter;
    };
    // The first two rows differ only in the answer, so it alone decides whether other.pdf is
    // written. The third shows that the document's own file is asked about as well.
    const ReplaceCase Cases[] = {
        {Other, false, false, "report.pdf"},
        {Other, true, true, "other.pdf"},
        // Onto its own file: the tab keeps its caption.
        {Own, true, true, "report.pdf"},
    };
    for (const ReplaceCase& Case : Cases) {
        SCOPED_TRACE(Case.Target + (Case.Answer ? " yes" : " no"));
        // A successful save renames the tab, so the second row leaves it as other.pdf. Opening the
        // file again brings the caption back to report.pdf for the next row.
        Open(QString::fromStdString(Own));
        Questions.clear();
        Chosen = Case.Target;
        Answer = Case.Answer;
        EXPECT_EQ(Form->SaveCopyAs(Form->GetCurrentDocument()), Case.Saved);
        EXPECT_EQ(Questions, std::vector<std::string>{Case.Target + " already exists.  Overwrite this file?"});
        // With the answer no, the document must not even be asked to save; the returned false
        // alone would not show that.
        EXPECT_EQ(Logged("save " + Case.Target + " waited"), Case.Saved) << Logs();
        EXPECT_EQ(Caption(), Case.CaptionAfter);
    }
}

TEST_F(SaveCopyTest, AFailedSaveSaysSoAndChangesNothing)
{
    const std::string Own = Folder.file("report.pdf");
    kestrova::test::writeFile(Own, "%PDF-1.4\n");
    Open(QString::fromStdString(Own));
    Chosen = Folder.file("unwritable.pdf");
    EXPECT_FALSE(Form->SaveCopyAs(Form->GetCurrentDocument()));
    // The save was really attempted, so the error comes from the document's answer and not from a
    // check made before it.
    EXPECT_TRUE(Logged("save " + Chosen + " waited")) << Logs();
    EXPECT_EQ(Messages, std::vector<std::string>{"error: The document could not be saved."});
    EXPECT_EQ(Caption(), "report.pdf");
    // Empty because SetUp deleted the value: a folder is remembered only after a save that
    // succeeded.
    EXPECT_EQ(LastFolder(), "");
}

TEST_F(ReaderCommandsTest, EmailHandsTheFileToTheMailProgramAndReportsOnlyAFailedStart)
{
    kestrova::test::TempFolder Folder;
    // A name a shell would act on: it must arrive as it is.
    const std::string File = Folder.file("a $(touch pwned) b.pdf");
    kestrova::test::writeFile(File, "%PDF-1.4\n");
    const std::string Failure =
        "info: Kestrova is unable to log in to your email application.  Please check your account settings and try "
        "again.";
    struct MailCase {
        int Status; // -1: no mail program at all
        bool Reported;
    };
    for (const MailCase& Case : {MailCase{0, false}, MailCase{3, true}, MailCase{4, true}, MailCase{-1, true}}) {
        SCOPED_TRACE(Case.Status);
        Open(QString::fromStdString(File));
        Messages.clear();
        // Program and NoProgram live for one round only, so each status starts without the mail
        // program or the changed path of the round before.
        std::optional<kestrova::test::MailProgram> Program;
        kestrova::test::ScopedEnvironment NoProgram;
        if (Case.Status >= 0)
            Program.emplace(Case.Status);
        else
            NoProgram.Set("PATH", Folder.file("nothing-here"));
        // Created before the trigger, since a spy sees only the signals sent after it was made.
        QSignalSpy Finished(Form, &TKSTVReader::EmailFinished);
        Trigger("toolbtnEmail");
        ASSERT_TRUE(Finished.wait(30000));
        // The first argument of the first signal is zero for success. Only zero or not is
        // compared, so statuses 3, 4 and a missing program all count as failures.
        EXPECT_EQ(Finished.front().front().toInt() != 0, Case.Reported);
        EXPECT_EQ(Messages, Case.Reported ? std::vector<std::string>{Failure} : std::vector<std::string>{});
        if (Program) {
            // Compared argument by argument: the name with its blanks and brackets must arrive as
            // one piece. The subject has the bare file name, the attachment the full path.
            EXPECT_EQ(Program->Arguments(),
                      (std::vector<std::string>{"--utf8", "--subject", "PDF Document a $(touch pwned) b.pdf",
                                                "--attach", File}));
        }
    }
    // A shell would have run the touch in the process's working directory, so that place is
    // searched as well as the document's folder.
    EXPECT_FALSE(std::filesystem::exists(Folder.file("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(ReaderCommandsTest, TheFormGoesOnWhileTheMailProgramIsOpen)
{
    Open(QStringLiteral("/docs/a.pdf"));
    kestrova::test::MailProgram Program(0, true);
    QSignalSpy Finished(Form, &TKSTVReader::EmailFinished);
    Trigger("toolbtnEmail");
    // The trigger returns while the mail program is still open, so the form does not wait for it.
    EXPECT_EQ(Finished.count(), 0);
    Trigger("mnuZoom200");
    EXPECT_EQ(Form->GetCurrentDocument()->ZoomPercent(), 200);
    // Lets the program end. Without this the wait below would run out its 30 seconds.
    Program.Release();
    ASSERT_TRUE(Finished.wait(30000));
    EXPECT_EQ(Finished.front().front().toInt(), 0);
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ReaderCommandsTest, HelpOpensTheHelpFileAndSaysSoWhenThereIsNone)
{
    const std::string Expected = Form->EngineFolder().toStdString() + "help/kstv40EN.chm";
    // Guards the first half: a help file already in the folder would be opened, and there would be
    // no message to check.
    ASSERT_FALSE(std::filesystem::exists(Expected));
    Trigger("toolbtnHelp");
    EXPECT_EQ(Messages, std::vector<std::string>{"info: The help file " + Expected + " could not be found."});
    EXPECT_TRUE(Opened.empty());

    // With the file in place, the desktop opens it.
    Messages.clear();
    std::filesystem::create_directories(std::filesystem::path(Expected).parent_path());
    kestrova::test::writeFile(Expected, "help");
    Trigger("toolbtnHelp");
    // The folder belongs to the engine that other tests load too, so it is removed at once, before
    // the checks. A file left behind would break the guard above in the next run.
    std::filesystem::remove_all(std::filesystem::path(Expected).parent_path());
    EXPECT_TRUE(Messages.empty());
    // The expected text is built through QUrl, so characters of the path that an address must
    // escape are escaped alike on both sides.
    EXPECT_EQ(Opened,
              std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(Expected)).toString().toStdString()});
}

// An address opens only with a web scheme and a host. Blanks around it are tolerated; a local
// path, a mail address, a script and a web address with an empty host are refused, and so is an
// empty or absent setting. Each refusal happens without the opener being called.
TEST_F(ReaderCommandsTest, SupportPageOpensOnlyAWebAddress)
{
    struct AddressCase {
        const char* Setting; // nullptr: no value
        bool Opens;
    };
    for (const AddressCase& Case :
         {AddressCase{"https://support.example.com/reader", true}, AddressCase{" http://example.com/help ", true},
          AddressCase{"file:///usr/bin/xterm", false}, AddressCase{"/usr/bin/xterm", false},
          AddressCase{"mailto:help@example.com", false}, AddressCase{"javascript:alert(1)", false},
          AddressCase{"http:///no-host", false}, AddressCase{"", false}, AddressCase{nullptr, false}}) {
        SCOPED_TRACE(Case.Setting ? Case.Setting : "(none)");
        // The value is changed while the form exists, so the command must read it at each click.
        // It also stays from one row to the next, which is why the row without a setting has to
        // delete it.
        platform::RegKey Key;
        Key.Create(platform::RegRoot::LocalMachine, "SOFTWARE\\Kestrova\\Kestrova", platform::RegAccess::AllAccess);
        if (Case.Setting)
            Key.SetString("SupportPage", Case.Setting);
        else
            Key.DeleteValue("SupportPage");
        Opened.clear();
        Trigger("toolbtnAssist");
        EXPECT_EQ(Opened.size(), Case.Opens ? 1u : 0u);
    }
}

} // namespace
