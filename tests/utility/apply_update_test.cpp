#include "foundation/product_settings.h"
#include "installation_fixture.h"
#include "platform/registry.h"
#include "utility/private_temp.h"
#include "utility/product_file_names.h"
#include "utility/product_values.h"
#include "platform/process_start.h"
#include "utility/program/exit_codes.h"
#include "utility/program/update_folder_check.h"
#include "utility/program_closing.h"
#include "utility/shortcuts.h"
#include "utility/version_info.h"
#include "test_paths.h"
#include "support/row_name.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

namespace fs = std::filesystem;
using kestrova::test::HelperProcess;
using kestrova::test::InstallationTest;
using kestrova::test::WatchedRun;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

constexpr const char* UninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova";

// An installed product 4.1.10 (class 2002) and an unpacked update 4.1.11 of the same
// class in the product's update folder; the utility runs from the private temporary
// folder.
class ApplyUpdateTest : public InstallationTest {
protected:
    ApplyUpdateTest()
    {
        Stamped(Install + utility::ServiceProgram, 4, 1, 10, 2002, "2002");
        Patch = Slashed(Root.Root() / "programdata" / "KSTV" / "Patch" / "update");
        PlaceUpdate();
        SetProductDword("OptionFA", 1);

        const std::string Temp = utility::PrivateTempFolder();
        EXPECT_FALSE(Temp.empty());
        fs::copy_file(TESSIX_PATH, Temp + "tessix", fs::copy_options::overwrite_existing);
        Facts.ExePath = Temp + "tessix";
        // The folders every run makes are there before the tests look.
        EXPECT_EQ(RunVerb("OIN"), utility::ExitDone);
    }
    // The unpacked update 4.1.11 in the update folder, named by "PatchPath".
    void PlaceUpdate()
    {
        fs::remove_all(Patch);
        Stamped(Patch + utility::ServiceProgram, 4, 1, 11, 2002, "2002");
        for (const char* Module : {utility::ControlModule, utility::BrowserAddinModule})
            fs::copy_file(MODULE_RECORDING, Patch + Module);
        WriteFile(Patch + "brevane.exe", "new viewer");
        WriteFile(Patch + "help/kstv40en.chm", "new help");
        WriteFile(Patch + "gdiplus.dll", "system library");
        RegKey Update;
        EXPECT_EQ(Update.Create(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::AllAccess), ERROR_SUCCESS);
        EXPECT_EQ(Update.SetString("PatchPath", Patch), ERROR_SUCCESS);
    }
    // What runs leave of an update on their way: copies in the temporary folder, folders
    // beside the install folder and beside the update folder.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> Names;
        const auto Look = [&](const fs::path& Folder, const std::string& Start) {
            for (const fs::directory_entry& Entry : fs::directory_iterator(Folder))
                if (Entry.path().filename().string().starts_with(Start))
                    Names.push_back(Entry.path().string());
        };
        Look(utility::PrivateTempFolder(), "update-");
        Look(fs::path(Install).parent_path().parent_path(), ".Kestrova.");
        Look(Parent(), ".update.");
        return Names;
    }
    // The install folder's files and their contents.
    std::map<std::string, std::string> Installed() const
    {
        std::map<std::string, std::string> Files;
        for (const auto& [Name, Content] : Listing())
            if (Name.starts_with("root/programfiles/Kestrova/"))
                Files[Name.substr(std::string("root/programfiles/Kestrova/").size())] = Content;
        return Files;
    }
    static std::string UninstallValue(const std::string& Name)
    {
        RegKey Entry;
        std::string Value;
        if (Entry.Open(RegRoot::LocalMachine, UninstallKey, RegAccess::Read) != ERROR_SUCCESS)
            return "<no key>";
        if (Entry.QueryString(Name, Value) != ERROR_SUCCESS)
            return "<none>";
        return Value;
    }
    static std::string PatchPathValue()
    {
        RegKey Update;
        std::string Value;
        if (Update.Open(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::Read) != ERROR_SUCCESS ||
            Update.QueryString("PatchPath", Value) != ERROR_SUCCESS)
            return "<none>";
        return Value;
    }
    // The folder that holds the update folder.
    fs::path Parent() const { return fs::path(Patch).parent_path().parent_path(); }
    std::string Patch;
};

