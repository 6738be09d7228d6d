// Printing through a real print server: the test starts a CUPS scheduler of
// its own (its own configuration folder, socket and spool, nothing of the
// machine's), with one queue whose device writes each job to a file, and
// prints a generated document from the reader form's tool bar. The pages
// that arrive are counted and measured. Where no private scheduler can start
// (cupsd not installed, or refused), the test says why and skips.
#include "control_fixture.h"

#include "reader/ui/print_command.h"
#include "reader/ui/print_dialog.h"
#include "reader/ui/reader_form.h"

#include "foundation/ui/printer.h"

#include "support/fixture_pdf.h"
#include "support/mupdf_fixtures.h"
#include "support/temp_folder.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kstv;
namespace fs = std::filesystem;

// Starts cupsd once for the whole suite, from configuration files generated in a temporary folder,
// and points CUPS_SERVER at its socket so that the print system reaches this scheduler. The form
// then prints as usual: the job passes through the socket to the queue, whose backend script
// writes it to a file. The test polls for that file, opens it and compares its pages with the
// queue's sheet. A reason left by a failed start makes SetUp skip each test.
constexpr const char* QueueName = "KestrovaTest";
constexpr const char* Scheduler = "/usr/sbin/cupsd";
constexpr const char* ExecHelper = "/usr/lib/cups/daemon/cups-exec";

// The stream is a temporary and is closed at the end of its statement, so the mode is set on the
// finished file.
void WriteText(const fs::path& Path, const std::string& Text, fs::perms Mode = fs::perms(0644))
{
    std::ofstream(Path) << Text;
    fs::permissions(Path, Mode);
}

// A CUPS scheduler of the test's own. Jobs of its one queue are written,
// whole, to Output by a backend of the test's own (the queue is raw: the
// file holds what the client sent).
class PrivateCups {
public:
    ~PrivateCups() { Stop(); }

