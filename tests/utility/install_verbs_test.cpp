#include "foundation/product_settings.h"
#include "installation_fixture.h"
#include "platform/registry.h"
#include "utility/pdf_association.h"
#include "utility/private_temp.h"
#include "utility/product_file_names.h"
#include "utility/program/exit_codes.h"
#include "utility/program_closing.h"
#include "test_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kestrova::test::HelperProcess;
using kestrova::test::InstallationTest;
using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

constexpr const char* RunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class InstallVerbsTest : public InstallationTest {
protected:
    std::string Drivers() const { return Slashed(Root.Root() / "windows" / "system32" / "spool" / "drivers"); }
    std::string SystemFolder() const { return Slashed(Root.Root() / "windows" / "system32"); }
    static std::string RunEntry()
    {
        RegKey Key;
        std::string Value;
        if (Key.Open(RegRoot::LocalMachine, RunKey, RegAccess::Read) != ERROR_SUCCESS ||
            Key.QueryString("Kestrova", Value) != ERROR_SUCCESS)
            return "<none>";
        return Value;
    }
    bool Registered(const std::string& Call) const
    {
        const std::vector<std::string> Calls = Registrations();
        return std::find(Calls.begin(), Calls.end(), Call) != Calls.end();
    }
};

TEST_F(InstallVerbsTest, InstallRegistersTheModulesPlacesTheDriverAndTakesPdf)
{
    SetProductDword("OptionFA", 1);
    WriteFile(Drivers() + "3/kstv_core.dll", "old driver");
    WriteFile(SystemFolder() + "kstv_port.dll", "old monitor");
    EXPECT_EQ(RunVerb("I"), utility::ExitDone);

    // The add-in is copied to its folder and registered there; the browser add-in and
    // the control are registered in the install folder.
    EXPECT_TRUE(SameContent(AddinFolder + utility::OfficeAddinModule, MODULE_RECORDING));
    EXPECT_EQ(Registrations(), std::vector<std::string>({"register " + AddinFolder + utility::OfficeAddinModule,
                                                         "register " + Install + utility::BrowserAddinModule,
                                                         "register " + Install + utility::ControlModule}));
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerProduct);
    // The old driver files are gone, the port monitor replaced, nothing new is left in
    // the driver folders.
    EXPECT_FALSE(fs::exists(Drivers() + "3/kstv_core.dll"));
    EXPECT_EQ(ReadFile(SystemFolder() + "kstv_port.dll"), "kstv_port.dll");
    EXPECT_TRUE(fs::is_empty(Drivers() + "3/"));
    for (const char* Driver : {"kstv_core.dll", "kstv_ui.dll", "kstvstd.chm", "kstv_recv.dll"})
        EXPECT_FALSE(fs::exists(Drivers() + Driver)) << Driver;
    EXPECT_EQ(RunEntry(), "<none>");

    // IP enters the tray program, quoted; IR deletes the run-once verb first.
    RegKey Product;
    ASSERT_EQ(Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Product.SetString("RunOnce", "AU"), ERROR_SUCCESS);
    EXPECT_EQ(RunVerb("IP"), utility::ExitDone);
    EXPECT_EQ(RunEntry(), "\"" + Install + utility::TrayProgram + "\"");
    EXPECT_EQ(ProductString("RunOnce"), "AU");
    EXPECT_EQ(RunVerb("IR"), utility::ExitDone);
    EXPECT_EQ(ProductString("RunOnce"), "<none>");
    EXPECT_EQ(Sleeper.Count, 0);
}

TEST_F(InstallVerbsTest, InstallStopsAtTheFirstFailingStep)
{
    // Without the driver sources nothing after the service step is done, but the PDF
    // association is written whenever the product is to own PDF files.
    fs::remove(Install + "x64/kstv_ui.dll");
    SetProductDword("OptionFA", 1);
    EXPECT_EQ(RunVerb("I"), utility::ExitFailed);
    EXPECT_TRUE(Registrations().empty());
    EXPECT_FALSE(fs::exists(AddinFolder));
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerProduct);

    // A service program that cannot be started is 2; a missing one is 1.
    WriteFile(Install + "x64/kstv_ui.dll");
    fs::permissions(Install + utility::ServiceProgram, fs::perms::owner_read);
    EXPECT_EQ(RunVerb("I"), utility::ExitInUse);
    fs::remove(Install + utility::ServiceProgram);
    EXPECT_EQ(RunVerb("I"), utility::ExitFailed);
    EXPECT_TRUE(Registrations().empty());
}

