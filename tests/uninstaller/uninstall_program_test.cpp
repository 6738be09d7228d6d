// The uninstall program itself, run silently (no window system is needed for that) in
// a private root: its exit code, the verb the utility gets, the hand-over from the
// install folder, and the single instance.

#include "uninstaller_fixture.h"

#include "platform/process_start.h"
#include "uninstaller/single_instance.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <QProcess>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kestrova::test::StartList;
using kestrova::test::UninstallerTest;

class UninstallProgramTest : public UninstallerTest {
protected:
    // The base constructor has already built this process's QApplication, so the changes here
    // reach just the programs started later.
    UninstallProgramTest()
    {
        // Silent runs need no display: make sure none is used.
        Root.Environment().Unset("DISPLAY");
        Root.Environment().Unset("WAYLAND_DISPLAY");
        // Without this, an offscreen platform chosen for the test executable would be inherited,
        // and a silent run that opened a window would go unnoticed.
        Root.Environment().Unset("QT_QPA_PLATFORM");
    }

    // Starts the program, waits for it and hands back its exit code. A failed start is recorded
    // with EXPECT_TRUE, since the bare return inside an ASSERT macro does not compile in a
    // function that returns a value.
    int Run(const std::string& Program, const std::vector<std::string>& Arguments)
    {
        std::uint32_t ExitCode = 0;
        EXPECT_TRUE(platform::StartProgram(Program, Arguments, true, ExitCode));
        return static_cast<int>(ExitCode);
    }
};

namespace {

struct SilentRun {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Exit;
    const char* Verb;
    int ExitCode;
};

// The code passes through unchanged except for "kill": SIGKILL is signal 9, so 128 + 9 = 137 is
// expected, as a shell reports it. /MSI turns the verb into /AUM, and the other arguments give
// /AU.
const SilentRun kSilentRuns[] = {
    {"SilentRemoved", {"/S"}, "0", "/AU", 0},
    {"LowerCaseSilentFinishAfterRestart", {"/s"}, "10", "/AU", 10},
    {"ServiceFinishAfterRestart", {"/SRV"}, "2", "/AU", 2},
    {"InstallerRemoved", {"/MSI"}, "0", "/AUM", 0},
    {"InstallerRetryLater", {"/MSI"}, "11", "/AUM", 11},
    {"SilentKilled", {"/S"}, "kill", "/AU", 128 + 9},
};

class UninstallProgramSilentRun : public UninstallProgramTest, public ::testing::WithParamInterface<SilentRun> {};

} // namespace

TEST_P(UninstallProgramSilentRun, EndsWithTheUtilitysCode)
{
    const SilentRun& C = GetParam();
    fs::remove(StubLog);
    StubExit(C.Exit);
    EXPECT_EQ(Run(UNINSTALL_PATH, C.Arguments), C.ExitCode) << C.Exit;
    // The path shows that the copy ran, not the utility in the install folder. For
    // InstallerRetryLater the list is one start of the copy with "/AUM", the exit code is 11 and
    // the copy stays.
    EXPECT_EQ(Starts(), (StartList{{PrivateTemp() + "tessix", C.Verb}})) << C.Exit;
    EXPECT_EQ(fs::exists(PrivateTemp() + "tessix"), C.ExitCode != 0) << "the copy goes after a removal only";
}

INSTANTIATE_TEST_SUITE_P(Runs, UninstallProgramSilentRun, ::testing::ValuesIn(kSilentRuns), kestrova::test::RowName());

TEST_F(UninstallProgramTest, WithoutAnInstallFolderNothingRuns)
{
    // Without an install folder nothing runs, and the failure shows in the code.
    fs::remove(StubLog);
    RemoveInstallFolder();
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/S"}), 1);
    EXPECT_EQ(Starts(), StartList{});
}

