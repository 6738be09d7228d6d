/*
 * Runs the uninstall verbs on a made-up machine and compares its state before and after. The
 * fixture installs the product, adds what a removal has to find, and lets Facts name a copy of the
 * utility in the private temporary folder. RunVerb performs a verb and returns its exit code,
 * while Listing and Changes show what became of the files. A refused or failed run must leave the
 * files as they were; a run stopped by a module or program in use does so too, but leaves AU in
 * RunOnce.
 */
#include "foundation/product_settings.h"
#include "installation_fixture.h"
#include "platform/registry.h"
#include "platform/transfer_service.h"
#include "utility/pdf_association.h"
#include "utility/private_temp.h"
#include "utility/product_file_names.h"
#include "utility/program/exit_codes.h"
#include "utility/program_closing.h"
#include "utility/shortcuts.h"
#include "test_paths.h"

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kestrova::test::HelperProcess;
using kestrova::test::InstallationTest;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

constexpr const char* Job = "{0B6F1A2C-3D4E-4F50-8A9B-0C1D2E3F4A5B}";

// A machine with everything a full uninstall removes: the installed product with its
// registrations, shortcuts, a pending update job, the data folders, per-user keys for
// the current user and the default one; and, as the uninstaller does, the utility
// copied to the private temporary folder.
class FullUninstallTest : public InstallationTest {
protected:
    FullUninstallTest() { SetUpMachine(); }
    // Kept apart from the constructor because AUAndAUMEndAlike sets the machine up again after a
    // removal. ASSERT would gain little here: a fatal failure leaves only this function, not the
    // constructor that called it.
    void SetUpMachine()
    {
        SetProductDword("OptionFA", 1);
        EXPECT_EQ(RunVerb("I"), utility::ExitDone);
        WriteFile(Install + "help/kstv40en.chm", "help");
        WriteFile(Install + "brevane.exe", "viewer");
        utility::CreateProgramsShortcut("Kestrova", Install + "brevane.exe", "", "Kestrova");
        EXPECT_TRUE(fs::exists(Shortcuts()));

        RegKey Machine, Update, Default, User;
        EXPECT_EQ(Machine.Create(RegRoot::LocalMachine, "\\SOFTWARE\\Kestrova", RegAccess::AllAccess), ERROR_SUCCESS);
        EXPECT_EQ(Machine.SetDword("Source", 1002), ERROR_SUCCESS);
        EXPECT_EQ(Update.Create(RegRoot::LocalMachine, "\\SOFTWARE\\Kestrova\\Kestrova\\Update", RegAccess::AllAccess),
                  ERROR_SUCCESS);
        EXPECT_EQ(Update.SetString("JobID", Job), ERROR_SUCCESS);
        fs::create_directories(platform::TransferJobsFolder() / Job);
        WriteFile(platform::TransferJobsFolder() / Job / "part.bin");
        EXPECT_EQ(Default.Create(RegRoot::Users, ".DEFAULT\\Software\\Kestrova\\Kestrova", RegAccess::AllAccess),
                  ERROR_SUCCESS);
        EXPECT_EQ(User.Create(RegRoot::CurrentUser, "\\Software\\Kestrova\\Kestrova", RegAccess::AllAccess),
                  ERROR_SUCCESS);
        EXPECT_EQ(User.SetString("Language", "2"), ERROR_SUCCESS);
        WriteFile(Data() + "kstvupdate.ini");
        WriteFile(Data() + "Patch/update/brevane.exe");

        const std::string Temp = utility::PrivateTempFolder();
        EXPECT_FALSE(Temp.empty());
        // Overwriting is needed on the second set-up, since the removal leaves this copy in place.
        fs::copy_file(TESSIX_PATH, Temp + "tessix", fs::copy_options::overwrite_existing);
        // AU refuses to work from the install folder, so the verb is told that it runs from the
        // copy.
        Facts.ExePath = Temp + "tessix";
    }
    std::string Data() const { return Slashed(Root.Root() / "programdata" / "KSTV"); }
    std::string Shortcuts() const { return utility::ProgramsSubfolder("Kestrova"); }
    static std::string RunOnce() { return ProductString("RunOnce"); }
    static bool ProductKeyExists() { return KeyExists(RegRoot::LocalMachine, std::string(foundation::ProductKey)); }
};

