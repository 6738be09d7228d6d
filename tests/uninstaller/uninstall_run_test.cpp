// The uninstaller's run without its window: the start's checks, the hand-over from the
// install folder to the temporary copy, the modules-in-use check, and the utility's run
// with its verb and exit code, against the stand-in programs of a private root.

#include "uninstaller_fixture.h"

#include "uninstaller/single_instance.h"
#include "utility/product_file_names.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <QProcess>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace uninstaller;
using kestrova::test::StartList;
using kestrova::test::UninstallerTest;

// The stand-in holding a file open or a named mutex until it is destroyed.
class Holder {
public:
    Holder(const char* What, const std::string& Argument)
    {
        Process_.start(QStringLiteral(STUB_PROGRAM_PATH),
                       {QString::fromLatin1(What), QString::fromStdString(Argument)});
        Ready_ = Process_.waitForReadyRead(-1) && Process_.readAll().startsWith("ready");
    }
    ~Holder()
    {
        Process_.closeWriteChannel();
        Process_.waitForFinished(-1);
    }
    bool Ready() const { return Ready_; }

private:
    QProcess Process_;
    bool Ready_ = false;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const std::string& File)
{
    std::ifstream In(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

class UninstallRunTest : public UninstallerTest {};

TEST_F(UninstallRunTest, GoesOnOnlyWithTheRightsToChangeTheMachine)
{
    for (const auto& [Registry, Drivers] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
        TUninstallRun Run({});
        TUninstallFacts Facts = FactsFrom(Root.Base().string() + "/");
        // The init-capture makes a copy under the same name, because C++17 does not let a lambda
        // capture a structured binding directly.
        Facts.MachineRegistryWritable = [Registry = Registry] { return Registry; };
        Facts.CanLoadDrivers = [Drivers = Drivers] { return Drivers; };
        const TStartUp StartUp = Run.Prepare(Facts);
        // One right alone is not enough: {true, false} must give something other than Ready and
        // set FNoRun.
        EXPECT_EQ(StartUp == TStartUp::Ready, Registry && Drivers) << Registry << Drivers;
        EXPECT_EQ(Run.FNoRun, !(Registry && Drivers));
    }
}

TEST_F(UninstallRunTest, WithoutAPrivateTemporaryFolderNothingHappens)
{
    // Someone else's folder under the private folder's name: there is none then.
    fs::create_directories(Root.Base() / "elsewhere");
    // PrivateTemp() ends with "/", which has to go so that the link itself gets the name, such as
    // "kestrova-1000".
    fs::create_directory_symlink(Root.Base() / "elsewhere", PrivateTemp().substr(0, PrivateTemp().size() - 1));
    TUninstallRun Run({"/S"});
    EXPECT_EQ(Run.Prepare(FactsFrom(Root.Base().string() + "/")), TStartUp::NoTempFolder);
    EXPECT_TRUE(Run.FNoRun);
    EXPECT_EQ(Run.ExitCode(), 1);
}

TEST_F(UninstallRunTest, FromTheInstallFolderTheTemporaryCopyTakesOver)
{
    // The install folder also under another name: the same folder counts.
    fs::create_directory_symlink(Install(), Root.Base() / "linked");
    // Relaunch tells whether the run is to start the copy itself. With /MSI the copy is made but
    // not started, so FRelaunchFile stays empty.
    struct Case {
        std::vector<std::string> Arguments;
        std::string StoredPath; // the product key's "Path"
        std::string Started;    // the executable's folder
        bool Relaunch;
        int ExitCode;
    };
    const Case Cases[] = {
        {{}, Install(), Install(), true, 0},
        {{"/srv"}, Install(), Install(), true, 0},
        {{"/S"}, "  " + Install() + " ", Install(), true, 0},
        {{"/S"}, Install(), (Root.Base() / "linked").string() + "/", true, 0},
        {{"/MSI"}, Install(), Install(), false, 0},
    };
    for (const Case& C : Cases) {
        SetInstallFolder(C.StoredPath);
        // Clears the copy left by the previous case, so that the comparison below sees one made by
        // this run.
        fs::remove_all(PrivateTemp());
        TUninstallRun Run(C.Arguments);
        // The padded "Path" must match after its blanks are dropped, and the linked folder must
        // match although its text differs from the stored path.
        EXPECT_EQ(Run.Prepare(FactsFrom(C.Started)), TStartUp::FromInstallFolder)
            << C.Started << " " << Run.FInstallFolder << " " << Run.FExeFolder;
        EXPECT_TRUE(Run.FNoRun);
        EXPECT_EQ(Run.FRelaunch, C.Relaunch);
        EXPECT_EQ(Run.FRelaunchFile, C.Relaunch ? PrivateTemp() + "uninstall" : "");
        EXPECT_TRUE(ReadAll(PrivateTemp() + "uninstall") == ReadAll(Install() + "uninstall")) << "the copy is made";
        EXPECT_EQ(Run.ExitCode(), Run.FInteractive ? 0 : C.ExitCode);
    }
    // Prepare() makes the copy and records it in FRelaunchFile, while the start itself is left to
    // RelaunchFromTemp().
    EXPECT_EQ(Starts(), StartList{}) << "nothing is started before the program ends";

    // Without the uninstaller in the install folder there is nothing to hand over to.
    SetInstallFolder(Install());
    fs::remove(Install() + "uninstall");
    TUninstallRun Run({"/SRV"});
    EXPECT_EQ(Run.Prepare(FactsFrom(Install())), TStartUp::FromInstallFolder);
    EXPECT_FALSE(Run.FRelaunch);
    EXPECT_EQ(Run.ExitCode(), 1);
}

TEST_F(UninstallRunTest, TheCopyStartsWithTheArgumentsUpperCasedAndSplitAtBlanks)
{
    // "/srv" arrives as "/SRV", and the single argument " a b " arrives as two, "A" and "B", with
    // no empty ones from the outer blanks.
    TUninstallRun Run({"/srv", " a b "});
    ASSERT_EQ(Run.Prepare(FactsFrom(Install())), TStartUp::FromInstallFolder);
    ASSERT_TRUE(Run.FRelaunch);
    pid_t Child = 0;
    ASSERT_TRUE(Run.RelaunchFromTemp(&Child));
    int Status = 0;
    // The child runs on its own, so its line in the log can be relied on only after it has ended.
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_EQ(Starts(), (StartList{{PrivateTemp() + "uninstall", "/SRV", "A", "B"}}));
}

namespace {

// Result is the utility's code as kept in FUtilResult. The uninstaller's own exit code can differ
// from it, as an interactive run ends with 0.
struct UtilityRun {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Exit;
    const char* Verb;
    int Result;
};

const UtilityRun kUtilityRuns[] = {
    {"InteractiveRemoved", {}, "0", "/AU", 0},
    {"SilentRemoved", {"/S"}, "0", "/AU", 0},
    {"ServiceRetryLater", {"/SRV"}, "11", "/AU", 11},
    {"InstallerFinishAfterRestart", {"/MSI"}, "2", "/AUM", 2},
    {"InteractiveFinishAfterRestart", {}, "10", "/AU", 10},
    {"InteractiveKilled", {}, "kill", "/AU", 128 + 9},
};

class UninstallRunUtility : public UninstallRunTest, public ::testing::WithParamInterface<UtilityRun> {};

} // namespace

// Follows one run from Prepare() through the utility to the clean-up.
// InteractiveFinishAfterRestart, for example, keeps 10 in FUtilResult, ends with exit code 0 and
// leaves the copy in place.
TEST_P(UninstallRunUtility, CopyRunsWithItsVerbAndItsCodeIsRead)
{
    const UtilityRun& C = GetParam();
    fs::remove(StubLog);
    StubExit(C.Exit);
    TUninstallRun Run(C.Arguments);
    // The base folder is not the install folder, so no hand-over takes place and the run is ready
    // to work.
    ASSERT_EQ(Run.Prepare(FactsFrom(Root.Base().string() + "/")), TStartUp::Ready);
    std::vector<TProgressStep> Steps;
    if (Run.FSilent)
        Run.SilentUninstall();
    else
        Run.RunUninstallUtility([&](TProgressStep Step) { Steps.push_back(Step); });
    EXPECT_EQ(Run.FUtilResult, C.Result) << C.Exit;
    // Exactly the copy in the private folder runs.
    EXPECT_EQ(Starts(), (StartList{{PrivateTemp() + "tessix", C.Verb}}));
    // The progress steps must come in exactly this order. SilentUninstall() takes no callback, so
    // a silent run leaves the list empty.
    if (Run.FInteractive)
        EXPECT_EQ(Steps, (std::vector{TProgressStep::Begin, TProgressStep::OneTenth, TProgressStep::ThreeTenths,
                                      TProgressStep::End}));
    else
        EXPECT_TRUE(Steps.empty());
    EXPECT_EQ(Run.ExitCode(), Run.FInteractive ? 0 : C.Result);
    // The copy goes after a removal only.
    Run.DeleteUtilityCopy();
    // Whether the copy goes depends on the utility's result, not on the exit code: an interactive
    // run with result 10 exits with 0 and still keeps it.
    EXPECT_EQ(fs::exists(PrivateTemp() + "tessix"), C.Result != 0) << C.Exit;
}

INSTANTIATE_TEST_SUITE_P(Runs, UninstallRunUtility, ::testing::ValuesIn(kUtilityRuns), kestrova::test::RowName());

TEST_F(UninstallRunTest, WithoutAnInstallFolderNothingIsRun)
{
    // A utility where the uninstaller runs and in the current folder is never taken.
    Copy(STUB_PROGRAM_PATH, Root.Base() / "tessix");
    ASSERT_EQ(::chdir(Root.Base().c_str()), 0);
    // The empty string stands for a missing "Path". A relative path and one of blanks alone must
    // count as no install folder too.
    for (const std::string& Stored : {std::string(), std::string("programfiles/Kestrova/"), std::string("  ")}) {
        if (Stored.empty())
            RemoveInstallFolder();
        else
            SetInstallFolder(Stored);
        TUninstallRun Run({"/S"});
        ASSERT_EQ(Run.Prepare(FactsFrom(Root.Base().string() + "/")), TStartUp::Ready) << Stored;
        EXPECT_EQ(Run.FInstallFolder, "");
        EXPECT_FALSE(Run.CollectModulesInUse());
        EXPECT_EQ(Run.RunUninstallUtility(), 1);
        EXPECT_EQ(Run.ExitCode(), 1);
    }
    // The current folder belongs to the whole process, so it is moved out of the private root
    // before later tests run.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(Starts(), StartList{});

    // The same when the install folder holds no utility.
    SetInstallFolder(Install());
    fs::remove(Install() + "tessix");
    TUninstallRun Run({});
    ASSERT_EQ(Run.Prepare(FactsFrom(Root.Base().string() + "/")), TStartUp::Ready);
    std::vector<TProgressStep> Steps;
    EXPECT_EQ(Run.RunUninstallUtility([&](TProgressStep Step) { Steps.push_back(Step); }), 1);
    // Begin is still paired with End, but the steps between them are left out when there is no
    // utility to run.
    EXPECT_EQ(Steps, (std::vector{TProgressStep::Begin, TProgressStep::End}));
    EXPECT_EQ(Starts(), StartList{});
}

TEST_F(UninstallRunTest, TheCheckStopsOnlyWhileAModuleIsInUse)
{
    TUninstallRun Idle({});
    ASSERT_EQ(Idle.Prepare(FactsFrom(Root.Base().string() + "/")), TStartUp::Ready);
    // Entering wsCheck looks for modules in use at once. With none found, the state moves on to
    // wsWork in the same call and the work is marked as pending.
    Idle.SetWizardState(wsCheck);
    EXPECT_EQ(Idle.FWizardState, wsWork) << "nothing in use: straight on to the work";
    EXPECT_TRUE(Idle.FWorkPending);
    EXPECT_TRUE(Idle.FModulesInUse.empty());

    for (const char* Module : {utility::ControlModule, utility::OfficeAddinModule, utility::BrowserAddinModule}) {
        // The holder lives for one pass of the loop, so one module is held at a time and the
        // expected count is exactly 1.
        Holder Held("--hold", Install() + Module);
        ASSERT_TRUE(Held.Ready());
        TUninstallRun Run({});
        ASSERT_EQ(Run.Prepare(FactsFrom(Root.Base().string() + "/")), TStartUp::Ready);
        Run.SetWizardState(wsCheck);
        EXPECT_EQ(Run.FWizardState, wsCheck) << Module;
        EXPECT_FALSE(Run.FWorkPending);
        EXPECT_EQ(Run.FModulesInUse.size(), 1u);
    }
}

TEST_F(UninstallRunTest, OneUninstallerAtATime)
{
    const std::string Name(UninstallMutexName);
    {
        // The inner block ends the other process and so frees the mutex before this process asks
        // for it.
        Holder Other("--mutex", Name);
        ASSERT_TRUE(Other.Ready());
        EXPECT_FALSE(SingleInstance(Name));
    }
    EXPECT_TRUE(SingleInstance(Name));
    // Asking again in the process that holds the mutex succeeds, whereas the other process below
    // is turned away.
    EXPECT_TRUE(SingleInstance(Name)) << "held already";
    {
        Holder Other("--mutex", Name);
        EXPECT_FALSE(Other.Ready()) << "held by this process";
    }
    // The hold outlasts the SingleInstance() calls, so it must be given up here before another
    // process can take the name.
    ReleaseSingleInstance();
    Holder Other("--mutex", Name);
    EXPECT_TRUE(Other.Ready());
}

} // namespace
