/*
 * Replaces the installed product with the content of an update folder, or only redoes its
 * registrations, and brings the registry in line with the result. ApplyUpdate decides whether the
 * update may go ahead, takes a private copy of it and hands that to ApplyUpdateWork, which stops
 * the programs, exchanges the install folder and registers the new modules. The registry functions
 * have a fixed order around that exchange: cleanup and setup come before it, the version after it.
 * The steps also share the run's folders, which are read anew once setup has settled the "Path"
 * value, and the "RunOnce" value, which marks an update as begun.
 */
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "platform/registry.h"
#include "utility/com_server_registration.h"
#include "utility/delete_guard.h"
#include "utility/file_operations.h"
#include "utility/path_environment.h"
#include "utility/pdf_association.h"
#include "utility/outcome_report.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"
#include "utility/program/exit_codes.h"
#include "utility/program/install_switch.h"
#include "utility/program/update_folder_check.h"
#include "utility/program/verb_helpers.h"
#include "utility/program/verbs.h"
#include "utility/program_closing.h"
#include "utility/shortcuts.h"
#include "utility/sleeper.h"
#include "utility/transfer_jobs.h"
#include "utility/version_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace utility {

namespace {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

// Versions are compared as major * 100000 + minor * 1000 + release, so 2.05.099 gives 200000 +
// 5000 + 99. An installed version below this takes the legacy branches of ApplyUpdateWork.
constexpr std::uint32_t FirstCurrentLayout = 205099; // 2.05.099
// When an update stops part way over an installed version below this, ApplyUpdate also deletes the
// uninstall and Run entries and calls StopVorrel.
constexpr std::uint32_t FirstOwnEntries = 305017;    // 3.05.017

// "Path" of the product key with "/", or empty.
std::string ProductPath()
{
    RegKey Product;
    std::string Path;
    // A key that cannot be opened, or a value that is missing, leaves Path empty; the callers test
    // for that before they ask for the version at that path.
    if (Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        Product.QueryString("Path", Path);
    return Slashed(Path);
}

// Records 3 for success and 2 for failure, but only over a status that is not 0: a status of 0
// stays as it is. Calling it twice with the same result is harmless, as ApplyUpdate does after
// ApplyUpdateWork has already reported success.
void ReportServiceInstallResult(bool Success)
{
    if (GetServiceInstallStatus() != 0)
        SetServiceInstallStatus(Success ? 3 : 2);
}

// Marks the update as begun, with "AIR" for a verb that sets FlagP and "AI" for the others. It is
// written before the first change and again after a failure, so it must stay repeatable.
void WriteRunOnceUpdate(const TUtilityRun& Run)
{
    RegKey Product;
    if (Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        Product.SetString("RunOnce", Run.FlagP ? "AIR" : "AI");
}

// Asks for each name first, so that a value that is absent leads to no delete call.
void DeleteValues(RegKey& Key, std::initializer_list<std::string_view> Names)
{
    for (std::string_view Name : Names)
        if (Key.ValueExists(Name))
            Key.DeleteValue(Name);
}

// Needs the new installation in place, as the new shortcut leads to the viewer in
// Run.InstallFolder. The removals come first because they work on the same shortcut folder that
// the new one is put into.
void UnpinAndRenewShortcuts(const TUtilityRun& Run)
{
    UnpinProductShortcuts();
    DeleteProductShortcuts(false);
    DeleteCategoryShortcuts(true, ProductShortcutFolder, ReaderCategory);
    DeleteCategoryShortcuts(true, ProductShortcutFolder, ToolsCategory);
    CreateProgramsShortcut(ProductShortcutFolder, Run.InstallFolder + ViewerProgram, "", "Kestrova");
}

// The registrations an update redoes; false when one of them failed.
bool RegisterUpdatedModules(TUtilityRun& Run)
{
    // The PDF association and the browser add-in are touched only when the option is on, the
    // ActiveX module in either case. A browser add-in that fails ends the work before the ActiveX
    // module is tried.
    if (GetOptionFA()) {
        SetPdfAssociation(Run.Translator);
        if (BrowserAddinInstallSafe(Run) != ExitDone)
            return false;
    }
    return ActiveXInstallSafe(Run) == ExitDone;
}

// A private copy of the update, taken from the checked folder's handle into the
// utility's own temporary folder (held open by the run; only root can write there) and
// deleted with it.
class StagedUpdate {
public:
    // The handle of the temporary folder is borrowed, not owned: the run must outlive this object.
    explicit StagedUpdate(const TUtilityRun& Run) : Above_(Run.TempHandle.Get()) {}
    ~StagedUpdate()
    {
        // The handle is given up before the tree is removed by its name. An empty Name_ means that
        // no folder was made, so there is nothing to remove.
        Folder = FolderHandle();
        if (!Name_.empty())
            RemoveTreeAt(Above_, Name_);
    }
    StagedUpdate(const StagedUpdate&) = delete;
    StagedUpdate& operator=(const StagedUpdate&) = delete;
    // False when the copy failed (why in Trouble) or the update folder's name no longer
    // leads to the folder that was checked.
    bool Take(const FolderHandle& Update, const std::string& PatchFolder, UpdateCopyTrouble& Trouble)
    {
        // The name is kept before anything is copied, so that the destructor also removes a copy
        // that stopped half way. With 0700 only the owner can enter it.
        Name_ = MakeFolderAt(Above_, StagingFolderBase, 0700);
        if (Name_.empty()) {
            Trouble = {true, std::string("making the copy's folder: ") + std::strerror(errno)};
            return false;
        }
        Folder = OpenFolderAt(Above_, Name_);
        if (!Folder.Valid() ||
            CopyUpdateTree(Update.Get(), Folder.Get(), "", UpdateCopy::Staging, Trouble) != WalkEnd::Done)
            return false;
        // Asked after the copying, not before it, so that a folder exchanged while the copy was
        // running is noticed too.
        if (StillNamesFolder(PatchFolder, Update))
            return true;
        // Writing is false here, which makes ApplyUpdate refuse the update instead of leaving it
        // for a later run.
        Trouble = {false, PatchFolder + " is no longer the folder that was checked"};
        return false;
    }
    // Handle of the finished copy, from which InstallBeside reads; valid until this object goes.
    FolderHandle Folder;

private:
    int Above_;
    std::string Name_;
};

// The work of ApplyUpdate from its first change on: 0, or 10 when it stopped.
int ApplyUpdateWork(TUtilityRun& Run, const std::string& PatchFolder, const FolderHandle& Update,
                    const StagedUpdate& Staged, bool InstalledPresent, std::uint32_t InstalledVersion,
                    bool FoundAtDefault, bool PathRepaired)
{
    // A registry write that fails stops the work: nothing after it runs as if it had
    // been written.
    const std::uint64_t FailedWrites = platform::RegistryWriteFailures();
    // The count covers more than this function, so it is compared with its value at entry: 4
    // failures before and 4 now is no failure here, 5 is one.
    const auto RegistryFailed = [&] { return platform::RegistryWriteFailures() != FailedWrites; };
    WriteRunOnceUpdate(Run);
    DeleteRunEntry();
    // Tested after the "RunOnce" value is written, so that the mark is there for the run after the
    // restart.
    if (PathRepaired)
        return StoppedPartWay("the repaired system path takes effect after a restart");
    if (RegistryFailed())
        return StoppedPartWay(RegistryNotWritten);
    TAppControlStops Control(Run.InstallFolder, Run.AppMessage);
    // InstalledVersion is 0 when nothing is installed, which would count as legacy without the
    // first test. With a product present, 205098 is legacy and 205099 is not.
    const bool Legacy = InstalledPresent && InstalledVersion < FirstCurrentLayout;
    if (InstalledPresent) {
        const std::intptr_t Running = Legacy ? StopLegacyPrograms(Run.AppMessage, Run.InstallFolder, Run.WorkFolder)
                                             : CloseProductProgramsEx(Control, Run.WorkFolder);
        if (Running != 0)
            return StoppedPartWay(ProgramRunning);
        // A pause after the programs have stopped and before the files in use are counted below.
        SleeperInUse().Sleep(std::chrono::milliseconds(2000));
    } else if (CloseProductProgramsEx(Control, Run.WorkFolder) != 0) {
        return StoppedPartWay(ProgramRunning);
    }
    if ((InstalledPresent || FoundAtDefault) && !Run.InstallFolder.empty() && CountFilesInUse(Run.InstallFolder) > 0)
        return StoppedPartWay("files of the install folder " + Run.InstallFolder + " are in use");
    // UpdateRegistryCleanup makes the same call for old versions, but only when it can read the
    // version from the recorded path; this one relies on the version found by ValidatePatchFolder.
    if (Legacy)
        ControlPanelAppletUninstallSafe(Run);
    // Cleanup must run while the old files are still in place, since it chooses what to delete by
    // the version found there. Setup then supplies the "Path" value if there is none.
    UpdateRegistryCleanup(Run);
    UpdateRegistrySetup(Run);
    if (RegistryFailed())
        return StoppedPartWay(RegistryNotWritten);

    Run.InstallFolder = foundation::GetInstallationPath();
    Run.WorkFolder = Run.InstallFolder.empty() ? Run.ExeFolder : Run.InstallFolder;
    // mkdir makes the last folder only: its parent must exist already.
    if (Run.InstallFolder.empty() || (!IsFolder(Run.InstallFolder) && ::mkdir(Run.InstallFolder.c_str(), 0755) != 0))
        return StoppedPartWay("the install folder \"" + Run.InstallFolder + "\" cannot be made");
    // The folder written just now may be the one the utility runs from, or not one of
    // the product's.
    if (SameFileIdentity(Run.ExeFolder, Run.InstallFolder) || !InstallFolderReplaceable(Run.InstallFolder))
        return StoppedPartWay("the install folder " + Run.InstallFolder + " is the utility's own or not the product's");
    // The update's system library is never installed, and goes from the update folder.
    const char* Skipped = foundation::OsVersionCode >= 6 ? "gdiplus.dll" : "";
    // Removed through the checked handle, not by path, and the result is not looked at, since an
    // update need not hold the file. The private copy was taken with nothing left out and may
    // still hold it, which is why InstallBeside gets the name as well.
    if (*Skipped)
        ::unlinkat(Update.Get(), Skipped, 0);
    // The old installation stays whole until the new one is complete beside it.
    if (!InstallBeside(Staged.Folder.Get(), Run.InstallFolder, Skipped))
        return StoppedPartWay("the update could not be installed beside " + Run.InstallFolder);
    // One copy of the module is handled: that in the add-in folder if it is there, otherwise that
    // in the work folder, which by now is the folder just installed.
    if (Legacy) {
        const std::string InAddinFolder = Run.AddinFolder + OfficeAddinModule;
        const std::string InWorkFolder = Run.WorkFolder + OfficeAddinModule;
        if (!Run.AddinFolder.empty() && IsFile(InAddinFolder))
            RegisterCOMServer(InAddinFolder, false);
        else if (IsFile(InWorkFolder))
            RegisterCOMServer(InWorkFolder, false);
    }
    if (!RegisterUpdatedModules(Run))
        return StoppedPartWay("a module of the update could not be registered");
    UnpinAndRenewShortcuts(Run);
    // Must follow InstallBeside: it reads the version from the files at the recorded path, which
    // are the new ones only from then on.
    UpdateRegistryVersion(Run);
    RemoveKSTVRunOnce();
    // The last point at which the work can stop. Up to here the update folder still has its
    // content for another try; the next step empties it.
    if (RegistryFailed())
        return StoppedPartWay(RegistryNotWritten);
    ConsumeUpdateFolder(PatchFolder, Update);
    if (!Run.FlagU)
        CleanupUpdateState();
    ReportServiceInstallResult(true);
    return ExitDone;
}

} // namespace

// Removes what old versions left in the registry, judged by the version of the files at the
// recorded path. Without a path or a readable version nothing is deleted.
void UpdateRegistryCleanup(TUtilityRun& Run)
{
    const std::string Path = ProductPath();
    int Class = 0, Major = 0, Minor = 0, Release = 0;
    if (Path.empty() || !GetProductVersionToCompare(Path, Class, Major, Minor, Release))
        return;
    // Takes in all of 2.x and 3.0 to 3.7: for 3.7.20 the values go, for 3.8.0 neither branch
    // applies, and 4.x loses only its driver keys below.
    if (Major == 2 || (Major == 3 && Minor <= 7)) {
        RegKey Product;
        if (Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
            DeleteValues(Product, {"UpdateURL", "UpdateFiles", "Silent", "UninstallPath", "UninstallXPath", "SaverPath",
                                   "UtilPath"});
        DeleteOfficeUserKeys();
        ControlPanelAppletUninstallSafe(Run);
    }
    if (Major == 4)
        DeleteLegacyDriverKeys();
}

// Fills in what the product needs in the registry before its modules are registered. Values that
// hold a choice, such as "Path", "OptionFA" and "Source", are written only when they are missing,
// so repeated runs keep them.
void UpdateRegistrySetup(TUtilityRun& Run)
{
    RegKey Product;
    if (Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) != ERROR_SUCCESS)
        return;
    std::string Path;
    if (Product.QueryString("Path", Path) == ERROR_SUCCESS) {
        // The slash is added to the local copy only, for the names appended further down; the
        // stored value stays as it was.
        Path = Slashed(Path);
    } else {
        Path = ProgramFilesPath() + "Kestrova/";
        Product.SetString("Path", Path);
    }
    // A first value is 0 when a known reader owns the PDF association, so that it is not taken
    // over, and 1 otherwise.
    if (!Product.ValueExists("OptionFA"))
        Product.SetDword("OptionFA", GetPdfAssociationOwner() == PdfOwnerKnownReader ? 0 : 1);

    RegKey Maker;
    if (Maker.Create(RegRoot::LocalMachine, "\\SOFTWARE\\Kestrova", RegAccess::AllAccess) == ERROR_SUCCESS &&
        !Maker.ValueExists("Source"))
        Maker.SetDword("Source", 1002);

    RegKey Update;
    if (Update.Create(RegRoot::LocalMachine, UpdateKey, RegAccess::AllAccess) == ERROR_SUCCESS) {
        DeleteValues(Update, {"ComInUse", "ComForce"});
        std::uint32_t Options = 0;
        // Only 0 and 1 are kept: a value that is missing or unreadable, or a 2, becomes 0.
        if (Update.QueryDword("Options", Options) != ERROR_SUCCESS || Options > 1)
            Update.SetDword("Options", 0);
    }

    Run.LegacyEntryPresent = IsLegacyUninstallEntryPresent();
    // The product has its own uninstall entry only when the verb does not set FlagM and no legacy
    // entry exists; otherwise its entry is deleted. The version values are left to
    // UpdateRegistryVersion, as the new files are not installed yet when an update gets here.
    if (!Run.FlagM && !Run.LegacyEntryPresent) {
        RegKey Entry;
        if (Entry.Create(RegRoot::LocalMachine, UninstallKey, RegAccess::AllAccess) == ERROR_SUCCESS) {
            Entry.SetString("DisplayName", "Kestrova Corporate Edition");
            Entry.SetExpandString("UninstallString", Path + UninstallProgram);
            Entry.SetExpandString("InstallLocation", Path);
            Entry.SetString("Publisher", "Kestrova, Inc");
            Entry.SetString("URLUpdateInfo", KESTROVA_MAKER_URL);
            Entry.SetString("URLInfoAbout", KESTROVA_MAKER_URL);
            Entry.SetString("DisplayIcon", Path + ViewerProgram);
            Entry.SetDword("NoModify", 1);
            Entry.SetDword("NoRepair", 1);
        }
    } else {
        DeleteUninstallEntry();
    }
    DeleteRunEntry();
    RegKey Default;
    // Creating these two keys is the whole purpose: nothing is written into them, and the results
    // are not looked at.
    Default.Create(RegRoot::Users, ".DEFAULT\\SOFTWARE\\Kestrova\\Kestrova", RegAccess::AllAccess);
    RegKey DefaultOffice;
    DefaultOffice.Create(RegRoot::Users, ".DEFAULT\\Software\\Kestrova\\Kestrova\\Office", RegAccess::AllAccess);
}

// Completes the registry from the files now installed: the startup entry and the version shown in
// the uninstall entry. Both callers run UpdateRegistrySetup first, which ensures a recorded path
// and makes the uninstall entry.
void UpdateRegistryVersion(TUtilityRun& Run)
{
    const std::string Path = ProductPath();
    RegKey Product;
    if (Product.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        DeleteValues(Product, {"AddinPath"});
    // Quoted, as the install verbs write it: the path may hold blanks.
    RegKey Startup;
    if (Startup.Create(RegRoot::LocalMachine, RunKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        Startup.SetString("Kestrova", "\"" + Path + TrayProgram + "\"");
    Run.LegacyEntryPresent = IsLegacyUninstallEntryPresent();
    // Decided again as in UpdateRegistrySetup. The startup value above is written in either case,
    // as it does not depend on the uninstall entry.
    if (Run.FlagM || Run.LegacyEntryPresent) {
        DeleteUninstallEntry();
        return;
    }
    int Class = 0, Major = 0, Minor = 0, Release = 0;
    RegKey Entry;
    // The version is read before the key is created, so that an unreadable version creates no
    // entry and leaves the version values alone.
    if (!Path.empty() && GetProductVersionToCompare(Path, Class, Major, Minor, Release) &&
        Entry.Create(RegRoot::LocalMachine, UninstallKey, RegAccess::AllAccess) == ERROR_SUCCESS) {
        Entry.SetDword("VersionMajor", static_cast<std::uint32_t>(Major));
        Entry.SetDword("VersionMinor", static_cast<std::uint32_t>(Minor));
        // The parts are written without leading zeros: 3, 5 and 17 give "3.5.17", not "3.05.017".
        Entry.SetString("DisplayVersion",
                        std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release));
    }
}

// Refusals come first and return before the installation is touched. From the "RunOnce" value on,
// a stop no longer returns the internal ExitStoppedPartWay but ExitUpdateNotFinished.
int ApplyUpdate(TUtilityRun& Run)
{
    if (!AdministratorRun(Run))
        return ExitFailed;
    // Never by a utility that runs from the install folder, however it is named.
    if (!Run.InstallFolder.empty() && SameFileIdentity(Run.ExeFolder, Run.InstallFolder)) {
        ReportOutcome("the update is never applied from the install folder " + Run.InstallFolder + ": refused");
        return ExitFailed;
    }
    const std::string PatchFolder = GetPatchPath();
    if (PatchFolder.empty() || !IsFolder(PatchFolder)) {
        ReportOutcome(PatchFolder.empty() ? std::string("no update folder is set")
                                          : "the update folder " + PatchFolder + " is missing");
        return ExitFailed;
    }
    // Its content will be copied and registered as root: nobody else may have put it
    // there or be able to put another folder in its place. It is emptied afterwards,
    // so it must lie in the product's folders.
    std::string Refusal;
    // Held until the function returns: the copy, the removal of the skipped library and the final
    // emptying all go through this one handle.
    const FolderHandle Update = OpenUsableUpdateFolder(PatchFolder, Refusal);
    if (!Update.Valid()) {
        ReportOutcome("update folder unusable: " + Refusal);
        return ExitUpdateFolderUnusable;
    }
    if (!RecursiveDeleteAllowed(PatchFolder)) {
        ReportOutcome("update folder unusable: " + PatchFolder + " lies outside the product's folders");
        return ExitUpdateFolderUnusable;
    }
    std::uint32_t InstalledVersion = 0;
    bool InstalledPresent = false, VersionError = false;
    if (!ValidatePatchFolder(InstalledVersion, InstalledPresent, VersionError)) {
        ReportOutcome("update folder unusable: " + PatchFolder + " holds no newer version of the installed product");
        return ExitUpdateFolderUnusable;
    }
    // An install folder that is not the product's is never replaced.
    if (!Run.InstallFolder.empty() && IsFolder(Run.InstallFolder) && !InstallFolderReplaceable(Run.InstallFolder)) {
        ReportOutcome("the install folder " + Run.InstallFolder + " is not the product's: refused");
        return ExitFailed;
    }
    // What is installed is what was checked: a private copy taken through the handle. A
    // copy that could not be written (a full disk) leaves the update for a later run.
    StagedUpdate Staged(Run);
    UpdateCopyTrouble Trouble;
    // The two kinds of failure part here: refused content ends the run now, while a copy that
    // could not be written goes on to the end, where the update is marked as begun and not
    // finished.
    const bool StagedWhole = Staged.Take(Update, PatchFolder, Trouble);
    if (!StagedWhole && !Trouble.Writing) {
        ReportOutcome("update folder unusable: " + Trouble.Cause);
        return ExitUpdateFolderUnusable;
    }
    if (!StagedWhole)
        ReportOutcome("the update could not be copied to " + Run.TempFolder + ": " + Trouble.Cause +
                      "; left for a later run");
    bool FoundAtDefault = false;
    // With no recorded folder and no installed version found, a product in the default folder is
    // recognised by its service program. FoundAtDefault then makes the work check that folder for
    // files in use, although InstalledPresent is false.
    if (Run.InstallFolder.empty() && !InstalledPresent) {
        const std::string Default = ProgramFilesPath() + "Kestrova/";
        if (IsFile(Default + ServiceProgram)) {
            if (SameFileIdentity(Run.ExeFolder, Default)) {
                ReportOutcome("the update is never applied from the install folder " + Default + ": refused");
                return ExitFailed;
            }
            Run.InstallFolder = Default;
            Run.WorkFolder = Default;
            FoundAtDefault = true;
        }
    }
    bool PathRepaired = false;
    // A repaired path does not let the update go on in this run: ApplyUpdateWork stops on
    // PathRepaired once it has written the "RunOnce" value.
    if (!IsPathEnvironmentIntact()) {
        bool RestoreFailed = false;
        if (!RegistryRepairPathEnvironment(RestoreFailed)) {
            ReportOutcome(RestoreFailed ? "the system path is damaged, could not be repaired nor written back"
                                        : "the system path is damaged and could not be repaired");
            return RestoreFailed ? ExitPathNotRestored : ExitPathDamaged;
        }
        PathRepaired = true;
    }

    // Starts as stopped, so that the branch without a whole copy, which only writes the "RunOnce"
    // value, ends as an unfinished update.
    int Result = ExitStoppedPartWay;
    try {
        if (StagedWhole)
            Result = ApplyUpdateWork(Run, PatchFolder, Update, Staged, InstalledPresent, InstalledVersion,
                                     FoundAtDefault, PathRepaired);
        else
            WriteRunOnceUpdate(Run);
    } catch (...) {
        Result = ExitStoppedPartWay;
        // The failure and the mark are recorded before the exception goes on, as the code after
        // this block is not reached then. RunUtility turns the exception into ExitFailed.
        ReportServiceInstallResult(false);
        WriteRunOnceUpdate(Run);
        throw;
    }
    ReportServiceInstallResult(Result == ExitDone);
    if (Result == ExitStoppedPartWay) {
        // For an installed 3.05.016 (305016) this applies, for 3.05.017 it does not.
        if (InstalledPresent && InstalledVersion < FirstOwnEntries) {
            DeleteUninstallEntry();
            DeleteRunEntry();
            TAppControlStops(Run.InstallFolder, Run.AppMessage).StopVorrel();
        }
        // Needed although the work wrote it at its start: a registry failure found at its last
        // check comes after RemoveKSTVRunOnce.
        WriteRunOnceUpdate(Run);
        // The completion after a restart cannot be arranged here.
        Result = ExitUpdateNotFinished;
    }
    return Result;
}

// Redoes the registrations of the product as installed: no update folder is read, no program is
// stopped and no file is replaced. Setup comes first, as it supplies the "OptionFA" value when
// that is missing, before the modules are registered.
int ReapplyUpdateRegistration(TUtilityRun& Run)
{
    if (!AdministratorRun(Run))
        return ExitFailed;
    WriteRunOnceUpdate(Run);
    DeleteRunEntry();
    // Returned unchanged when a module fails to register, unlike in ApplyUpdate; the "RunOnce"
    // value written above then stays, since only the success branch calls RemoveKSTVRunOnce.
    int Result = ExitStoppedPartWay;
    try {
        UpdateRegistrySetup(Run);
        if (RegisterUpdatedModules(Run)) {
            UpdateRegistryVersion(Run);
            RemoveKSTVRunOnce();
            ReportServiceInstallResult(true);
            Result = ExitDone;
        }
    } catch (...) {
        ReportServiceInstallResult(false);
        throw;
    }
    ReportServiceInstallResult(Result == ExitDone);
    return Result;
}

} // namespace utility
