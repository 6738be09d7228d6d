#include "foundation/product_settings.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "utility/delete_guard.h"
#include "platform/process_start.h"
#include "utility/file_operations.h"
#include "utility/outcome_report.h"
#include "utility/pdf_association.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"
#include "utility/product_values.h"
#include "utility/program/exit_codes.h"
#include "utility/program/verb_helpers.h"
#include "utility/program/verbs.h"
#include "utility/transfer_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace utility {

namespace {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

// A job value of the downloader: a GUID in braces. Any other text names no job; the
// value stays either way.
void CancelJobOfValue(std::string_view Key, std::string_view Name)
{
    RegKey Opened;
    std::string Text;
    if (Opened.Open(RegRoot::LocalMachine, Key, RegAccess::Read) != ERROR_SUCCESS ||
        Opened.QueryString(Name, Text) != ERROR_SUCCESS || Text.empty())
        return;
    std::optional<platform::Guid> Job = platform::ParseGuid(Text);
    if (Job && !Job->IsNull())
        CancelBITSJob(*Job);
}

// Removes Folder when it is empty; one that still holds anything stays.
void RemoveFolderWhenEmpty(const std::string& Folder, const std::string& ExeFolder)
{
    if (!Folder.empty() && !SameFileIdentity(Folder, ExeFolder))
        RemoveEmptyFolder(Folder);
}

} // namespace

void CancelUpdateJobs(TUtilityRun& Run)
{
    CancelJobOfValue(UpdateKey, "JobID");
    CancelJobOfValue(foundation::ProductKey, "LogID");
    if (!Run.PatchDataFolder.empty())
        UtilRemoveFiles(Run.PatchDataFolder, true);
    // The plain files directly in the data folder, but the running utility's own file.
    if (!Run.CommonKstvFolder.empty())
        UtilRemoveFilesEx(Run.CommonKstvFolder, Run.ExeFolder + Run.ExeName, false);
}

void DeleteAllProductKeys()
{
    DeleteLegacyDriverKeys();
    DeleteMachineTree(foundation::ProductKey);
    DeleteRunEntry();
    DeleteUninstallEntry();
    DeleteKeyInEveryProfile("\\Software\\Kestrova");
    DeleteKeyInEveryProfile(UpdateKey);
}

void DeleteProductKeys()
{
    RemovePdfAssociation();
    DeleteAllProductKeys();
}

int StartUninstallUserInterface(TUtilityRun& Run)
{
    const std::string& Source = Run.InstallFolder.empty() ? Run.WorkFolder : Run.InstallFolder;
    const std::string& Target = Run.TempFolder;
    // The copies are made in, and the uninstaller started from, the folder the run holds
    // open: never a folder looked up again by its name.
    for (const char* Name : {UtilityProgram, OfficeAddinModule, ControlModule, BrowserAddinModule, UninstallProgram}) {
        if (!Exists(Source + Name)) {
            ReportOutcome(Source + Name + " is missing");
            return ExitFailed;
        }
        if (!UtilCopyFileInto(Source + Name, Run.TempHandle.Get(), Name)) {
            ReportOutcome(Source + Name + " could not be copied to " + Target);
            return ExitFailed;
        }
    }
    std::uint32_t ExitCode = 0;
    if (platform::StartProgramAt(Run.TempHandle.Get(), Target + UninstallProgram, {"/RST"}, false, ExitCode))
        return ExitDone;
    ReportOutcome(Target + UninstallProgram + " could not be started");
    return ExitFailed;
}

int UninstallAndCleanUp(TUtilityRun& Run)
{
    // The add-in folder is emptied and removed at the end: one that lies outside the
    // product's folders refuses the verb before anything changed.
    if (!Run.AddinFolder.empty() && Exists(Run.AddinFolder) && !RecursiveDeleteAllowed(Run.AddinFolder))
        return ExitFailed;
    const int Result = UninstallComponents(Run);
    if (Result != ExitDone)
        return Result;
    RemoveKSTVRunOnce();
    CancelUpdateJobs(Run);
    // The add-in folder is emptied while the product key still names it: the delete
    // guard knows the product's areas from there.
    const bool AddinFolderEmptied =
        !Run.AddinFolder.empty() && Exists(Run.AddinFolder) && UtilRemoveFiles(Run.AddinFolder, true);
    DeleteProductKeys();
    // The update folder lies in the data folder: it goes first, so that an empty data
    // folder goes too.
    RemoveFolderWhenEmpty(Run.PatchDataFolder, Run.ExeFolder);
    RemoveFolderWhenEmpty(Run.CommonKstvFolder, Run.ExeFolder);
    if (AddinFolderEmptied)
        RemoveEmptyFolder(Run.AddinFolder);
    if (!Run.CommonKstvFolder.empty() && SameFileIdentity(Run.CommonKstvFolder, Run.ExeFolder))
        for (const char* Module : {OfficeAddinModule, ControlModule, BrowserAddinModule})
            ::unlink((Run.CommonKstvFolder + Module).c_str());
    return ExitDone;
}

} // namespace utility