TEST_F(ApplyUpdateTest, ReplacesTheInstalledFilesAndRedoesTheRegistrations)
{
    WriteFile(Install + ".settings", "kept");
    SetProductDword("SvcInstall", 1);
    ForgetRegistrations();
    EXPECT_EQ(RunVerb("AI"), utility::ExitDone);

    // The old files are gone, the update's are there, but the system library.
    const auto Files = Installed();
    EXPECT_FALSE(Files.contains(utility::UtilityProgram));
    EXPECT_FALSE(Files.contains(utility::OfficeAddinModule));
    EXPECT_FALSE(Files.contains("gdiplus.dll"));
    EXPECT_FALSE(fs::exists(Patch + "gdiplus.dll"));
    EXPECT_EQ(Files.at("help/kstv40en.chm"), "new help");
    EXPECT_EQ(Files.at(".settings"), "kept");
    int Class = 0, Major = 0, Minor = 0, Release = 0;
    EXPECT_TRUE(utility::GetFileProductVersion(Install + utility::ServiceProgram, Class, Major, Minor, Release));
    EXPECT_EQ(Release, 11);
    EXPECT_EQ(Registrations(), std::vector<std::string>({"register " + Install + utility::BrowserAddinModule,
                                                         "register " + Install + utility::ControlModule}));
    // The update folder is emptied, its value and the run-once verb are gone.
    EXPECT_TRUE(fs::is_empty(Patch));
    EXPECT_EQ(PatchPathValue(), "<none>");
    EXPECT_EQ(ProductString("RunOnce"), "<none>");
    EXPECT_EQ(ProductString("AddinPath"), "<none>");
    EXPECT_EQ(utility::GetServiceInstallStatus(), 3u);
    // The registry knows the new version; the Run entry is quoted.
    EXPECT_EQ(UninstallValue("DisplayVersion"), "4.1.11");
    EXPECT_EQ(UninstallValue("UninstallString"), Install + utility::UninstallProgram);
    RegKey Startup;
    std::string Tray;
    ASSERT_EQ(
        Startup.Open(RegRoot::LocalMachine, "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", RegAccess::Read),
        ERROR_SUCCESS);
    ASSERT_EQ(Startup.QueryString("Kestrova", Tray), ERROR_SUCCESS);
    EXPECT_EQ(Tray, "\"" + Install + utility::TrayProgram + "\"");
    EXPECT_TRUE(fs::exists(utility::ProgramsSubfolder("Kestrova") + "/Kestrova.desktop"));
    // The pause after closing the programs was asked for, not slept.
    EXPECT_EQ(Sleeper.Count, 1);
}