TEST_F(UninstallProgramTest, ARootRunRefusesATemporaryFolderAUserCouldSwap)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the attacker as another user, which only the superuser can";
    // Root's temporary folder lies in a folder a user owns (as after "su" without "-").
    // The user has a folder with a program of their own ready, and puts it in place of
    // root's private folder the moment that is made.
    constexpr int OtherUser = 65534;
    const fs::path Users = Root.Base() / "user";
    const fs::path Planted = Users / "planted";
    const fs::path Ran = Root.Base() / "ran-as-root";
    fs::create_directories(Planted);
    // The script leaves a mark file if it is ever run. The unnamed stream closes at the end of the
    // statement, so the script is complete before its mode and owner change.
    std::ofstream(Planted / "tessix") << "#!/bin/sh\ntouch '" << Ran.string() << "'\n";
    fs::permissions(Planted / "tessix", fs::perms::owner_all);
    for (const fs::path& Path : {Users, Planted, Planted / "tessix"})
        ASSERT_EQ(::chown(Path.c_str(), OtherUser, OtherUser), 0);
    // The other user needs search permission on the base folder to reach the folder inside it.
    fs::permissions(Root.Base(), fs::perms::others_exec, fs::perm_options::add);
    Root.Environment().Set("TMPDIR", Users.string());
    // This must match the name the uninstaller builds from its effective user id, "kestrova-0" for
    // root, or the helper would watch for the wrong folder.
    const fs::path Private = Users / ("kestrova-" + std::to_string(::geteuid()));
    QProcess User;
    User.start(QStringLiteral(TEST_HELPER_PATH),
               {QStringLiteral("--as-user"), QString::number(OtherUser), QStringLiteral("--watch"),
                QString::fromStdString(Users.string()), QStringLiteral("--swap"),
                QString::fromStdString(Private.string()), QStringLiteral("--with-folder"),
                QString::fromStdString(Planted.string())});
    // The uninstaller may start only once the helper is watching, or the folder could come and go
    // unseen and the test would prove nothing.
    ASSERT_TRUE(User.waitForReadyRead(-1)); // "ready"

    QProcess Uninstall;
    Uninstall.start(QStringLiteral(UNINSTALL_PATH), {QStringLiteral("/S")});
    ASSERT_TRUE(Uninstall.waitForFinished(-1));
    EXPECT_EQ(Uninstall.exitCode(), 1);
    const std::string Said = Uninstall.readAllStandardError().toStdString();
    EXPECT_NE(
        Said.find("uninstall: no private temporary folder: " + Users.string() + " may be changed by another user"),
        std::string::npos)
        << Said;
    EXPECT_EQ(Starts(), StartList{});
    User.closeWriteChannel();
    ASSERT_TRUE(User.waitForFinished(-1));
    EXPECT_EQ(User.exitCode(), 0);
    // The missing mark shows that the planted program did not run, and the missing private folder
    // that the refusal came before anything was made or swapped in.
    EXPECT_FALSE(fs::exists(Ran));
    EXPECT_FALSE(fs::exists(Private));
}

TEST_F(UninstallProgramTest, FromTheInstallFolderAnInstallerGetsTheCopyAndNothingRuns)
{
    Copy(UNINSTALL_PATH, Install() + "uninstall");
    EXPECT_EQ(Run(Install() + "uninstall", {"/MSI"}), 0);
    EXPECT_TRUE(fs::exists(PrivateTemp() + "uninstall"));
    EXPECT_EQ(Starts(), StartList{});
    EXPECT_FALSE(fs::exists(PrivateTemp() + "tessix"));
}

TEST_F(UninstallProgramTest, ASecondUninstallerEndsAtOnce)
{
    QProcess Other;
    Other.start(QStringLiteral(STUB_PROGRAM_PATH),
                {QStringLiteral("--mutex"),
                 QString::fromLatin1(uninstaller::UninstallMutexName.data(), uninstaller::UninstallMutexName.size())});
    // Waits for the holder's first output, so that the runs below meet a mutex that is already
    // taken.
    ASSERT_TRUE(Other.waitForReadyRead(-1));
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/S"}), 1);
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/MSI"}), 1);
    EXPECT_EQ(Starts(), StartList{});
    Other.closeWriteChannel();
    ASSERT_TRUE(Other.waitForFinished(-1));
    // The same call now succeeds, which ties the earlier code 1 to the held mutex and not to the
    // setup.
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/S"}), 0);
}

} // namespace