TEST_F(InstallVerbsTest, TheAddinIsReplacedOnlyWhenTheSourceIsNewer)
{
    const std::string Target = AddinFolder + utility::OfficeAddinModule;
    // Without a readable version the add-in is replaced; with the same version and
    // class it is only registered again, whatever that answers.
    ASSERT_EQ(RunVerb("I"), utility::ExitDone);
    EXPECT_TRUE(SameContent(Target, MODULE_RECORDING));
    fs::copy_file(TEST_HELPER_PATH, Install + utility::OfficeAddinModule, fs::copy_options::overwrite_existing);
    fs::copy_file(TEST_HELPER_PATH, Target, fs::copy_options::overwrite_existing);
    struct stat Before {};
    ASSERT_EQ(::stat(Target.c_str(), &Before), 0);
    // The helper is no module: its registration fails, which does not count here. A
    // replaced file would be a new one.
    EXPECT_EQ(RunVerb("I"), utility::ExitDone);
    struct stat After {};
    ASSERT_EQ(::stat(Target.c_str(), &After), 0);
    EXPECT_EQ(After.st_ino, Before.st_ino);
    // OptionB set: the add-in is not looked at.
    fs::remove(Install + utility::OfficeAddinModule);
    SetProductDword("OptionB", 1);
    EXPECT_EQ(RunVerb("I"), utility::ExitDone);
    // Without it a missing source is a failure.
    EXPECT_EQ(RunVerb("OBI"), utility::ExitDone);
    EXPECT_EQ(RunVerb("I"), utility::ExitFailed);
}

TEST_F(InstallVerbsTest, TheAddinInUseIsNotReplaced)
{
    // A program that has the add-in of the add-in folder loaded keeps it.
    fs::create_directories(AddinFolder);
    fs::copy_file(MODULE_SUCCEEDING, AddinFolder + utility::OfficeAddinModule);
    HelperProcess User({"--load", AddinFolder + utility::OfficeAddinModule});
    ASSERT_TRUE(User.Ready());
    EXPECT_EQ(RunVerb("OI"), utility::ExitFailed);
    EXPECT_EQ(RunVerb("I"), utility::ExitInUse);
    EXPECT_TRUE(SameContent(AddinFolder + utility::OfficeAddinModule, MODULE_SUCCEEDING));
    EXPECT_EQ(RunVerb("U"), utility::ExitInUse);
    EXPECT_EQ(RunVerb("OBU"), utility::ExitInUse);
}

