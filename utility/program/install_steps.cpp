/*
 * Installs and removes the product's service, driver files, Office add-in, browser add-in and
 * control, one function for each step. InstallComponents and UninstallComponents chain the steps
 * and carry one exit code: after a failure the later steps are skipped, except for the change of
 * PDF ownership, and the first failure is returned. Steps already done are not rolled back.
 * Folders and the driver table come from the shared TUtilityRun, which must be filled in before a
 * step runs.
 */
#include "foundation/product_settings.h"
#include "platform/registry.h"
#include "utility/com_server_registration.h"
#include "utility/file_operations.h"
#include "utility/pdf_association.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"
#include "utility/product_values.h"
#include "utility/program/exit_codes.h"
#include "utility/program/verb_helpers.h"
#include "utility/program/verbs.h"
#include "utility/program_closing.h"
#include "utility/version_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace utility {

namespace {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

constexpr const char* ControlPanelApplet = "nivorra.cpl";

// Deletes one file; a missing one is no failure.
bool DeleteOneFile(const std::string& Path) { return ::unlink(Path.c_str()) == 0 || errno == ENOENT; }

bool DriverSourcesPresent(const TUtilityRun& Run)
{
    for (const DriverFile& File : Run.DriverFiles)
        if (!IsFile(Run.PlatformDriverFolder + File.Source))
            return false;
    // An empty table counts as missing sources. DriverInstall relies on this before it calls
    // back() and DriverEntries.
    return !Run.DriverFiles.empty();
}

// The four driver files are all entries but the last, the port monitor.
std::span<const DriverFile> DriverEntries(const TUtilityRun& Run)
{
    // Needs a table that is not empty: size() - 1 would wrap round to a huge count.
    return std::span<const DriverFile>(Run.DriverFiles).first(Run.DriverFiles.size() - 1);
}

TAppControlStops Stops(const TUtilityRun& Run) { return TAppControlStops(Run.InstallFolder, Run.AppMessage); }

} // namespace

std::vector<DriverFile> DriverFileTable(int OsVersionCode)
{
    // Only the source names depend on the version: code 4 copies "kstvncore.dll" to
    // "kstv_core.dll", other codes copy "kstv_core.dll" under its own name. The port monitor must
    // stay last, because DriverInstall picks it by position.
    const bool Old = OsVersionCode == 4;
    return {
        {Old ? "kstvncore.dll" : "kstv_core.dll", "kstv_core.dll"},
        {Old ? "kstvnui.dll" : "kstv_ui.dll", "kstv_ui.dll"},
        {"../help/kstv40en.chm", "kstvstd.chm"},
        {Old ? "kstvnrecv.dll" : "kstv_recv.dll", "kstv_recv.dll"},
        {"kstv_port.dll", "kstv_port.dll"},
    };
}

int GetProgramProductClass(const std::string& File) { return TVersionInfo(File).GetProductClass(); }

// Reads InstallFolder, WorkFolder and PlatformSubfolder, so these must be set first. File names
// are appended directly to the result, so PlatformSubfolder has to bring its own trailing "/".
void SetPlatformDriverFolder(TUtilityRun& Run, std::string Folder)
{
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    if (!Folder.empty() && IsFolder(Folder)) {
        Run.PlatformDriverFolder = Folder + Run.PlatformSubfolder;
        return;
    }
    // Reached when no folder was given or it does not exist. The install folder is preferred to
    // the work folder, and the outcome is not tested here; DriverSourcesPresent does that later.
    std::string Base = Run.InstallFolder.empty() ? Run.WorkFolder : Run.InstallFolder;
    if (!Base.empty() && Base.back() != '/')
        Base += '/';
    Run.PlatformDriverFolder = Base + Run.PlatformSubfolder;
}

int ServiceInstallSafe(TUtilityRun& Run)
{
    const std::string Service = Run.WorkFolder + ServiceProgram;
    if (!IsFile(Service))
        return ExitFailed;
    std::uint32_t ExitCode = 0;
    // Waits for the service program to end before the next step starts. A program that cannot be
    // started gives ExitInUse, a missing one ExitFailed.
    return RunProcess(Service, "/install", 0, ExitCode, true) ? ExitDone : ExitInUse;
}

