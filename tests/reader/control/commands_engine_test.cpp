// The reader form's commands on a generated document, with the engine
// library loaded from the install folder as the control loads it: zoom and
// the page box, rotating pages and saving a copy that carries the rotation,
// saves that cannot be written, the document properties, e-mail through a
// stand-in mail program and help without a help file.
#include "control_fixture.h"

#include "reader/ui/reader_form.h"
#include "reader/ui/small_dialogs.h"

#include "foundation/product_settings.h"
#include "foundation/ui/file_dialog.h"
#include "platform/registry.h"

#include "support/fixture_pdf.h"
#include "support/reader_form_on_engine.h"
#include "support/temp_folder.h"
#include "toolkit/document.h"
#include "toolkit/object.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace kstv;
namespace fs = std::filesystem;

// Opens a three-page sample in the form and replaces the form's callbacks for messages, dialogs
// and questions, so that no test waits for a user. A test sets Dialog_ and Chosen before it
// triggers a command, and afterwards reads Messages for what the user would have been told.
class CommandsOnEngineTest : public kestrova::test::ReaderFormOnEngine {
protected:
    CommandsOnEngineTest() : ReaderFormOnEngine(ENGINE_INSTALL_FOLDER) {}
    void SetUp() override
    {
        StartMachine();
        // Forgets the folder of an earlier save, because the tests below expect it to be empty
        // until a save succeeds.
        platform::RegKey Key;
        if (Key.Open(platform::RegRoot::CurrentUser, foundation::ProductKey, platform::RegAccess::AllAccess) ==
            platform::ERROR_SUCCESS)
            Key.DeleteValue("LastSaveAsPath");
        ShowForm();
        // A fatal failure inside ShowForm ends only that function, so SetUp has to stop by itself
        // before it touches Form.
        if (HasFatalFailure())
            return;
        Form->MessageBox = [this](const QString& Text, bool Error) {
            Messages.push_back((Error ? "error: " : "info: ") + Text.toStdString());
        };
        // Without a handler from the test, each dialog counts as cancelled.
        Form->ExecDialog = [this](QDialog& Dialog) { return Dialog_ ? Dialog_(Dialog) : int(QDialog::Rejected); };
        Form->ExecSaveDialog = [this](foundation::TTntSaveDialogEx& Dialog) {
            // An empty choice stands for a cancelled save dialog.
            if (Chosen.empty())
                return false;
            Dialog.SetFileName(QString::fromStdString(Chosen));
            return true;
        };
        Form->Question = [](const QString&) { return true; };

        Sample = Folder.file("sample.pdf");
        kestrova::test::writeFile(Sample, kestrova::test::numberedPagesPdf(3));
        Form->OpenDocument(QString::fromStdString(Sample));
        ASSERT_NE(Form->GetCurrentDocument(), nullptr);
        ASSERT_EQ(Form->GetCurrentDocument()->GetPageCount(), 3);
    }
    // Finds the action by its object name anywhere below the form, as a menu or tool button would
    // run it. A missing name fails the test, but the assertion leaves only this function, so the
    // test body goes on.
    void Trigger(const char* Name)
    {
        QAction* Item = Form->findChild<QAction*>(QString::fromLatin1(Name));
        ASSERT_NE(Item, nullptr) << Name;
        Item->trigger();
    }
    std::string Caption() const { return Form->pagesMain->tabText(Form->pagesMain->currentIndex()).toStdString(); }
    // The /Rotate of each page of a saved file.
    static std::vector<int> Rotations(const std::string& File)
    {
        // Opened afresh from disk with the toolkit and not through the form, so it shows what was
        // really written. Pages count from 1, and getInheritable also finds a rotation set on a
        // parent node of the page tree.
        const qv::toolkit::Document Saved = qv::toolkit::Document::openFile(File);
        std::vector<int> Result;
        for (int Page = 1; Page <= Saved.pageCount(); ++Page)
            Result.push_back(Saved.pageObject(Page).getInheritable("Rotate").asInt());
        return Result;
    }

    kestrova::test::TempFolder Folder;
    std::string Sample;
    std::vector<std::string> Messages;
    std::string Chosen;
    std::function<int(QDialog&)> Dialog_;
};