TEST_F(InstallVerbsTest, UninstallUndoesTheInstallAndTouchesNothingElse)
{
    SetProductDword("OptionFA", 1);
    const auto Before = Listing();
    ASSERT_EQ(RunVerb("I"), utility::ExitDone);
    ForgetRegistrations();
    EXPECT_EQ(RunVerb("U"), utility::ExitDone);
    // The utility runs from the install folder: the modules there are unregistered and
    // stay, whatever spelling of the folder the product key holds.
    EXPECT_EQ(Registrations(), std::vector<std::string>({"unregister " + Install + utility::OfficeAddinModule,
                                                         "unregister " + Install + utility::BrowserAddinModule,
                                                         "unregister " + Install + utility::ControlModule}));
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerNone);
    const auto After = Listing();
    std::vector<std::string> Changed;
    for (const auto& [Name, Content] : After)
        if (!Before.contains(Name) || Before.at(Name) != Content)
            Changed.push_back(Name);
    for (const auto& [Name, Content] : Before)
        if (!After.contains(Name))
            Changed.push_back(Name + " (gone)");
    // Only the product's areas: the add-in folder, the product's data folders, the
    // system folder's port monitor, the driver folders, the private temporary folder,
    // and the machine's default applications, which no longer name the product.
    for (const std::string& Name : Changed) {
        const bool ProductArea = Name.starts_with("root/programfiles/Kestrova Office") ||
                                 Name.starts_with("root/programdata") || Name.starts_with("root/windows/system32") ||
                                 Name.starts_with("temp/kestrova-") || Name.starts_with("root/etc") ||
                                 Name.starts_with("root/usr");
        EXPECT_TRUE(ProductArea) << Name;
    }
    EXPECT_EQ(ReadFile(Root.Root() / "etc/xdg/mimeapps.list").find("brevane"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(Root.Root() / "usr/share/applications"));
    for (const auto& [Name, Content] : Before) {
        if (Name.starts_with("root/programfiles/")) {
            EXPECT_TRUE(After.contains(Name) && After.at(Name) == Content) << Name;
        }
    }

    // Started from elsewhere, the utility deletes its own copy of the add-in.
    const std::string Elsewhere = Slashed(Root.Temp() / "copy");
    fs::create_directories(Elsewhere);
    fs::copy_file(TESSIX_PATH, Elsewhere + "tessix");
    fs::copy_file(MODULE_RECORDING, Elsewhere + utility::OfficeAddinModule);
    Facts.ExePath = Elsewhere + "tessix";
    EXPECT_EQ(RunVerb("UR"), utility::ExitDone);
    EXPECT_FALSE(fs::exists(Elsewhere + utility::OfficeAddinModule));
    EXPECT_TRUE(fs::exists(Install + utility::OfficeAddinModule));
    // Started from the install folder under another spelling, it keeps it.
    fs::create_symlink(fs::path(Install).parent_path(), Root.Base() / "linked");
    Facts.ExePath = (Root.Base() / "linked" / "tessix").string();
    EXPECT_EQ(RunVerb("UR"), utility::ExitDone);
    EXPECT_TRUE(fs::exists(Install + utility::OfficeAddinModule));
}

TEST_F(InstallVerbsTest, UninstallWithoutTheBrowserAddinStillGivesPdfBack)
{
    SetProductDword("OptionFA", 1);
    ASSERT_EQ(RunVerb("I"), utility::ExitDone);
    fs::remove(Install + utility::BrowserAddinModule);
    ForgetRegistrations();
    EXPECT_EQ(RunVerb("U"), utility::ExitFailed);
    EXPECT_EQ(utility::GetPdfAssociationOwner(), utility::PdfOwnerNone);
    EXPECT_FALSE(Registered("unregister " + Install + utility::ControlModule));
}

TEST_F(InstallVerbsTest, ARunningTrayProgramBlocksInstallAndUninstallButNotUR)
{
    HelperProcess Tray({"--mutex", utility::VorrelProgram().Mutexes.front()});
    ASSERT_TRUE(Tray.Ready());
    EXPECT_EQ(RunVerb("SP"), utility::ExitFailed);
    EXPECT_EQ(RunVerb("I"), utility::ExitInUse);
    EXPECT_EQ(RunVerb("U"), utility::ExitInUse);
    EXPECT_TRUE(Registrations().empty());
    EXPECT_EQ(RunVerb("UR"), utility::ExitDone);
    // The close requests were repeated without anyone waiting for real.
    EXPECT_GT(Sleeper.Count, 0);
    EXPECT_TRUE(Tray.Running());
}

TEST_F(InstallVerbsTest, UninstallUserInterfaceCopiesFiveFilesAndStartsTheUninstaller)
{
    const std::string Temp = Slashed(Root.Temp() / ("kestrova-" + std::to_string(::geteuid())));
    const fs::path Arguments = Root.Base() / "uninstall-arguments";
    std::ofstream(Install + utility::UninstallProgram)
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << Arguments.string() << "'\n";
    EXPECT_EQ(RunVerb("UGUI"), utility::ExitDone);
    for (const char* Name : {utility::UtilityProgram, utility::OfficeAddinModule, utility::ControlModule,
                             utility::BrowserAddinModule, utility::UninstallProgram})
        EXPECT_TRUE(SameContent(Temp + Name, Install + Name)) << Name;

    // A missing file ends the verb; the files copied before it stay.
    fs::remove_all(Temp);
    fs::remove(Install + utility::BrowserAddinModule);
    EXPECT_EQ(RunVerb("UGUI"), utility::ExitFailed);
    EXPECT_TRUE(fs::exists(Temp + utility::ControlModule));
    EXPECT_FALSE(fs::exists(Temp + utility::UninstallProgram));
}