TEST_F(ApplyUpdateTest, AnUnsafeUpdateFolderIsRefusedBeforeAnythingChanges)
{
    struct Case {
        const char* What;
        std::function<void()> Spoil;
        std::function<void()> Mend;
    } Cases[] = {
        {"a link", [&] { fs::create_symlink("/etc/passwd", Patch + "help/link"); },
         [&] { fs::remove(Patch + "help/link"); }},
        {"a world-writable file",
         [&] { fs::permissions(Patch + "brevane.exe", fs::perms::others_write, fs::perm_options::add); },
         [&] { fs::permissions(Patch + "brevane.exe", fs::perms::others_write, fs::perm_options::remove); }},
        {"a group-writable folder",
         [&] { fs::permissions(Patch + "help", fs::perms::group_write, fs::perm_options::add); },
         [&] { fs::permissions(Patch + "help", fs::perms::group_write, fs::perm_options::remove); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo((Patch + "pipe").c_str(), 0600), 0); },
         [&] { fs::remove(Patch + "pipe"); }},
        {"a foreign owner", [&] { ASSERT_EQ(::lchown((Patch + "brevane.exe").c_str(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::lchown((Patch + "brevane.exe").c_str(), ::geteuid(), ::getegid()), 0); }},
        // Whoever may write a folder on the way can put another update in its place.
        {"a parent others may write",
         [&] { fs::permissions(Parent(), fs::perms::others_write, fs::perm_options::add); },
         [&] { fs::permissions(Parent(), fs::perms::others_write, fs::perm_options::remove); }},
        {"a grandparent its group may write",
         [&] { fs::permissions(Parent().parent_path(), fs::perms::group_write, fs::perm_options::add); },
         [&] { fs::permissions(Parent().parent_path(), fs::perms::group_write, fs::perm_options::remove); }},
        {"a foreign owner's parent", [&] { ASSERT_EQ(::chown(Parent().c_str(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::chown(Parent().c_str(), ::geteuid(), ::getegid()), 0); }},
    };
    const auto Before = Listing();
    for (const Case& Each : Cases) {
        if (std::string(Each.What).find("foreign owner") != std::string::npos && ::geteuid() != 0)
            continue;
        Each.Spoil();
        const auto Spoiled = Listing();
        EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateFolderUnusable) << Each.What;
        EXPECT_EQ(Changes(Spoiled, Listing()), std::vector<std::string>()) << Each.What;
        EXPECT_EQ(ProductString("RunOnce"), "<none>") << Each.What;
        Each.Mend();
    }
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
    // An update folder reached through a link is refused too.
    fs::create_symlink(Patch, Root.Base() / "linked-update");
    RegKey Update;
    ASSERT_EQ(Update.Open(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Update.SetString("PatchPath", (Root.Base() / "linked-update").string()), ERROR_SUCCESS);
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateFolderUnusable);
    // A sound folder outside the product's folders is not one: it would be emptied.
    const fs::path Elsewhere = Root.Base() / "elsewhere";
    fs::copy(Patch, Elsewhere, fs::copy_options::recursive);
    ASSERT_EQ(Update.SetString("PatchPath", Elsewhere.string()), ERROR_SUCCESS);
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateFolderUnusable);
    EXPECT_TRUE(fs::exists(Elsewhere / "brevane.exe"));
    EXPECT_TRUE(Registrations().empty());
}

// Runs a command line through the shell in another process and waits for its end.
void RunElsewhere(const std::vector<std::string>& Arguments)
{
    std::uint32_t ExitCode = 1;
    ASSERT_TRUE(platform::StartProgram("/bin/sh", Arguments, true, ExitCode));
    ASSERT_EQ(ExitCode, 0u);
}

// The copy seam, put back however the test ends.
struct CopyHookInPlace {
    explicit CopyHookInPlace(utility::UpdateCopyHook Hook) { utility::SetUpdateCopyHookForTesting(std::move(Hook)); }
    ~CopyHookInPlace() { utility::SetUpdateCopyHookForTesting(nullptr); }
};

TEST_F(ApplyUpdateTest, AFolderSwappedAtTheMomentOfTheCopyIsRefusedAndNothingIsInstalled)
{
    // Another update, ready beside the real one, with its own module in it.
    const fs::path Planted = Parent() / "planted";
    fs::copy(Patch, Planted, fs::copy_options::recursive);
    WriteFile(Planted / "brevane.exe", "planted viewer");
    const fs::path Away = Parent() / "away";
    const auto Before = Installed();
    ForgetRegistrations();
    bool Swapped = false;
    CopyHookInPlace Hook([&](utility::UpdateCopy Phase, const std::string&) {
        // As the first file is about to be copied, another process renames the checked
        // folder away and puts the planted one in its place.
        if (Phase == utility::UpdateCopy::Staging && !Swapped) {
            Swapped = true;
            RunElsewhere({"-c", "mv \"$1\" \"$2\" && mv \"$3\" \"$1\"", "sh", Patch.substr(0, Patch.size() - 1),
                          Away.string(), Planted.string()});
        }
        return true;
    });
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateFolderUnusable);
    EXPECT_TRUE(Swapped);
    EXPECT_EQ(Installed(), Before);
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(ProductString("RunOnce"), "<none>");
    EXPECT_EQ(ReadFile(Patch + "brevane.exe"), "planted viewer");
    EXPECT_EQ(ReadFile(Away / "brevane.exe"), "new viewer");
    // The private copy is gone too.
    for (const fs::directory_entry& Entry : fs::directory_iterator(utility::PrivateTempFolder()))
        EXPECT_FALSE(Entry.path().filename().string().starts_with("update-")) << Entry.path();
}