TEST_F(CommandsOnEngineTest, ZoomItemsAndThePageBoxMoveTheDocument)
{
    TabDocument& Document = *Form->GetCurrentDocument();
    Trigger("mnuZoom200");
    EXPECT_DOUBLE_EQ(Document.ZoomPercent(), 200);
    EXPECT_EQ(Form->toolbtnZoomSelect->text(), QStringLiteral("200%"));
    Trigger("toolbtnPlus");
    // Only the direction is checked; the size of a zoom step is left open.
    EXPECT_GT(Document.ZoomPercent(), 200);
    // The button shows the rounded percentage, while the document may hold a fraction.
    EXPECT_EQ(Form->toolbtnZoomSelect->text(), QStringLiteral("%1%").arg(std::lround(Document.ZoomPercent())));
    Trigger("toolbtnFitWidth");
    EXPECT_EQ(Document.ZoomMode(), ZoomFitWidth);
    EXPECT_TRUE(Form->toolbtnFitWidth->isChecked());
    // One step out of a fit mode ends that mode, so the zoom becomes fixed and the fit button is
    // released.
    Trigger("toolbtnMinus");
    EXPECT_EQ(Document.ZoomMode(), ZoomFixed);
    EXPECT_FALSE(Form->toolbtnFitWidth->isChecked());

    Form->tooledtPageNum->setText(QStringLiteral("2"));
    QTest::keyClick(Form->tooledtPageNum, Qt::Key_Return);
    EXPECT_EQ(Document.CurrentPage(), 2);
    // A page past the end goes to the last one, and the box is corrected from 9 to 3.
    Form->tooledtPageNum->setText(QStringLiteral("9"));
    QTest::keyClick(Form->tooledtPageNum, Qt::Key_Return);
    EXPECT_EQ(Document.CurrentPage(), 3);
    EXPECT_EQ(Form->tooledtPageNum->text(), QStringLiteral("3"));
    Trigger("toolbtnPagePrev");
    EXPECT_EQ(Document.CurrentPage(), 2);
}

// The zoom menu keeps the item of the zoom chosen when the window's size
// changes: a fit mode its fit item, whatever percentage the new size brings;
// a fixed zoom its percentage, or "Custom" for one the menu does not list.
TEST_F(CommandsOnEngineTest, TheZoomMenuKeepsTheChosenZoomWhenTheWindowIsResized)
{
    // The commands run in order; Checked is the object name of the menu item expected before and
    // after the resize, and FollowsTheWindow says whether the percentage has to change with it.
    struct Case {
        std::vector<const char*> Commands;
        const char* Checked;
        bool FollowsTheWindow;
    };
    // In the last row one step down from 150% lands on a percentage that has no item of its own,
    // which selects the custom item.
    const Case Cases[] = {
        {{"toolbtnFitWidth"}, "mnuZoomFitWidth", true},
        {{"mnuZoomFitPage"}, "mnuZoomFitPage", true},
        {{"mnuZoom150"}, "mnuZoom150", false},
        {{"mnuZoom150", "toolbtnMinus"}, "mnuZoomCustom", false},
    };
    // Gives the first checked item's name, or an empty string when none is checked, which then
    // fails the comparison.
    const auto CheckedItem = [this] {
        for (const QAction* Item : Form->mnuZoom->actions())
            if (Item->isChecked())
                return Item->objectName().toStdString();
        return std::string();
    };
    TabDocument& Document = *Form->GetCurrentDocument();
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Checked);
        // Each case starts from the same size. The events are processed so that the layout has
        // settled before the zoom is measured; otherwise a late resize could pass for the change
        // under test.
        Form->resize(1000, 700);
        QCoreApplication::processEvents();
        for (const char* Command : Each.Commands)
            Trigger(Command);
        EXPECT_EQ(CheckedItem(), Each.Checked);
        const double Before = Document.ZoomPercent();

        Form->resize(1400, 900);
        QCoreApplication::processEvents();
        // Compares two truths: whether the percentage moved, and whether it should have. A fixed
        // zoom that drifts fails just as a fit mode that stands still does.
        EXPECT_EQ(Document.ZoomPercent() != Before, Each.FollowsTheWindow) << Before;
        EXPECT_EQ(CheckedItem(), Each.Checked) << Document.ZoomPercent();
        EXPECT_EQ(Form->toolbtnZoomSelect->text(), QStringLiteral("%1%").arg(std::lround(Document.ZoomPercent())));
    }
}