TEST_F(FullUninstallTest, RemovesTheProductAndKeepsTheMachinesKey)
{
    WriteFile(Install + ".hidden");
    // Setting up ran the install verb; whatever that recorded must go, so that the list below is
    // AU's alone.
    ForgetRegistrations();
    EXPECT_EQ(RunVerb("AU"), utility::ExitDone);

    // A hidden file keeps the install folder; nothing else of the product is left.
    EXPECT_EQ(Listing().count("root/programfiles/Kestrova/.hidden"), 1u);
    std::vector<std::string> Left;
    for (const fs::directory_entry& Entry : fs::directory_iterator(Install))
        Left.push_back(Entry.path().filename().string());
    EXPECT_EQ(Left, std::vector<std::string>({".hidden"}));
    // The comparison is exact, so it also fixes the order and shows that nothing was registered
    // anew.
    EXPECT_EQ(Registrations(), std::vector<std::string>({"unregister " + Install + utility::BrowserAddinModule,
                                                         "unregister " + Install + utility::ControlModule}));
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerNone);
    EXPECT_FALSE(fs::exists(Shortcuts()));
    EXPECT_FALSE(fs::exists(Data()));
    EXPECT_FALSE(fs::exists(platform::TransferJobsFolder() / Job));

    EXPECT_FALSE(ProductKeyExists());
    RegKey Machine;
    std::uint32_t Source = 0;
    ASSERT_EQ(Machine.Open(RegRoot::LocalMachine, "\\SOFTWARE\\Kestrova", RegAccess::Read), ERROR_SUCCESS);
    // On the machine side the key above the product's is kept with its values, whereas the
    // per-user trees checked below go including that level.
    EXPECT_EQ(Machine.QueryDword("Source", Source), ERROR_SUCCESS);
    EXPECT_EQ(Source, 1002u);
    EXPECT_FALSE(KeyExists(RegRoot::Users, ".DEFAULT\\Software\\Kestrova"));
    EXPECT_FALSE(KeyExists(RegRoot::CurrentUser, "\\Software\\Kestrova"));
    // The utility's own copy stays for its caller to delete.
    EXPECT_TRUE(fs::exists(Facts.ExePath));
}

TEST_F(FullUninstallTest, AUAndAUMEndAlike)
{
    EXPECT_EQ(RunVerb("/aum"), utility::ExitDone);
    const auto AfterAUM = Listing();
    EXPECT_FALSE(ProductKeyExists());
    EXPECT_FALSE(fs::exists(Install));
    // Once more with AU on the same machine set up again.
    LayOutInstallation();
    SetUpMachine();
    EXPECT_EQ(RunVerb("AU"), utility::ExitDone);
    // Both runs start from the same set-up, so an empty difference means that AU and AUM leave the
    // same files.
    EXPECT_EQ(Changes(AfterAUM, Listing()), std::vector<std::string>());
}

TEST_F(FullUninstallTest, RefusedFromTheInstallFolderOrWithoutRights)
{
    const auto Before = Listing();
    // However the install folder is named.
    fs::create_symlink(fs::path(Install).parent_path(), Root.Base() / "linked");
    for (const std::string& Exe : {Install + "tessix", (Root.Base() / "linked" / "tessix").string()}) {
        // Both paths lead into the install folder, one through the link; a plain comparison of
        // path texts would let the second pass.
        Facts.ExePath = Exe;
        EXPECT_EQ(RunVerb("AU"), utility::ExitFailed) << Exe;
    }
    // From here the location is a permitted one, so that each refusal below has a single cause.
    Facts.ExePath = utility::PrivateTempFolder() + "tessix";
    Facts.CanLoadDrivers = [] { return false; };
    EXPECT_EQ(RunVerb("AU"), utility::ExitFailed);
    Facts.CanLoadDrivers = [] { return true; };
    Facts.MachineRegistryWritable = [] { return false; };
    EXPECT_EQ(RunVerb("AUM"), utility::ExitFailed);
    auto After = Listing();
    // The test made this link after Before was taken, so it would show up as a change.
    After.erase("linked");
    EXPECT_EQ(Changes(Before, After), std::vector<std::string>());
    EXPECT_EQ(RunOnce(), "<none>");
}

TEST_F(FullUninstallTest, AModuleInUseLeavesEverythingForALaterRun)
{
    const auto Before = Listing();
    HelperProcess Host({"--load", Install + utility::ControlModule});
    ASSERT_TRUE(Host.Ready());
    EXPECT_EQ(RunVerb("AU"), utility::ExitInUse);
    // The module is found in use before anything is removed, so the files are unchanged and
    // RunOnce keeps the verb for a later run.
    EXPECT_EQ(RunOnce(), "AU");
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
}

TEST_F(FullUninstallTest, AProgramThatKeepsRunningStopsItPartWay)
{
    // The viewer holds its mutex and never closes.
    HelperProcess Viewer({"--mutex", utility::ProductProgramEntry(1).Mutexes.front()});
    ASSERT_TRUE(Viewer.Ready());
    const auto Before = Listing();
    // Despite the name of the exit code no file has gone yet: the programs have to close before
    // files are removed.
    EXPECT_EQ(RunVerb("AU"), utility::ExitStoppedPartWay);
    EXPECT_EQ(RunOnce(), "AU");
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
    EXPECT_TRUE(Viewer.Running());
    // A counted sleep shows that the verb waited for the viewer and did not give up at once.
    EXPECT_GT(Sleeper.Count, 0);
}

