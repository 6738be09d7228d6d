// The reader form's print command on generated documents, with the engine
// library loaded from an install folder as the control loads it and the
// sheets written by Qt to a PDF file: a range printed from the tool bar,
// the refusal while printing, the permission refusal, a cancelled dialog,
// the cancel button, and the copies of every path removed.
#include "control_fixture.h"

#include "reader/document/print_thread.h"
#include "reader/ui/print_command.h"
#include "reader/ui/print_device.h"
#include "reader/ui/print_dialog.h"
#include "reader/ui/reader_form.h"

#include "foundation/ui/printer.h"

#include "support/fixture_pdf.h"
#include "support/reader_form_on_engine.h"
#include "support/temp_folder.h"
#include "toolkit/document.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kstv;
namespace fs = std::filesystem;

// Drives the print command of a real reader form the way a user would, through its actions, and
// judges each job by what it leaves behind. The fixture puts one made-up printer in place, answers
// the print dialog by a function and collects message boxes in a list. A test opens a generated
// PDF, triggers printing, runs the event loop until the command is idle, then counts the pages in
// the output file and the print copies still in the form's temporary folder. Tests that must look
// at a job while it runs use a device that stops in BeginDoc between two events.
class OnePrinter final : public foundation::PrinterCapabilitySource {
public:
    QStringList PrinterNames() override { return {QStringLiteral("Desk")}; }
    QString DefaultPrinterName() override { return QStringLiteral("Desk"); }
    std::optional<foundation::PrinterCapabilities> Capabilities(const QString&) override
    {
        return foundation::PrinterCapabilities{};
    }
};

// The process's printer, held at the start of its first sheet until the
// test lets it go.
class HeldDevice final : public TPrintDevice {
public:
    // Only references are kept, so both events must outlive the print job that uses the device.
    HeldDevice(platform::Event& Reached, platform::Event& Release) : Reached_(Reached), Release_(Release) {}
    bool CurrentSettings(foundation::PrinterDevMode& S) override { return Inner_.CurrentSettings(S); }
    bool Landscape() override { return Inner_.Landscape(); }
    void SetTitle(const std::u16string& T) override { Inner_.SetTitle(T); }
    void SetHooks(PageHook P, AbortHook A) override { Inner_.SetHooks(std::move(P), std::move(A)); }
    // Runs on the job's thread while the test waits for Reached. Setting Reached before waiting
    // matters: the other way round both threads would wait for each other. The wait is bounded and
    // its result ignored, so a test that never sets Release still lets the job start in the end.
    bool BeginDoc() override
    {
        Reached_.Set();
        Release_.Wait(60000);
        return Inner_.BeginDoc();
    }
    bool NewPage() override { return Inner_.NewPage(); }
    bool EndDoc() override { return Inner_.EndDoc(); }
    void Abort() override { Inner_.Abort(); }
    bool Printing() const override { return Inner_.Printing(); }
    RasterDeviceContext* SheetDC() override { return Inner_.SheetDC(); }
    bool DeviceCaps(TPrinterDeviceCaps& C) override { return Inner_.DeviceCaps(C); }

private:
    // Built with the same arguments as the fixture's own device, so a held job prints like the
    // others once it is let go.
    TGlobalPrinterDevice Inner_{nullptr, 72};
    platform::Event& Reached_;
    platform::Event& Release_;
};

class PrintCommandTest : public kestrova::test::ReaderFormOnEngine {
protected:
    PrintCommandTest() : ReaderFormOnEngine(ENGINE_INSTALL_FOLDER) {}
    void SetUp() override
    {
        StartMachine();
        // Set before ShowForm, so that the form finds "Desk" from the moment it starts to ask for
        // printers.
        foundation::Printer().SetCapabilitySource(std::make_unique<OnePrinter>());
        Output = Folder.file("printed.pdf");
        // A setting of the whole process: sheets go to this file instead of a printer. A test may
        // point it elsewhere before it triggers printing, and TearDown clears it for the tests
        // that follow.
        foundation::PrintOutputFileName = QString::fromStdString(Output);
        ShowForm();
        // A failed ASSERT inside ShowForm leaves only that function. Without this check SetUp
        // would go on and use a form that may not exist.
        if (HasFatalFailure())
            return;
        Form->MessageBox = [this](const QString& Text, bool) { Messages.push_back(Text.toStdString()); };
        Command = &AttachPrintCommand(*Form);
        Command->MakeDevice = [] { return std::make_unique<TGlobalPrinterDevice>(nullptr, 72); };
        Command->ResetPrinter = [] {};
        // Counts each opening, also the cancelled ones. Without an Answer the dialog is rejected
        // untouched. Otherwise Answer fills the fields, OK is clicked, and the result is the one
        // the dialog itself has set, so its own checks of the input take part.
        Command->ExecPrintDialog = [this](TfrmPrintDialog& Dialog) {
            ++Dialogs;
            if (!Answer)
                return int(QDialog::Rejected);
            Answer(Dialog);
            QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
            return Dialog.result();
        };
    }
    void TearDown() override
    {
        // The form belongs to the base class and would otherwise be destroyed after this class's
        // members, although its callbacks write to Messages, Dialogs and Answer's captures. It
        // goes first for that reason.
        Form.reset();
        foundation::PrintOutputFileName.clear();
        foundation::Printer().SetCapabilitySource(nullptr);
    }