    // On failure Reason says why and false is returned. Folder_ is set as soon as the folder
    // exists, so Stop also clears up after a start that failed halfway.
    bool Start(std::string& Reason)
    {
        if (!fs::exists(Scheduler) || !fs::exists(ExecHelper)) {
            Reason = "no CUPS scheduler installed (cupsd)";
            return false;
        }
        char Template[] = "/tmp/kstv-cups-XXXXXX";
        if (::mkdtemp(Template) == nullptr) {
            Reason = "no folder for the scheduler";
            return false;
        }
        Folder_ = Template;
        // mkdtemp gives the folder mode 0700. Helpers that a root scheduler runs as another user
        // could not pass through it to the output folder.
        fs::permissions(Folder_, fs::perms(0755));
        Socket = (Folder_ / "cups.sock").string();
        Output = (Folder_ / "out" / "job.pdf").string();
        for (const char* Sub : {"spool", "cache", "state", "log", "tmp", "out", "bin/daemon", "bin/backend"})
            fs::create_directories(Folder_ / Sub);
        // The backend writes into the output folder as the user it runs as.
        fs::permissions(Folder_ / "out", fs::perms(0777));
        // ServerBin points at this private bin folder, so the scheduler looks there for its
        // helpers; cups-exec is the program through which it starts them.
        fs::create_symlink(ExecHelper, Folder_ / "bin/daemon/cups-exec");
        // Run as root when it may be (mode 0700), as the scheduler's user otherwise.
        WriteText(Folder_ / "bin/backend/kstvfile",
                  "#!/bin/sh\n"
                  "[ $# -eq 0 ] && { echo 'direct kstvfile \"Unknown\" \"Test file\"'; exit 0; }\n"
                  "out=\"${DEVICE_URI#kstvfile:}\"\n"
                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                  "mv \"$out.part\" \"$out\"\n",
                  fs::perms(0700));

        // A scheduler started by root runs its helpers as an unprivileged
        // user; one started by anybody else runs them as that user.
        std::string User = "lp", Group = "lp";
        // The configuration needs names, not numbers. An account without an entry in the user or
        // group database, as happens in containers, ends the start with a reason.
        if (::geteuid() != 0) {
            const passwd* Me = ::getpwuid(::geteuid());
            const group* MyGroup = ::getgrgid(::getegid());
            if (Me == nullptr || MyGroup == nullptr) {
                Reason = "the user's name is unknown";
                return false;
            }
            User = Me->pw_name;
            Group = MyGroup->gr_name;
        }
        const std::string F = Folder_.string();
        // Every folder and log is placed under the test's own folder except DataDir, which is the
        // installed one and is shared with the machine.
        WriteText(Folder_ / "cups-files.conf",
                  "ServerRoot " + F + "\nRequestRoot " + F + "/spool\nCacheDir " + F + "/cache\nStateDir " + F +
                      "/state\nTempDir " + F + "/tmp\nDataDir /usr/share/cups\nServerBin " + F + "/bin\nDocumentRoot " +
                      F + "\nErrorLog " + F + "/log/error_log\nAccessLog " + F + "/log/access_log\nPageLog " + F +
                      "/log/page_log\nPrintcap " + F + "/printcap\nUser " + User + "\nGroup " + Group + "\n");
        // The socket is the only address listened on, so no network port is needed, and requests
        // are accepted without a login.
        WriteText(Folder_ / "cupsd.conf", "Listen " + Socket +
                                              "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                              "DefaultAuthType None\n<Location />\nOrder allow,deny\nAllow all\n"
                                              "</Location>\n");
        // The queue is the default one, idle and accepting, so the dialog can come up with it
        // chosen and a job starts without further set-up.
        WriteText(Folder_ / "printers.conf",
                  std::string("<DefaultPrinter ") + QueueName +
                      ">\nInfo Kestrova test queue\nState Idle\nAccepting Yes\n"
                      "Shared No\nDeviceURI kstvfile:" +
                      Output + "\n</Printer>\n",
                  fs::perms(0600));

        Process_.setProgram(QString::fromLatin1(Scheduler));
        // With -f the scheduler stays in the foreground. If it put itself in the background,
        // Process_ would lose track of it and Stop could not end it.
        Process_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), QString::fromStdString(F + "/cupsd.conf"),
                               QStringLiteral("-s"), QString::fromStdString(F + "/cups-files.conf")});
        Process_.setProcessChannelMode(QProcess::MergedChannels);
        Process_.start();
        if (!Process_.waitForStarted(10000)) {
            Reason = "cupsd did not start";
            return false;
        }
        // The wait also ends when the process has died, so a refused configuration is reported at
        // once and not after 20 seconds. The condition is then true without a socket, which is why
        // the socket is looked for again below.
        const bool Listening =
            QTest::qWaitFor([this] { return fs::exists(Socket) || Process_.state() == QProcess::NotRunning; }, 20000);
        if (!Listening || !fs::exists(Socket)) {
            Reason = "cupsd did not listen: " + Process_.readAll().toStdString() + LogTail();
            return false;
        }
        return true;
    }

    // The last line of the error log, or an empty string when there is no log yet.
    std::string LogTail() const
    {
        std::ifstream Log(Folder_ / "log/error_log");
        std::string Line, Last;
        while (std::getline(Log, Line))
            Last = Line;
        return Last;
    }

    // The process has to end before the folder is removed, as a running scheduler could write into
    // it again. It gets 10 seconds to leave by itself and is then killed. A repeated call finds
    // nothing running and an empty Folder_, and does nothing.
    void Stop()
    {
        if (Process_.state() != QProcess::NotRunning) {
            Process_.terminate();
            if (!Process_.waitForFinished(10000)) {
                Process_.kill();
                Process_.waitForFinished(10000);
            }
        }
        if (!Folder_.empty()) {
            std::error_code Ignored;
            fs::remove_all(Folder_, Ignored);
            Folder_.clear();
        }
    }

    std::string Socket;
    std::string Output;

private:
    fs::path Folder_;
    QProcess Process_;
};

class PrintCupsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kestrova::test::UseControlMachine(ENGINE_INSTALL_FOLDER);
        kestrova::test::ControlApplication();
        Cups = new PrivateCups;
        // A refused start leaves its text in Refused, on which SetUp decides, and CUPS_SERVER
        // stays untouched.
        if (!Cups->Start(Refused))
            return;
        // Before anything of this process asks a print server.
        ::setenv("CUPS_SERVER", Cups->Socket.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete Cups;
        Cups = nullptr;
        ::unsetenv("CUPS_SERVER");
    }
    void SetUp() override
    {
        if (!Refused.empty())
            GTEST_SKIP() << "no private print server: " << Refused;
        ASSERT_TRUE(qv::toolkit::initialise());
    }

    static PrivateCups* Cups;
    static std::string Refused;
};

PrivateCups* PrintCupsTest::Cups = nullptr;
std::string PrintCupsTest::Refused;

TEST_F(PrintCupsTest, PagesArriveAtTheQueueWithTheirCountAndSize)
{
    kestrova::test::TempFolder Folder;
    const std::string Sample = Folder.file("sample.pdf");
    kestrova::test::FixtureOptions Options;
    Options.pages = 3;
    kestrova::test::writeFile(Sample, kestrova::test::buildFixturePdf(Options));

    TKSTVReader Form;
    Form.Initialize();
    ASSERT_TRUE(Form.EngineLoaded());
    std::vector<std::string> Messages;
    Form.MessageBox = [&](const QString& Text, bool) { Messages.push_back(Text.toStdString()); };
    Form.OpenDocument(QString::fromStdString(Sample));
    ASSERT_NE(Form.GetCurrentDocument(), nullptr);
    ASSERT_TRUE(Form.toolbtnPrint->isEnabled()) << "the queue counts as an installed printer";

    TPrintCommand& Command = AttachPrintCommand(Form);
    QString Shown, Status;
    Command.ExecPrintDialog = [&](TfrmPrintDialog& Dialog) {
        Dialog.UpdatePrinterStatus();
        Shown = Dialog.cboxPrinters->currentText();
        Status = Dialog.lblStatusValue->text();
        QTest::mouseClick(Dialog.btnOk, Qt::LeftButton);
        return Dialog.result();
    };
    Form.toolbtnPrint->trigger();
    EXPECT_EQ(Shown, QString::fromLatin1(QueueName));
    EXPECT_EQ(Status, QStringLiteral("Ready"));
    // The end of printing means only that the job was handed over. The scheduler and its backend
    // work on in processes of their own, hence the second wait for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Command.Printing(); }, 60000));
    EXPECT_TRUE(Messages.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Cups->Output); }, 30000))
        << "no job arrived: " << Cups->LogTail();
    qv::toolkit::Document Arrived = qv::toolkit::Document::openFile(Cups->Output);
    ASSERT_EQ(Arrived.pageCount(), 3);
    // The sheet the queue's printer starts with, in points.
    QPrinter Reference(QPrinterInfo::printerInfo(QString::fromLatin1(QueueName)), QPrinter::HighResolution);
    // The expected size is taken from the queue and not fixed, because the default paper can
    // differ between machines.
    const QRectF Sheet = Reference.pageLayout().fullRect(QPageLayout::Point);
    for (int Index = 0; Index < Arrived.pageCount(); ++Index) {
        SCOPED_TRACE(Index);
        const kestrova::test::RgbImage Picture = kestrova::test::renderPageRgb(Arrived, Index, 36);
        // Rendering at 36 dots per inch gives half a pixel per point: a sheet of 595 by 842 points
        // becomes about 298 by 421 pixels. The tolerance of 1.5 takes up the rounding.
        EXPECT_NEAR(Picture.width, Sheet.width() / 2, 1.5);
        EXPECT_NEAR(Picture.height, Sheet.height() / 2, 1.5);
        // Counts pixels whose three channels are all below 128, three bytes to a pixel. A page of
        // the right size but without content would give 0.
        int Ink = 0;
        for (std::size_t K = 0; K < Picture.rgb.size(); K += 3)
            Ink += Picture.rgb[K] < 128 && Picture.rgb[K + 1] < 128 && Picture.rgb[K + 2] < 128;
        EXPECT_GT(Ink, 10) << "the page's label is on the sheet";
    }
}

} // namespace