bool DriverInstall(TUtilityRun& Run)
{
    if (!DriverSourcesPresent(Run))
        return false;
    const DriverFile& Monitor = Run.DriverFiles.back();
    // Old copies go before any new file is written. The results are not looked at, so a file that
    // is missing or cannot be deleted does not stop the step.
    for (const DriverFile& File : DriverEntries(Run))
        DeleteOneFile(Run.DriverVersionFolder + File.Destination);
    DeleteOneFile(Run.DriverSystemFolder + Monitor.Destination);
    if (!UtilCopyFile(Run.PlatformDriverFolder + Monitor.Source, Run.DriverSystemFolder + Monitor.Destination))
        return false;
    for (const DriverFile& File : DriverEntries(Run))
        if (!UtilCopyFile(Run.PlatformDriverFolder + File.Source, Run.DriverRootFolder + File.Destination))
            return false;
    // The spooler would take the files from here; its registration is not made.
    for (const DriverFile& File : DriverEntries(Run))
        DeleteOneFile(Run.DriverRootFolder + File.Destination);
    return true;
}

int DriverInstallSafe(TUtilityRun& Run)
{
    // Tested here as well as in DriverInstall to tell the two failures apart: missing sources give
    // ExitFailed, a copy that fails later gives ExitInUse.
    if (!DriverSourcesPresent(Run))
        return ExitFailed;
    return DriverInstall(Run) ? ExitDone : ExitInUse;
}

int AddInInstallSafe(TUtilityRun& Run)
{
    // With option B set the add-in is left out on purpose, which counts as done so that the chain
    // goes on.
    if (GetOptionB())
        return ExitDone;
    const std::string Source = Run.WorkFolder + OfficeAddinModule;
    if (!IsFile(Source) || Run.AddinFolder.empty())
        return ExitFailed;
    if (!IsFolder(Run.AddinFolder) && ::mkdir(Run.AddinFolder.c_str(), 0755) != 0)
        return ExitFailed;
    const std::string Target = Run.AddinFolder + OfficeAddinModule;
    bool Replace = !IsFile(Target);
    if (!Replace) {
        const TVersionInfo SourceInfo(Source), TargetInfo(Target);
        // An installed add-in is replaced when either version cannot be read, the product classes
        // differ or the comparison gives exactly 1. With a result of 0 the installed file stays.
        Replace = !SourceInfo.Valid() || !TargetInfo.Valid() || !SourceInfo.SameProductClass(TargetInfo) ||
                  SourceInfo.CompareVersion(TargetInfo) == 1;
    }
    if (!Replace) {
        // The file that stays is registered again; the outcome does not change the exit code.
        RegisterCOMServer(Target, true);
        return ExitDone;
    }
    // Asked only once a replacement is certain, so an add-in that stays never fails because Office
    // is running.
    if (IsOfficeIntegrationInUse(Run) != ExitDone)
        return ExitInUse;
    if (IsFile(Target)) {
        // The old module is unregistered while its file still exists.
        RegisterCOMServer(Target, false);
        DeleteOneFile(Target);
    }
    const bool Copied = UtilCopyFile(Source, Target);
    // Registration is tried only after a complete copy.
    return Copied && RegisterCOMServer(Target, true) ? ExitDone : ExitFailed;
}

int AddInUninstallSafe(TUtilityRun& Run)
{
    // Comes before any change, so a refusal leaves the add-in registered and in place.
    if (IsOfficeIntegrationInUse(Run) != ExitDone)
        return ExitInUse;
    const std::string Module = Run.ExeFolder + OfficeAddinModule;
    if (IsFile(Module))
        RegisterCOMServer(Module, false);
    // The installed add-in stays when the utility runs from the install folder, however
    // that folder is named.
    if (Run.InstallFolder.empty() || !SameFileIdentity(Run.ExeFolder, Run.InstallFolder))
        DeleteOneFile(Module);
    return ExitDone;
}

int BrowserAddinInstallSafe(TUtilityRun& Run)
{
    if (!GetOptionFA())
        return ExitDone;
    return RegisterBrowserAddin(Run.WorkFolder) ? ExitDone : ExitFailed;
}

int BrowserAddinUninstallSafe(const std::string& Folder)
{
    return UnregisterBrowserAddin(Folder) ? ExitDone : ExitFailed;
}

int ActiveXInstallSafe(TUtilityRun& Run)
{
    if (!GetOptionFA())
        return ExitDone;
    const std::string Control = Run.WorkFolder + ControlModule;
    // With the option on, a missing control is a failure; ActiveXUninstallSafe, by contrast,
    // treats it as nothing to do.
    return IsFile(Control) && RegisterCOMServer(Control, true) ? ExitDone : ExitFailed;
}