    // The counter is raised before it is used, so the first document of a test is sample1.pdf and
    // a second one gets a file of its own.
    void Open(const kestrova::test::FixtureOptions& Options)
    {
        const std::string Sample = Folder.file("sample" + std::to_string(++Samples) + ".pdf");
        kestrova::test::writeFile(Sample, kestrova::test::buildFixturePdf(Options));
        Form->OpenDocument(QString::fromStdString(Sample));
        ASSERT_NE(Form->GetCurrentDocument(), nullptr);
    }
    // Waits for the progress messages until printing is over.
    bool WaitUntilPrinted()
    {
        // The command takes in progress through events of this thread, so the loop must keep
        // running here; a plain sleep would leave Printing() as it is. If the deadline passes,
        // Printing() is still true and the result is false.
        QDeadlineTimer Deadline(60000);
        while (Command->Printing() && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        return !Command->Printing() && Command->Thread() == nullptr;
    }
    // Counts names that begin with "pdp": rfind with position 0 can match only at the start, and
    // each match adds 1. A missing folder counts as 0, because the error goes to Ignored. The
    // tests that expect 1 during a held job show that the prefix still fits the names the command
    // uses.
    int CopiesLeft() const
    {
        int Left = 0;
        const fs::path Temp = QString::fromStdU16String(Form->TempFolder()).toStdString();
        std::error_code Ignored;
        for (const auto& Entry : fs::directory_iterator(Temp, Ignored))
            Left += Entry.path().filename().string().rfind("pdp", 0) == 0;
        return Left;
    }
    // Gives 0 both for no file and for one that cannot be opened, so a test that expects a
    // positive count also proves the output readable.
    int PrintedPages() const
    {
        if (!fs::exists(Output))
            return 0;
        try {
            return qv::toolkit::Document::openFile(Output).pageCount();
        } catch (...) {
            return 0; // an aborted job's file
        }
    }

    kestrova::test::TempFolder Folder;
    std::string Output;
    TPrintCommand* Command = nullptr;
    std::vector<std::string> Messages;
    // Empty means that the user cancels; an empty lambda, by contrast, accepts the dialog with the
    // values it came up with.
    std::function<void(TfrmPrintDialog&)> Answer;
    int Dialogs = 0;
    int Samples = 0;
};

TEST_F(PrintCommandTest, ToolBarPrintsTheChosenRangeAndEndsPrinting)
{
    kestrova::test::FixtureOptions Options;
    Options.pages = 3;
    Open(Options);
    Answer = [](TfrmPrintDialog& Dialog) {
        QTest::mouseClick(Dialog.RangeButtons[RangePages], Qt::LeftButton);
        Dialog.edtRangeFrom->setText(QStringLiteral("2"));
        // Beyond the last page on purpose: 2 to 9 in a document of 3 pages has to end at 3, which
        // leaves 2 sheets.
        Dialog.edtRangeTo->setText(QStringLiteral("9"));
    };
    Form->toolbtnPrint->trigger();
    EXPECT_EQ(Dialogs, 1);
    EXPECT_TRUE(Command->Printing());
    ASSERT_TRUE(WaitUntilPrinted());
    EXPECT_EQ(PrintedPages(), 2) << "pages 2 and 3";
    EXPECT_EQ(CopiesLeft(), 0);
    EXPECT_TRUE(Form->StatusPanels[1]->isHidden());
    EXPECT_TRUE(Messages.empty());

    // The current page alone, from the page menu.
    Form->GetCurrentDocument()->GotoPage(3);
    Answer = [](TfrmPrintDialog& Dialog) { QTest::mouseClick(Dialog.RangeButtons[RangeCurrentPage], Qt::LeftButton); };
    Form->MenuItem("mnuPagePrint")->trigger();
    ASSERT_TRUE(WaitUntilPrinted());
    // The second job writes to the same file, so 1 instead of the earlier 2 also shows that the
    // file was replaced.
    EXPECT_EQ(PrintedPages(), 1);
}

// A job the printer cannot take (its output cannot be written) does not
// vanish: an error box names the document, and printing ends.
TEST_F(PrintCommandTest, AJobThatFailsIsToldInAnErrorBoxNamingTheDocument)
{
    Open(kestrova::test::FixtureOptions{});
    // The folder is never created, so the output cannot be opened. This replaces the path from
    // SetUp and must come before the trigger.
    foundation::PrintOutputFileName = QString::fromStdString(Folder.file("no-such-folder/printed.pdf"));
    Answer = [](TfrmPrintDialog&) {};
    Form->toolbtnPrint->trigger();
    ASSERT_TRUE(WaitUntilPrinted());
    EXPECT_EQ(Messages, std::vector<std::string>{"The document could not be printed.\n\nsample1.pdf"});
    EXPECT_EQ(CopiesLeft(), 0);
    EXPECT_TRUE(Form->StatusPanels[1]->isHidden());
}

// Ctrl+P in the page view opens the print dialog, as the tool bar's button.
TEST_F(PrintCommandTest, CtrlPOpensThePrintDialog)
{
    Open(kestrova::test::FixtureOptions{});
    ASSERT_TRUE(Form->toolbtnPrint->isEnabled());
    // Qt delivers a shortcut only in the active window, so the form is made active and the view
    // given the focus before the key is sent. Answer is left empty: the dialog is counted and then
    // cancelled, and no job starts.
    QApplication::setActiveWindow(Form.get());
    auto* View = Form->findChild<QWidget*>(QStringLiteral("viewDoc%1").arg(Form->ActiveDocumentId()));
    ASSERT_NE(View, nullptr);
    View->setFocus();
    QTest::keyClick(View, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(Dialogs, 1);
}

TEST_F(PrintCommandTest, SecondPrintWaitsAndCancelEndsTheJob)
{
    kestrova::test::FixtureOptions Options;
    Options.pages = 3;
    Open(Options);
    // Manual reset keeps an event set once it was set, so it makes no difference which side
    // arrives first.
    platform::Event Reached(platform::EventReset::Manual);
    platform::Event Release(platform::EventReset::Manual);
    Command->MakeDevice = [&] { return std::make_unique<HeldDevice>(Reached, Release); };
    Answer = [](TfrmPrintDialog&) {};
    Form->toolbtnPrint->trigger();
    // From here the job stands still in BeginDoc with its copy on disk, which makes the state
    // checked below a stable one.
    ASSERT_EQ(Reached.Wait(60000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(CopiesLeft(), 1);

    // While a job prints another is refused with the wait text.
    Form->MenuItem("mnuThumbPrint")->trigger();
    // Still 1 from the first job: the refusal comes before a dialog or a second copy is made.
    EXPECT_EQ(Dialogs, 1);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("Please wait until the current document finishes printing"), std::string::npos);
    EXPECT_EQ(CopiesLeft(), 1);

    // The cancel button reaches the job with the next progress message.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->StatusPanels[1]->isHidden());
    QTest::mouseClick(Form->btnStatusPrinterCancel, Qt::LeftButton);
    EXPECT_TRUE(Command->CancelRequested());
    // The held job sends no progress itself, so the test posts one. It must be handled before
    // Release is set, or the job could print its pages before the cancel reaches it.
    QCoreApplication::postEvent(Command, new QEvent(TPrintCommand::ProgressEventType()));
    QCoreApplication::processEvents();
    Release.Set();
    ASSERT_TRUE(WaitUntilPrinted());
    // How far the job got is left open; an aborted file that cannot be read counts as 0 and passes
    // too.
    EXPECT_LT(PrintedPages(), 3);
    EXPECT_EQ(CopiesLeft(), 0);
    // The request ends with its job, so that it cannot cancel the next one.
    EXPECT_FALSE(Command->CancelRequested());
}

// Print copies are made in the user's private temporary folder,
// "kestrova-<euid>" in the shared one and the user's alone, never in the
// shared temporary folder itself, where others could read or replace them.
TEST_F(PrintCommandTest, PrintCopiesAreMadeInThePrivateTemporaryFolder)
{
    const char* SharedName = std::getenv("TMPDIR");
    ASSERT_NE(SharedName, nullptr);
    const fs::path Shared = SharedName;
    const fs::path Private = Shared / ("kestrova-" + std::to_string(::geteuid()));
    EXPECT_EQ(QString::fromStdU16String(Form->TempFolder()).toStdString(), Private.string() + "/");
    struct stat Info {};
    // lstat does not follow links, so a symbolic link in the folder's place would fail the test
    // for a directory.
    ASSERT_EQ(::lstat(Private.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISDIR(Info.st_mode));
    // The mask takes in the set-id and sticky bits as well, so the mode must be exactly 0700.
    EXPECT_EQ(Info.st_mode & 07777, 0700u);

    kestrova::test::FixtureOptions Options;
    Options.pages = 2;
    Open(Options);
    platform::Event Reached(platform::EventReset::Manual);
    platform::Event Release(platform::EventReset::Manual);
    Command->MakeDevice = [&] { return std::make_unique<HeldDevice>(Reached, Release); };
    Answer = [](TfrmPrintDialog&) {};
    Form->toolbtnPrint->trigger();
    ASSERT_EQ(Reached.Wait(60000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(CopiesLeft(), 1);
    // Looked through while the job is held and its copy exists; afterwards an empty result would
    // prove nothing. The prefix "pd" is wider than the "pdp" that CopiesLeft counts.
    for (const auto& Entry : fs::directory_iterator(Shared))
        EXPECT_NE(Entry.path().filename().string().rfind("pd", 0), 0u) << Entry.path();
    Release.Set();
    ASSERT_TRUE(WaitUntilPrinted());
    EXPECT_EQ(CopiesLeft(), 0);
}

TEST_F(PrintCommandTest, CancelledDialogAndRefusedPermissionLeaveNoCopy)
{
    kestrova::test::FixtureOptions Options;
    Options.pages = 2;
    Open(Options);
    Form->toolbtnPrint->trigger(); // the dialog is cancelled
    EXPECT_EQ(Dialogs, 1);
    EXPECT_FALSE(Command->Printing());
    EXPECT_EQ(Command->Thread(), nullptr);
    EXPECT_EQ(CopiesLeft(), 0);

    // Printing denied in both qualities: the permission text, no copy.
    kestrova::test::FixtureOptions Denied;
    Denied.pages = 1;
    Denied.encryption = kestrova::test::FixtureEncryption::Aes128;
    Denied.ownerPassword = "owner";
    // Starts with every permission bit set and clears the two for printing, 4 for plain and 2048
    // for high quality, which gives -2053.
    Denied.permissions = -1 & ~4 & ~2048;
    Open(Denied);
    Answer = [](TfrmPrintDialog&) {};
    Form->toolbtnPrint->trigger();
    // The 1 dates from the cancelled dialog above, so the refusal came before a dialog was shown.
    EXPECT_EQ(Dialogs, 1);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], "Security permissions do not allow this document to be printed.");
    EXPECT_EQ(CopiesLeft(), 0);
    EXPECT_FALSE(Command->Printing());
}

TEST_F(PrintCommandTest, ProtectedDocumentPrintsWithItsPassword)
{
    kestrova::test::FixtureOptions Options;
    Options.pages = 2;
    Options.encryption = kestrova::test::FixtureEncryption::Aes128;
    Options.userPassword = "user";
    Options.ownerPassword = "owner";
    // Installed before Open, since opening the document is what asks for the password.
    Form->PasswordDialog = [](QWidget*, const QString&, const QString&, QString& Password) {
        Password = QStringLiteral("user");
        return true;
    };
    Open(Options);
    Answer = [](TfrmPrintDialog&) {};
    Form->toolbtnPrint->trigger();
    ASSERT_TRUE(WaitUntilPrinted());
    // The output is opened without a password, so the count also shows that the printed file is
    // not protected.
    EXPECT_EQ(PrintedPages(), 2);
    EXPECT_EQ(CopiesLeft(), 0);
}

} // namespace