TEST_F(InstallVerbsTest, NoUserCanPutAnotherPrivateFolderInPlaceOfRoots)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the attacker as another user, which only the superuser can";
    // Root's temporary folder lies in a folder a user owns (as after "su" without "-").
    // The user has a folder with a program of their own ready, and puts it in place of
    // root's private folder the moment that is made.
    const fs::path Users = Root.Base() / "user";
    const fs::path Planted = Users / "planted";
    const fs::path Ran = Root.Base() / "ran-as-root";
    WriteFile(Planted / utility::UninstallProgram, "#!/bin/sh\ntouch '" + Ran.string() + "'\n");
    fs::permissions(Planted / utility::UninstallProgram, fs::perms::owner_all);
    for (const fs::path& Path : {Users, Planted, Planted / utility::UninstallProgram})
        ASSERT_EQ(::chown(Path.c_str(), kestrova::test::OtherUser, kestrova::test::OtherUser), 0);
    fs::permissions(Root.Base(), fs::perms::others_exec, fs::perm_options::add);
    Root.Environment().Set("TMPDIR", Users.string());
    const fs::path Private = Users / ("kestrova-" + std::to_string(::geteuid()));
    HelperProcess User({"--as-user", std::to_string(kestrova::test::OtherUser), "--watch", Users.string(), "--swap",
                        Private.string(), "--with-folder", Planted.string()});
    ASSERT_TRUE(User.Ready());

    kestrova::test::WatchedRun Tessix(Install + utility::UtilityProgram, {"UGUI"});
    EXPECT_EQ(Tessix.Finish(), utility::ExitFailed);
    EXPECT_NE(Tessix.Said().find("tessix: no private temporary folder: " + Users.string() +
                                 " may be changed by another user"),
              std::string::npos)
        << Tessix.Said();
    EXPECT_EQ(User.Finish(), 0);
    EXPECT_FALSE(fs::exists(Ran));
    EXPECT_FALSE(fs::exists(Private));
}

TEST_F(InstallVerbsTest, TheStartedUninstallerHoldsNoneOfTheCallersStandardHandles)
{
    // The stand-in reports where its standard handles lead, through a pipe the test
    // reads, and then stays until the test lets it go.
    const fs::path Report = Root.Base() / "report", Hold = Root.Base() / "hold";
    ASSERT_EQ(::mkfifo(Report.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(Hold.c_str(), 0600), 0);
    std::ofstream(Install + utility::UninstallProgram)
        << "#!/bin/sh\nA=$(readlink /proc/$$/fd/0) B=$(readlink /proc/$$/fd/1) C=$(readlink /proc/$$/fd/2)\n"
        << "printf '%s\\n' \"$A\" \"$B\" \"$C\" > '" << Report.string() << "'\nread Line < '" << Hold.string() << "'\n";
    fs::permissions(Install + utility::UninstallProgram, fs::perms::owner_all);

    // As in "$(tessix UGUI)": the utility's output and error go into a pipe.
    int Output[2];
    ASSERT_EQ(::pipe2(Output, O_CLOEXEC), 0);
    const int SavedOut = ::dup(1), SavedErr = ::dup(2);
    ::dup2(Output[1], 1);
    ::dup2(Output[1], 2);
    const int Result = RunVerb("UGUI");
    ::dup2(SavedOut, 1);
    ::dup2(SavedErr, 2);
    ::close(SavedOut);
    ::close(SavedErr);
    ::close(Output[1]);
    ASSERT_EQ(Result, utility::ExitDone);

    std::ifstream Reported(Report); // opened once the stand-in writes
    std::vector<std::string> Targets;
    for (std::string Line; std::getline(Reported, Line);)
        Targets.push_back(Line);
    EXPECT_EQ(Targets, std::vector<std::string>({"/dev/null", "/dev/null", "/dev/null"}));
    // The pipe has no writer left while the uninstaller still runs.
    pollfd Ended{Output[0], POLLIN, 0};
    EXPECT_EQ(::poll(&Ended, 1, 0), 1);
    EXPECT_TRUE(Ended.revents & POLLHUP);
    char Byte = 0;
    EXPECT_EQ(::read(Output[0], &Byte, 1), 0);
    ::close(Output[0]);
    std::ofstream(Hold).close(); // lets the stand-in end
}

TEST_F(InstallVerbsTest, ALinkWhereTheMachinesDataFolderShouldBeIsRefusedAndSaid)
{
    // The product's data folder is a link to a folder elsewhere that looks like it.
    const fs::path Elsewhere = Root.Base() / "elsewhere";
    WriteFile(Elsewhere / "kstvupdate.ini", "theirs");
    WriteFile(Elsewhere / "Patch" / "update" / "brevane.exe", "theirs");
    const fs::path Data = Root.Root() / "programdata" / "KSTV";
    fs::remove_all(Data);
    fs::create_directories(Data.parent_path());
    fs::create_directory_symlink(Elsewhere, Data);
    // As the uninstaller runs it: a copy in the private temporary folder.
    const std::string Temp = utility::PrivateTempFolder();
    fs::copy_file(TESSIX_PATH, Temp + "tessix", fs::copy_options::overwrite_existing);
    Facts.ExePath = Temp + "tessix";
    testing::internal::CaptureStderr();
    const int Result = RunVerb("AU");
    const std::string Said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Result, utility::ExitDone);
    EXPECT_NE(Said.find(Data.string() + " is a link"), std::string::npos) << Said;
    EXPECT_TRUE(fs::is_symlink(Data));
    EXPECT_EQ(ReadFile(Elsewhere / "kstvupdate.ini"), "theirs");
    EXPECT_EQ(ReadFile(Elsewhere / "Patch" / "update" / "brevane.exe"), "theirs");
    std::vector<std::string> There;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Elsewhere))
        There.push_back(fs::relative(Entry.path(), Elsewhere).string());
    std::sort(There.begin(), There.end());
    EXPECT_EQ(There, std::vector<std::string>({"Patch", "Patch/update", "Patch/update/brevane.exe", "kstvupdate.ini"}));
}