TEST_F(ApplyUpdateTest, ACopyThatFailsPartWayKeepsTheOldInstallation)
{
    WriteFile(Install + ".settings", "kept");
    const auto Before = Installed();
    int Copied = 0;
    {
        // The third file of the installing copy fails as a full disk would.
        CopyHookInPlace Hook([&](utility::UpdateCopy Phase, const std::string&) {
            return Phase != utility::UpdateCopy::Installing || ++Copied < 3;
        });
        EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateNotFinished);
    }
    EXPECT_EQ(Copied, 3);
    EXPECT_EQ(Installed(), Before);
    EXPECT_EQ(ProductString("RunOnce"), "AI");
    // Nothing half-made is left beside the install folder.
    std::vector<std::string> Beside;
    for (const fs::directory_entry& Entry : fs::directory_iterator(fs::path(Install).parent_path().parent_path()))
        Beside.push_back(Entry.path().filename().string());
    std::sort(Beside.begin(), Beside.end());
    EXPECT_EQ(Beside, std::vector<std::string>({"Kestrova"}));
    // The next attempt installs the update and keeps what the old installation kept.
    EXPECT_EQ(RunVerb("AI"), utility::ExitDone);
    EXPECT_EQ(Installed().at("brevane.exe"), "new viewer");
    EXPECT_EQ(Installed().at(".settings"), "kept");
    EXPECT_FALSE(Installed().contains(utility::UtilityProgram));
}

TEST_F(ApplyUpdateTest, ALockedMachineRegistryStopsTheUpdateBeforeAnyFileChanges)
{
    platform::SetRegistryBusyTimeout(std::chrono::milliseconds(100));
    const auto Before = Installed();
    ForgetRegistrations();
    {
        HelperProcess Holder({"--hold-sqlite", (Root.Root() / "registry" / "machine.db").string()});
        ASSERT_TRUE(Holder.Ready());
        EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateNotFinished);
    }
    platform::SetRegistryBusyTimeout(std::chrono::seconds(10));
    EXPECT_EQ(Installed(), Before);
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(PatchPathValue(), Patch);
}

TEST_F(ApplyUpdateTest, AnOlderUpdateOrOneFromTheInstallFolderChangesNothing)
{
    fs::remove(Patch + utility::ServiceProgram);
    Stamped(Patch + utility::ServiceProgram, 4, 1, 9, 2002, "2002");
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateFolderUnusable);
    fs::remove(Patch + utility::ServiceProgram);
    Stamped(Patch + utility::ServiceProgram, 4, 2, 0, 2001, "2001");
    EXPECT_EQ(RunVerb("AIU"), utility::ExitUpdateFolderUnusable);
    fs::remove(Patch + utility::ServiceProgram);
    Stamped(Patch + utility::ServiceProgram, 4, 1, 11, 2002, "2002");
    const auto Ready = Listing();
    for (const std::string& Exe :
         {Install + "tessix", Slashed(fs::path(Install).parent_path().parent_path()) + "Kestrova//tessix"}) {
        Facts.ExePath = Exe;
        EXPECT_EQ(RunVerb("AI"), utility::ExitFailed) << Exe;
    }
    EXPECT_EQ(Changes(Ready, Listing()), std::vector<std::string>());
    EXPECT_EQ(ProductString("RunOnce"), "<none>");
    // No update folder at all.
    Facts.ExePath = utility::PrivateTempFolder() + "tessix";
    RegKey Update;
    ASSERT_EQ(Update.Open(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Update.DeleteValue("PatchPath"), ERROR_SUCCESS);
    EXPECT_EQ(RunVerb("AI"), utility::ExitFailed);
}

