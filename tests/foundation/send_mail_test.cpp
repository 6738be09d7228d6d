/*
 * Checks how a mail request becomes a call of xdg-email and how its exit status becomes a MAPI
 * result. The fixture puts a shell script in place of the program; it records the arguments it
 * gets, and the tests compare them with the expected list. PATH, the record file and the working
 * directory must be in place before a message is sent. All of this is state of the process, so the
 * fixture sets it up anew for each test.
 */
#include "foundation/send_mail.h"

#include "support/environment.h"
#include "support/temp_folder.h"
#include "support/row_name.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fake xdg-email first on PATH that writes its arguments, NUL-terminated, to a file.
class SendMailTest : public ::testing::Test {
protected:
    // The script empties the record, appends every argument followed by a NUL, and exits with
    // FAKE_MAIL_EXIT or 0 if that is unset. PATH holds nothing but the folder of the script, so an
    // installed xdg-email cannot be started by accident. The script still runs because it names
    // /bin/sh in full and uses shell builtins.
    void SetUp() override
    {
        fs::create_directory(Scratch_ / "bin");
        fs::create_directory(Scratch_ / "work");
        Record_ = Scratch_ / "argv";
        const fs::path Fake = Scratch_ / "bin" / "xdg-email";
        std::ofstream(Fake) << "#!/bin/sh\n"
                               ": > \"$FAKE_MAIL_RECORD\"\n"
                               "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$FAKE_MAIL_RECORD\"; done\n"
                               "exit ${FAKE_MAIL_EXIT:-0}\n";
        fs::permissions(Fake, fs::perms::owner_all);

        Environment_.Set("PATH", (Scratch_ / "bin").string());
        Environment_.Set("FAKE_MAIL_RECORD", Record_.string());
        Environment_.Unset("FAKE_MAIL_EXIT");
        // Relative attachments are resolved against the working directory, so the tests run in a
        // known one.
        OldDirectory_ = fs::current_path();
        fs::current_path(Scratch_ / "work");
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by then.
    void TearDown() override { fs::current_path(OldDirectory_); }

    // Splitting at NUL keeps arguments with spaces, quotes or line breaks whole, and empty ones
    // too. Text after the last NUL is dropped, and a missing record gives an empty list.
    std::vector<std::string> RecordedArguments() const
    {
        std::ifstream In(Record_, std::ios::binary);
        const std::string All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        std::vector<std::string> Arguments;
        std::size_t Start = 0;
        for (std::size_t End; (End = All.find('\0', Start)) != std::string::npos; Start = End + 1)
            Arguments.push_back(All.substr(Start, End - Start));
        return Arguments;
    }

    // The sender and the recipient's name are fixed; the expected argument lists show that they
    // are not passed on.
    static int Send(const QString& Subject, const QString& Body, const QString& Attachment,
                    const QString& RecipientAddress = {})
    {
        return foundation::SendMailMapi(nullptr, Subject, Body, Attachment, QStringLiteral("Sender"),
                                        QStringLiteral("sender@example.org"), QStringLiteral("Recipient"),
                                        RecipientAddress);
    }

    kestrova::test::TempFolder Folder_;
    // Initialized from Folder_, so it must stay declared after it.
    const fs::path Scratch_ = Folder_.path();
    fs::path Record_, OldDirectory_;
    kestrova::test::ScopedEnvironment Environment_;
};

TEST_F(SendMailTest, AttachmentOnlyAsTheReaderSendsIt)
{
    const std::string Work = (Scratch_ / "work").string();
    ASSERT_EQ(Send(QStringLiteral("PDF Document report.pdf"), {}, QStringLiteral("report.pdf")), 0);
    // The empty body and recipient leave out their options altogether, and the relative
    // "report.pdf" arrives as a full path in the working directory.
    EXPECT_EQ(RecordedArguments(), (std::vector<std::string>{"--utf8", "--subject", "PDF Document report.pdf",
                                                             "--attach", Work + "/report.pdf"}));
}

TEST_F(SendMailTest, AwkwardValuesStayWholeAndInert)
{
    const std::string Work = (Scratch_ / "work").string();
    // The name starts like an option and holds quotes, a command substitution and a non-ASCII
    // letter. It must arrive as a single argument, and the full path in front keeps it from being
    // read as an option.
    const QString Name = QString::fromUtf8("-n 'quoted' \"double\" $(touch pwned) ; ü.pdf");
    const QString Subject = QStringLiteral("PDF Document ") + Name;
    const QString Body = QStringLiteral("line one\nline two & more");
    ASSERT_EQ(Send(Subject, Body, Name, QStringLiteral("mailto:x@example.org?attach=/etc/passwd")), 0);
    EXPECT_EQ(RecordedArguments(),
              (std::vector<std::string>{"--utf8", "--subject", Subject.toStdString(), "--body", Body.toStdString(),
                                        "--attach", Work + "/" + Name.toStdString(), "--to",
                                        "mailto:x@example.org?attach=/etc/passwd"}));
    EXPECT_FALSE(fs::exists(Scratch_ / "work" / "pwned"));

    const QStringList Arguments =
        foundation::MailProgramArguments({}, {}, QStringLiteral("/abs/-x.pdf"), QStringLiteral("-r@example.org"));
    // A path that is already absolute stays as it is, and a recipient starting with a dash is
    // passed unchanged as the value after "--to".
    EXPECT_EQ(Arguments, (QStringList{"--utf8", "--attach", "/abs/-x.pdf", "--to", "-r@example.org"}));
}

namespace {

struct MailExit {
    const char* Name;
    const char* Exit;
    int Result;
};

// Statuses 2 and 5 have results of their own, 11 and 12; the failures 1, 3 and 4 share the general
// result 2.
const MailExit kMailExits[] = {{"Exit0", "0", 0}, {"Exit1", "1", 2}, {"Exit2", "2", 11},
                               {"Exit3", "3", 2}, {"Exit4", "4", 2}, {"Exit5", "5", 12}};

// Takes WithParamInterface because SendMailTest already derives from Test; TestWithParam would
// bring in a second Test base.
class SendMailExitStatus : public SendMailTest, public ::testing::WithParamInterface<MailExit> {};

} // namespace

TEST_P(SendMailExitStatus, BecomesTheMapiResult)
{
    const MailExit& C = GetParam();
    ::setenv("FAKE_MAIL_EXIT", C.Exit, 1);
    EXPECT_EQ(Send({}, {}, QStringLiteral("a.pdf")), C.Result) << C.Exit;
}

INSTANTIATE_TEST_SUITE_P(Statuses, SendMailExitStatus, ::testing::ValuesIn(kMailExits), kestrova::test::RowName());

// A folder on PATH without the program and an empty PATH must give the same answer, distinct from
// the results for exit statuses above.
TEST_F(SendMailTest, MissingMailProgramAnswersMinusOne)
{
    fs::remove(Scratch_ / "bin" / "xdg-email");
    EXPECT_EQ(Send(QStringLiteral("s"), {}, QStringLiteral("a.pdf")), foundation::MapiLibraryNotLoaded);
    ::setenv("PATH", "", 1);
    EXPECT_EQ(Send(QStringLiteral("s"), {}, QStringLiteral("a.pdf")), foundation::MapiLibraryNotLoaded);
}

} // namespace
