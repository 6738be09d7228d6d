// The uninstall program itself, run silently (no window system is needed for that) in
// a private root: its exit code, the verb the utility gets, the hand-over from the
// install folder, and the single instance.

#include "uninstaller_fixture.h"

#include "platform/process_start.h"
#include "uninstaller/single_instance.h"
#include "test_paths.h"

#include <QProcess>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using kestrova::test::StartList;
using kestrova::test::UninstallerTest;

class UninstallProgramTest : public UninstallerTest {
protected:
    UninstallProgramTest()
    {
        // Silent runs need no display: make sure none is used.
        Root.Environment().Unset("DISPLAY");
        Root.Environment().Unset("WAYLAND_DISPLAY");
        Root.Environment().Unset("QT_QPA_PLATFORM");
    }

    int Run(const std::string& Program, const std::vector<std::string>& Arguments)
    {
        std::uint32_t ExitCode = 0;
        EXPECT_TRUE(platform::StartProgram(Program, Arguments, true, ExitCode));
        return static_cast<int>(ExitCode);
    }
};

TEST_F(UninstallProgramTest, SilentRunsEndWithTheUtilitysCode)
{
    struct Case {
        std::vector<std::string> Arguments;
        std::string Exit;
        const char* Verb;
        int ExitCode;
    };
    const Case Cases[] = {
        {{"/S"}, "0", "/AU", 0},    {{"/s"}, "10", "/AU", 10},    {{"/SRV"}, "2", "/AU", 2},
        {{"/MSI"}, "0", "/AUM", 0}, {{"/MSI"}, "11", "/AUM", 11}, {{"/S"}, "kill", "/AU", 128 + 9},
    };
    for (const Case& C : Cases) {
        fs::remove(StubLog);
        StubExit(C.Exit);
        EXPECT_EQ(Run(UNINSTALL_PATH, C.Arguments), C.ExitCode) << C.Exit;
        EXPECT_EQ(Starts(), (StartList{{PrivateTemp() + "tessix", C.Verb}})) << C.Exit;
        EXPECT_EQ(fs::exists(PrivateTemp() + "tessix"), C.ExitCode != 0) << "the copy goes after a removal only";
    }

    // Without an install folder nothing runs, and the failure shows in the code.
    fs::remove(StubLog);
    RemoveInstallFolder();
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/S"}), 1);
    EXPECT_EQ(Starts(), StartList{});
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
    ASSERT_TRUE(Other.waitForReadyRead(-1));
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/S"}), 1);
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/MSI"}), 1);
    EXPECT_EQ(Starts(), StartList{});
    Other.closeWriteChannel();
    ASSERT_TRUE(Other.waitForFinished(-1));
    EXPECT_EQ(Run(UNINSTALL_PATH, {"/S"}), 0);
}

} // namespace