TEST_F(InstallVerbsTest, UninstallAndCleanUpFromTheDataFolderKeepsItsOwnFile)
{
    const std::string Data = Slashed(Root.Root() / "programdata" / "KSTV");
    fs::create_directories(Data);
    for (const char* Name :
         {utility::UtilityProgram, utility::OfficeAddinModule, utility::ControlModule, utility::BrowserAddinModule})
        fs::copy_file(Install + Name, Data + Name);
    WriteFile(Data + "state.ini");
    WriteFile(Data + ".hidden");
    WriteFile(Data + "Patch/update.bin");
    RegKey Product;
    ASSERT_EQ(Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Product.SetString("LogID", "not a GUID"), ERROR_SUCCESS);
    ASSERT_EQ(Product.SetString("RunOnce", "AU"), ERROR_SUCCESS);
    RegKey Run;
    ASSERT_EQ(Run.Create(RegRoot::LocalMachine, RunKey, RegAccess::AllAccess), ERROR_SUCCESS);
    ASSERT_EQ(Run.SetString("Kestrova", "tray"), ERROR_SUCCESS);
    ASSERT_EQ(Run.SetString("Other", "other"), ERROR_SUCCESS);
    fs::create_directories(AddinFolder);
    WriteFile(AddinFolder + utility::OfficeAddinModule);

    Facts.ExePath = Data + utility::UtilityProgram;
    EXPECT_EQ(RunVerb("UM"), utility::ExitDone);
    EXPECT_TRUE(fs::exists(Data + utility::UtilityProgram));
    EXPECT_TRUE(fs::exists(Data + ".hidden"));
    for (const char* Name : {utility::OfficeAddinModule, utility::ControlModule, utility::BrowserAddinModule,
                             "state.ini", "Patch/update.bin"})
        EXPECT_FALSE(fs::exists(Data + Name)) << Name;
    EXPECT_FALSE(fs::exists(AddinFolder));
    EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, std::string(foundation::ProductKey)));
    EXPECT_TRUE(KeyExists(RegRoot::LocalMachine, "\\SOFTWARE\\Kestrova"));
    EXPECT_EQ(RunEntry(), "<none>");
    std::string Other;
    EXPECT_EQ(Run.QueryString("Other", Other), ERROR_SUCCESS);
    // The install folder is not touched by this verb.
    EXPECT_TRUE(fs::exists(Install + utility::ControlModule));
}

} // namespace