TEST_F(ApplyUpdateTest, TheDefaultFolderIsNotEmptiedUnderTheUtility)
{
    // No "Path": the default folder is taken, and it is the one the utility runs from.
    RegKey Product;
    ASSERT_EQ(Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Product.DeleteValue("Path"), ERROR_SUCCESS);
    Facts.ExePath = Install + "tessix";
    EXPECT_EQ(RunVerb("AI"), utility::ExitFailed);
    // Without the service program there the default folder is found only by the
    // written "Path": the run stops before emptying it.
    fs::remove(Install + utility::ServiceProgram);
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateNotFinished);
    EXPECT_TRUE(fs::exists(Install + "tessix"));
    EXPECT_TRUE(fs::exists(Install + utility::ControlModule));
    EXPECT_EQ(ProductString("RunOnce"), "AI");
}

TEST_F(ApplyUpdateTest, ARunningProgramLeavesTheUpdateForALaterRun)
{
    SetProductDword("SvcInstall", 1);
    HelperProcess Viewer({"--mutex", utility::ProductProgramEntry(1).Mutexes.front()});
    ASSERT_TRUE(Viewer.Ready());
    const auto Before = Installed();
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateNotFinished);
    EXPECT_EQ(Installed(), Before);
    EXPECT_EQ(ProductString("RunOnce"), "AI");
    EXPECT_EQ(utility::GetServiceInstallStatus(), 2u);
    EXPECT_EQ(PatchPathValue(), Patch);
}

TEST_F(ApplyUpdateTest, AnOldInstallationThatStopsLosesItsOwnEntries)
{
    fs::remove(Install + utility::ServiceProgram);
    Stamped(Install + utility::ServiceProgram, 3, 5, 16, 2002, "2002");
    RegKey Entry;
    ASSERT_EQ(Entry.Create(RegRoot::LocalMachine, UninstallKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Entry.SetString("DisplayName", "old"), ERROR_SUCCESS);
    HelperProcess User({"--open", Install + utility::ControlModule});
    ASSERT_TRUE(User.Ready());
    EXPECT_EQ(RunVerb("AI"), utility::ExitUpdateNotFinished);
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, UninstallKey));
    EXPECT_EQ(ProductString("RunOnce"), "AI");
}

TEST_F(ApplyUpdateTest, WithoutAProductTheUpdateGoesToTheDefaultFolder)
{
    RegKey Product;
    ASSERT_EQ(Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Product.DeleteValue("Path"), ERROR_SUCCESS);
    fs::remove_all(Install);
    EXPECT_EQ(RunVerb("AIM"), utility::ExitDone);
    EXPECT_EQ(ProductString("Path"), Install);
    EXPECT_TRUE(fs::exists(Install + "brevane.exe"));
    // AIM: the installer keeps the uninstall entry.
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, UninstallKey));
}