TEST_F(CommandsOnEngineTest, ARotatedPageIsInTheCopySavedFromTheToolBar)
{
    // The current page, clockwise: the dialog's defaults.
    Dialog_ = [](QDialog& Dialog) {
        // Any other dialog is cancelled, so only the rotation can be confirmed here.
        auto* Rotate = qobject_cast<TfrmRotate*>(&Dialog);
        if (!Rotate)
            return int(QDialog::Rejected);
        // Clicks the dialog's own button, so its handler runs and sets the result that is passed
        // back to the form.
        Rotate->btnOk->click();
        return Rotate->result();
    };
    Form->tooledtPageNum->setText(QStringLiteral("2"));
    QTest::keyClick(Form->tooledtPageNum, Qt::Key_Return);
    Trigger("mnuPageRotate");

    // A folder of its own, different from the sample's, so the remembered path checked at the end
    // can only come from this save.
    fs::create_directories(Folder.file("copies"));
    Chosen = Folder.file("copies/rotated.pdf");
    Trigger("toolbtnSaveAs");
    EXPECT_TRUE(Messages.empty());
    ASSERT_TRUE(fs::exists(Chosen));
    // Only page 2 was current, so it alone carries 90 degrees.
    EXPECT_EQ(Rotations(Chosen), (std::vector<int>{0, 90, 0}));
    EXPECT_EQ(Rotations(Sample), (std::vector<int>{0, 0, 0})) << "the open file is not the copy";
    // After the save the tab and the document's path stand for the copy, no longer for the sample.
    EXPECT_EQ(Caption(), "rotated.pdf");
    EXPECT_EQ(Form->GetCurrentDocument()->FilePath().toStdString(), Chosen);
    EXPECT_EQ(QString::fromStdU16String(foundation::GetLastSaveAsPath()).toStdString(), Folder.file("copies") + "/");
}

TEST_F(CommandsOnEngineTest, ASaveThatCannotBeWrittenSaysSoAndKeepsTheDocument)
{
    Dialog_ = [](QDialog& Dialog) {
        auto* Rotate = qobject_cast<TfrmRotate*>(&Dialog);
        if (!Rotate)
            return int(QDialog::Rejected);
        Rotate->btnOk->click();
        return Rotate->result();
    };
    // Page 1 is current after opening, so that is the page turned here.
    Trigger("mnuPageRotate");

    // A folder the process may not write (unless it may write anything),
    // and a path through a file.
    const std::string ReadOnly = Folder.file("read-only");
    fs::create_directories(ReadOnly);
    ::chmod(ReadOnly.c_str(), 0555);
    kestrova::test::writeFile(Folder.file("plain"), "not a folder");
    // This target fails for any user, since a plain file cannot hold another one. The read-only
    // folder joins only if access confirms that it is closed to this process; root could write
    // there and the save would succeed.
    std::vector<std::string> Targets{Folder.file("plain/copy.pdf")};
    if (::access(ReadOnly.c_str(), W_OK) != 0)
        Targets.push_back(ReadOnly + "/copy.pdf");
    for (const std::string& Target : Targets) {
        SCOPED_TRACE(Target);
        // The whole list is compared below, so a message from the previous target must not remain.
        Messages.clear();
        Chosen = Target;
        // Called directly instead of through the tool button, because the returned value is tested
        // too.
        EXPECT_FALSE(Form->SaveCopyAs(Form->GetCurrentDocument()));
        EXPECT_EQ(Messages, std::vector<std::string>{"error: The document could not be saved."});
        EXPECT_FALSE(fs::exists(Target));
        // A failed save must leave no trace: the tab, the path and the remembered folder stay as
        // they were.
        EXPECT_EQ(Caption(), "sample.pdf");
        EXPECT_EQ(Form->GetCurrentDocument()->FilePath().toStdString(), Sample);
        EXPECT_TRUE(foundation::GetLastSaveAsPath().empty());
    }
    ::chmod(ReadOnly.c_str(), 0755);

    // The rotation was not lost with the failed saves.
    Chosen = Folder.file("later.pdf");
    EXPECT_TRUE(Form->SaveCopyAs(Form->GetCurrentDocument()));
    // The turn made before the failures reaches the file, and exactly once: 90, not a multiple of
    // it.
    EXPECT_EQ(Rotations(Chosen), (std::vector<int>{90, 0, 0}));
}