int ActiveXUninstallSafe(const std::string& Folder)
{
    const std::string Control = Folder + ControlModule;
    if (IsFile(Control))
        RegisterCOMServer(Control, false);
    return ExitDone;
}

int AddRunEntry(TUtilityRun& Run)
{
    const std::string Tray = Run.WorkFolder + TrayProgram;
    RegKey Key;
    // The tray program is tested first, so no key is created for a program that is not there.
    if (!IsFile(Tray) || Key.Create(RegRoot::LocalMachine, RunKey, RegAccess::AllAccess) != ERROR_SUCCESS)
        return ExitFailed;
    // The quotes keep a path with spaces together as one program name, as in "/opt/My
    // App/quastel.exe".
    return Key.SetString(RunValue, "\"" + Tray + "\"") == ERROR_SUCCESS ? ExitDone : ExitFailed;
}

void DeleteRunEntry()
{
    RegKey Key;
    // UninstallAll checks the count of failed registry writes right after this call; when the
    // value is missing, nothing is written here.
    if (Key.Open(RegRoot::LocalMachine, RunKey, RegAccess::AllAccess) == ERROR_SUCCESS && Key.ValueExists(RunValue))
        Key.DeleteValue(RunValue);
}

void DeleteUninstallEntry()
{
    RegKey Key;
    if (Key.Open(RegRoot::LocalMachine, "", RegAccess::AllAccess) == ERROR_SUCCESS)
        Key.DeleteTree(UninstallKey);
}

void RemoveKSTVRunOnce()
{
    RegKey Key;
    // Opened rather than created: UninstallAll calls this after DeleteAllProductKeys, and Create
    // would bring the product key back.
    if (Key.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS &&
        Key.ValueExists("RunOnce"))
        Key.DeleteValue("RunOnce");
}

int ControlPanelAppletUninstallSafe(const TUtilityRun& Run)
{
    // An empty folder would leave a bare file name, and the deletion would hit the current
    // directory.
    if (!Run.DriverSystemFolder.empty())
        DeleteOneFile(Run.DriverSystemFolder + ControlPanelApplet);
    return ExitDone;
}

int InstallComponents(TUtilityRun& Run)
{
    if (Run.FlagR)
        RemoveKSTVRunOnce();
    TAppControlStops Control = Stops(Run);
    // Nothing is installed while the programs are still running. The RunOnce value is already gone
    // by then if FlagR is set.
    if (StopVorrelAndService(Control) != 0)
        return ExitInUse;
    int Result = ServiceInstallSafe(Run);
    if (Result == ExitDone)
        Result = DriverInstallSafe(Run);
    if (Result == ExitDone)
        Result = AddInInstallSafe(Run);
    if (GetOptionFA()) {
        // Ownership is taken even when an earlier step failed; only the browser add-in depends on
        // Result. If the driver step gives 2, both add-ins and the control are skipped and 2 is
        // returned.
        SetPdfAssociation(Run.Translator);
        if (Result == ExitDone)
            Result = BrowserAddinInstallSafe(Run);
    }
    if (Result == ExitDone)
        Result = ActiveXInstallSafe(Run);
    return Result;
}

int InstallComponentsWithRunEntry(TUtilityRun& Run)
{
    const int Result = InstallComponents(Run);
    // The run entry's own result is dropped: without a tray program the installation still reports
    // ExitDone.
    if (Result == ExitDone)
        AddRunEntry(Run);
    return Result;
}

int UninstallComponents(TUtilityRun& Run)
{
    // With FlagR the running programs are not stopped; AddInUninstallSafe still refuses when
    // Office uses the add-in.
    if (Run.FlagR) {
        RemoveKSTVRunOnce();
    } else {
        TAppControlStops Control = Stops(Run);
        if (StopVorrelAndService(Control) != 0)
            return ExitInUse;
    }
    int Result = AddInUninstallSafe(Run);
    if (IsPDFFileAssociation()) {
        if (Result == ExitDone)
            Result = BrowserAddinUninstallSafe(Run.ExeFolder);
        // Done whether or not the add-in was unregistered, but after that attempt. Result keeps an
        // earlier failure, which then also skips the control.
        RemovePdfAssociation();
    }
    if (Result == ExitDone)
        Result = ActiveXUninstallSafe(Run.ExeFolder);
    return Result;
}

} // namespace utility