TEST_F(ApplyUpdateTest, AIUKeepsTheUpdateStateAndAIRRedoesOnlyTheRegistrations)
{
    RegKey Update;
    ASSERT_EQ(Update.Open(RegRoot::LocalMachine, utility::UpdateKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Update.SetString("JobID", "{0B6F1A2C-3D4E-4F50-8A9B-0C1D2E3F4A5B}"), ERROR_SUCCESS);
    EXPECT_EQ(RunVerb("AIU"), utility::ExitDone);
    EXPECT_EQ(PatchPathValue(), Patch);
    EXPECT_TRUE(Update.ValueExists("JobID"));

    ForgetRegistrations();
    const auto Files = Installed();
    EXPECT_EQ(RunVerb("AIR"), utility::ExitDone);
    EXPECT_EQ(Installed(), Files);
    EXPECT_EQ(Registrations(), std::vector<std::string>({"register " + Install + utility::BrowserAddinModule,
                                                         "register " + Install + utility::ControlModule}));
    // A control that cannot be registered leaves "AIR" for a later run.
    fs::remove(Install + utility::ControlModule);
    EXPECT_EQ(RunVerb("AIR"), utility::ExitStoppedPartWay);
    EXPECT_EQ(ProductString("RunOnce"), "AIR");
    Facts.CanLoadDrivers = [] { return false; };
    EXPECT_EQ(RunVerb("AIR"), utility::ExitFailed);
}

namespace {

struct KilledRun {
    const char* name;
    utility::UpdateCopy Phase;
    std::size_t Left; // the private copy, and the folder of the step killed
    int Retried;
};

const KilledRun kKilledRuns[] = {
    {"killed copying the update to the temporary folder", utility::UpdateCopy::Staging, 1, utility::ExitDone},
    {"killed copying the update beside the install folder", utility::UpdateCopy::Installing, 2, utility::ExitDone},
    // The update was installed whole; its folder is used, not an update any more.
    {"killed emptying the update folder", utility::UpdateCopy::Consumed, 2, utility::ExitUpdateFolderUnusable},
    {"killed before an empty update folder took the used one's place", utility::UpdateCopy::MovedAside, 2,
     utility::ExitFailed},
};

class ApplyUpdateKilled : public ApplyUpdateTest, public ::testing::WithParamInterface<KilledRun> {};

} // namespace

TEST_P(ApplyUpdateKilled, LeftoversAreNeverTakenForAnUpdateAndTheNextRunClearsThem)
{
    const KilledRun& Each = GetParam();
    PlaceUpdate();
    // The run, in a process of its own, is killed as it gets there.
    WatchedRun Killed([&] {
        CopyHookInPlace Hook([&](utility::UpdateCopy Phase, const std::string&) {
            if (Phase == Each.Phase)
                ::raise(SIGKILL);
            return true;
        });
        return RunVerb("AI");
    });
    EXPECT_EQ(Killed.Finish(), 128 + SIGKILL);
    EXPECT_EQ(Leftovers().size(), Each.Left);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVerb("AI"), Each.Retried);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Leftovers(), std::vector<std::string>());
    const auto Files = Installed();
    EXPECT_EQ(Files.at("brevane.exe"), "new viewer");
    EXPECT_EQ(Files.at("help/kstv40en.chm"), "new help");
    EXPECT_FALSE(Files.contains(utility::UtilityProgram));
}

INSTANTIATE_TEST_SUITE_P(Runs, ApplyUpdateKilled, ::testing::ValuesIn(kKilledRuns), kestrova::test::RowName());

TEST_F(ApplyUpdateTest, RunsAtTheSameTimeTakeTurns)
{
    const std::string Data = Slashed(Root.Root() / "programdata" / "KSTV");
    struct Case {
        const char* First;
        const char* Second;
        std::function<void(int First, int Second)> Check;
    } Cases[] = {
        // One installs the update; the other finds it used.
        {"AI", "AI",
         [&](int First, int Second) {
             EXPECT_EQ(std::min(First, Second), utility::ExitDone);
             EXPECT_EQ(std::max(First, Second), utility::ExitFailed);
             EXPECT_EQ(Installed().at("brevane.exe"), "new viewer");
             EXPECT_EQ(Installed().at("help/kstv40en.chm"), "new help");
         }},
        // Whichever comes first, the product is gone at the end.
        {"AI", "AU",
         [&](int First, int Second) {
             EXPECT_TRUE(First == utility::ExitDone || First == utility::ExitFailed) << First;
             EXPECT_EQ(Second, utility::ExitDone);
             EXPECT_FALSE(fs::exists(Install));
             EXPECT_EQ(ProductString("Path"), "<none>");
         }},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(std::string(Each.First) + " and " + Each.Second);
        PlaceUpdate();
        // Both runs start while a third holds the lock, and wait; then it dies.
        HelperProcess Third({"--flock", Data});
        ASSERT_TRUE(Third.Ready());
        WatchedRun First([&] { return RunVerb(Each.First); });
        ASSERT_TRUE(First.Says("another run holds the run lock on " + Data + "; waiting")) << First.Said();
        WatchedRun Second([&] { return RunVerb(Each.Second); });
        ASSERT_TRUE(Second.Says("another run holds the run lock on " + Data + "; waiting")) << Second.Said();
        ::kill(Third.Pid(), SIGKILL);
        const int FirstCode = First.Finish(), SecondCode = Second.Finish();
        Each.Check(FirstCode, SecondCode);
    }
}