// Files that cannot be opened, opened one after another: each failure's box
// names its file, and the documents open before stay open.
TEST_F(CommandsOnEngineTest, EachFileThatCannotBeOpenedIsNamedInItsMessage)
{
    // Holds the bytes of a PDF and hides the fixture's member of the same name, which is a path.
    const std::string Sample = kestrova::test::numberedPagesPdf(2);
    // Four different ways to fail: no file, a folder with a PDF's name, a file without content,
    // and one that breaks off.
    const std::string Missing = Folder.file("missing.pdf"), AFolder = Folder.file("folder.pdf"),
                      Empty = Folder.file("empty.pdf"), Truncated = Folder.file("truncated.pdf");
    fs::create_directories(AFolder);
    kestrova::test::writeFile(Empty, "");
    kestrova::test::writeFile(Truncated, Sample.substr(0, 64)); // the header, no page
    // The order here is the order in which the messages are expected.
    for (const std::string& File : {Missing, AFolder, Empty, Truncated})
        Form->OpenDocument(QString::fromStdString(File));
    const std::string Text = "error: The selected document can not be opened.\n\n";
    EXPECT_EQ(Messages, (std::vector<std::string>{Text + Missing, Text + AFolder, Text + Empty, Text + Truncated}));
    // Only the tab of the sample from SetUp is left; a failed opening must not leave an empty one
    // behind.
    EXPECT_EQ(Form->pagesMain->count(), 1);
}

TEST_F(CommandsOnEngineTest, PropertiesShowTheOpenDocument)
{
    QString File, Pages;
    Dialog_ = [&](QDialog& Dialog) {
        // The rows are copied inside the callback, while the dialog still exists.
        if (auto* Properties = qobject_cast<TfrmDocProp*>(&Dialog)) {
            File = Properties->RowText(QStringLiteral("lblFile"));
            Pages = Properties->RowText(QStringLiteral("lblPages"));
        }
        return int(QDialog::Accepted);
    };
    Trigger("mnuPageDocProperties");
    // The row shows the bare file name, without its folder.
    EXPECT_EQ(File, QStringLiteral("sample.pdf"));
    EXPECT_EQ(Pages, QStringLiteral("3"));
}

TEST_F(CommandsOnEngineTest, EmailAttachesTheFileOnDisk)
{
    kestrova::test::MailProgram Program(0);
    QSignalSpy Finished(Form.get(), &TKSTVReader::EmailFinished);
    Trigger("toolbtnEmail");
    // Waiting runs the event loop, through which the end of the mail program is noticed, for at
    // most 30 seconds.
    ASSERT_TRUE(Finished.wait(30000));
    EXPECT_EQ(Finished.front().front().toInt(), 0);
    EXPECT_TRUE(Messages.empty());
    // The path attached is that of the sample itself, not of a temporary copy.
    EXPECT_EQ(Program.Arguments(),
              (std::vector<std::string>{"--utf8", "--subject", "PDF Document sample.pdf", "--attach", Sample}));
}

TEST_F(CommandsOnEngineTest, HelpWithoutAHelpFileSaysSo)
{
    Trigger("toolbtnHelp");
    // A missing help file is reported as information, not as an error, and the text names the full
    // path that was tried.
    EXPECT_EQ(Messages, std::vector<std::string>{"info: The help file " + std::string(ENGINE_INSTALL_FOLDER) +
                                                 "/help/kstv40EN.chm could not be found."});
}

} // namespace