TEST_F(FullUninstallTest, AProgramAskedBySentRequestThatNeverAnswersStopsItPartWay)
{
    // A program closed by a sent request holds its mutex and answers nothing.
    HelperProcess Program({"--mutex", utility::ProductProgramEntry(2).Mutexes.front()});
    ASSERT_TRUE(Program.Ready());
    const auto Before = Listing();
    EXPECT_EQ(RunVerb("AU"), utility::ExitStoppedPartWay);
    EXPECT_EQ(RunOnce(), "AU");
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
    EXPECT_TRUE(fs::exists(Install + utility::ControlModule));
    EXPECT_TRUE(Program.Running());
}

TEST_F(FullUninstallTest, AnInstallFolderOutsideTheProductsFoldersIsRefused)
{
    // A folder elsewhere that holds a file named like the product's main program.
    const fs::path Stranger = Root.Base() / "stranger";
    WriteFile(Stranger / utility::ServiceProgram);
    WriteFile(Stranger / "notes.txt");
    // The second path begins in the install folder and climbs out: three steps up from
    // root/programfiles/Kestrova is the base, so it ends in the same stranger folder as the first.
    // A check of the path's beginning alone would accept it. The last two would take in the whole
    // file system or the whole test machine.
    const std::string Paths[] = {Slashed(Stranger), Install + "../../../stranger/", "/", Slashed(Root.Root())};
    const auto Before = Listing();
    for (const std::string& Path : Paths) {
        SetInstallFolder(Path);
        EXPECT_EQ(RunVerb("AU"), utility::ExitFailed) << Path;
        EXPECT_EQ(RunOnce(), "<none>") << Path;
    }
    SetInstallFolder(Install);
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
}

TEST_F(FullUninstallTest, AnAddinFolderOutsideTheProductsFoldersRefusesUM)
{
    const fs::path Stranger = Root.Base() / "stranger";
    WriteFile(Stranger / "notes.txt");
    SetAddinFolder(Slashed(Stranger));
    const auto Before = Listing();
    ForgetRegistrations();
    // The folder is checked before any module is unregistered, so the refusal leaves the record
    // empty and the product key in place.
    EXPECT_EQ(RunVerb("UM"), utility::ExitFailed);
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
    EXPECT_TRUE(Registrations().empty());
    EXPECT_TRUE(ProductKeyExists());
}

TEST_F(FullUninstallTest, ALockedMachineRegistryFailsTheVerbBeforeAnyFileGoes)
{
    // Another program holds the machine hive's write lock for the whole run; the wait
    // for it is made short.
    platform::SetRegistryBusyTimeout(std::chrono::milliseconds(100));
    const auto Before = Listing();
    {
        // The lock lasts as long as this block; when Holder is destroyed, the second AU below can
        // write again.
        HelperProcess Holder({"--hold-sqlite", (Root.Root() / "registry" / "machine.db").string()});
        ASSERT_TRUE(Holder.Ready());
        EXPECT_EQ(RunVerb("AU"), utility::ExitFailed);
        EXPECT_TRUE(Holder.Running());
    }
    // The timeout is not tied to this test's objects, so the short one has to be replaced by hand
    // before the next run.
    platform::SetRegistryBusyTimeout(std::chrono::seconds(10));
    EXPECT_EQ(Changes(Before, Listing()), std::vector<std::string>());
    EXPECT_TRUE(fs::exists(Install + utility::ControlModule));
    // The stored path must survive the failed run, as the next AU needs it to find the install
    // folder.
    EXPECT_EQ(ProductString("Path"), Install);
    // Once the lock is gone the removal goes through.
    EXPECT_EQ(RunVerb("AU"), utility::ExitDone);
    EXPECT_FALSE(ProductKeyExists());
}

TEST_F(FullUninstallTest, WithoutAnInstallFolderNoOtherFolderIsTouched)
{
    // The utility's current folder holds files that look like the product's.
    const fs::path Current = Root.Base() / "current";
    // With an empty install folder, folder plus name is just the bare name, which the system
    // resolves against the current folder. These are the files such a slip would hit.
    for (const char* Name : {utility::ControlModule, utility::BrowserAddinModule, "orlembe.exe", "notes.txt"})
        WriteFile(Current / Name);
    const fs::path Saved = fs::current_path();
    fs::current_path(Current);
    SetInstallFolder("");
    RegKey Product;
    ASSERT_EQ(Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Product.DeleteValue("Path"), ERROR_SUCCESS);
    ForgetRegistrations();
    const int Result = RunVerb("AU");
    // The current folder belongs to the whole process, so it is restored before the result is
    // judged.
    fs::current_path(Saved);
    EXPECT_EQ(Result, utility::ExitDone);
    EXPECT_EQ(fs::directory_iterator(Current) == fs::directory_iterator(), false);
    for (const char* Name : {utility::ControlModule, utility::BrowserAddinModule, "orlembe.exe", "notes.txt"})
        EXPECT_TRUE(fs::exists(Current / Name)) << Name;
    // The install folder, unknown to the verb, keeps its files; the rest goes.
    EXPECT_TRUE(fs::exists(Install + utility::ControlModule));
    // Without a known folder there is no module path to unregister, so the record stays empty.
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerNone);
    EXPECT_FALSE(ProductKeyExists());
    EXPECT_FALSE(fs::exists(Shortcuts()));
}

} // namespace