TEST_F(ApplyUpdateTest, ALockHeldTooLongRefusesTheRunAndOneWhoseHolderDiedIsTaken)
{
    const std::string Data = Slashed(Root.Root() / "programdata" / "KSTV");
    Facts.RunLockWait = std::chrono::milliseconds(20);
    struct Case {
        bool HolderKilled;
        int Code;
        const char* Said;
    } Cases[] = {
        {false, utility::ExitFailed, "still holds the run lock on "},
        {true, utility::ExitDone, ""},
    };
    const auto Before = Installed();
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.HolderKilled ? "the holder killed" : "the holder alive");
        HelperProcess Holder({"--flock", Data});
        ASSERT_TRUE(Holder.Ready());
        if (Each.HolderKilled) {
            ::kill(Holder.Pid(), SIGKILL);
            Holder.Wait();
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunVerb("AI"), Each.Code);
        const std::string Said = testing::internal::GetCapturedStderr();
        if (*Each.Said) {
            EXPECT_NE(Said.find(Each.Said + Data + " after 1 s: refused"), std::string::npos) << Said;
            EXPECT_EQ(Installed(), Before);
            EXPECT_EQ(ProductString("RunOnce"), "<none>");
        }
    }
    EXPECT_EQ(Installed().at("brevane.exe"), "new viewer");
}

TEST_F(ApplyUpdateTest, EachRefusalSaysItsCause)
{
    std::optional<HelperProcess> Viewer;
    struct Case {
        const char* What;
        std::function<void()> Prepare;
        const char* Verb;
        int Code;
        std::string Said;
    } Cases[] = {
        {"a program still running",
         [&] {
             Viewer.emplace(std::vector<std::string>{"--mutex", utility::ProductProgramEntry(1).Mutexes.front()});
             ASSERT_TRUE(Viewer->Ready());
         },
         "AI", utility::ExitUpdateNotFinished,
         "stopped part-way, left for a later run: a program of the product is still running"},
        {"an ordinary user",
         [&] {
             Viewer.reset();
             Facts.CanLoadDrivers = [] { return false; };
         },
         "AI", utility::ExitFailed, "AI changes the machine, which needs the right to load drivers: refused"},
        {"an ordinary user's uninstall", [] {}, "AU", utility::ExitFailed,
         "AU changes the machine, which needs the right to load drivers: refused"},
        {"a full temporary folder",
         [&] {
             Facts.CanLoadDrivers = [] { return true; };
             utility::SetUpdateCopyHookForTesting(
                 [](utility::UpdateCopy Phase, const std::string&) { return Phase != utility::UpdateCopy::Staging; });
         },
         "AI", utility::ExitUpdateNotFinished, "the update could not be copied to "},
        {"an update nested too deep",
         [&] {
             utility::SetUpdateCopyHookForTesting(nullptr);
             std::string Deep = Patch;
             for (int Level = 0; Level < 70; ++Level)
                 Deep += "d/";
             WriteFile(Deep + "file");
         },
         "AI", utility::ExitUpdateFolderUnusable, " goes deeper than 64 levels"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.What);
        Each.Prepare();
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunVerb(Each.Verb), Each.Code);
        const std::string Said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Said.starts_with("tessix: ")) << Said;
        EXPECT_NE(Said.find(Each.Said), std::string::npos) << Said;
        EXPECT_EQ(std::count(Said.begin(), Said.end(), '\n'), 1) << Said;
    }
    utility::SetUpdateCopyHookForTesting(nullptr);
}

} // namespace
