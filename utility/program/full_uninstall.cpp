#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "platform/registry.h"
#include "utility/delete_guard.h"
#include "utility/file_operations.h"
#include "utility/outcome_report.h"
#include "utility/pdf_association.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"
#include "utility/program/exit_codes.h"
#include "utility/program/verb_helpers.h"
#include "utility/program/verbs.h"
#include "utility/program_closing.h"
#include "utility/shortcuts.h"
#include "utility/transfer_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

namespace utility {

namespace {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

// Empties a product data folder and removes it. The running utility's own file stays
// when it lies there, and with it the folder.
void RemoveDataFolder(const std::string& Folder, const TUtilityRun& Run)
{
    if (Folder.empty())
        return;
    if (SameFileIdentity(Folder, Run.ExeFolder)) {
        UtilRemoveFilesEx(Folder, Run.ExeFolder + Run.ExeName, true);
        return;
    }
    UtilRemoveFiles(Folder, true);
    RemoveEmptyFolder(Folder);
}

void UnpinAndDeleteShortcuts()
{
    UnpinProductShortcuts();
    DeleteProductShortcuts(true);
    DeleteCategoryShortcuts(true, ProductShortcutFolder, ReaderCategory);
    DeleteCategoryShortcuts(true, ProductShortcutFolder, ToolsCategory);
}

} // namespace

void UnpinProductShortcuts()
{
    if (foundation::OsVersionCode < 9)
        return;
    UnpinProductShortcut(ProductShortcutFolder);
    UnpinCategoryShortcut(ProductShortcutFolder, ReaderCategory);
    UnpinCategoryShortcut(ProductShortcutFolder, ToolsCategory);
}

bool WriteRunOnceUninstall()
{
    RegKey Product;
    return Product.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS &&
           Product.SetString("RunOnce", "AU") == ERROR_SUCCESS;
}

int UninstallAll(TUtilityRun& Run)
{
    if (!AdministratorRun(Run))
        return ExitFailed;
    // The install folder is emptied: never by a utility that runs from there, however
    // the folder is named.
    const bool Installed = !Run.InstallFolder.empty();
    if (Installed && SameFileIdentity(Run.ExeFolder, Run.InstallFolder)) {
        ReportOutcome("the product is never removed from its install folder " + Run.InstallFolder + ": refused");
        return ExitFailed;
    }
    // Its whole content goes: only a folder of the product's below program files, never
    // one a "Path" value names elsewhere (nor is anything else searched for programs).
    if (Installed && !InstallFolderDeletable(Run.InstallFolder)) {
        ReportOutcome("the install folder " + Run.InstallFolder + " is not the product's: refused");
        return ExitFailed;
    }
    // Without the machine's registry nothing is removed: the product key would still
    // name files that are gone, and no later run would be asked for.
    if (!WriteRunOnceUninstall()) {
        ReportOutcome("the machine's registry cannot be written: refused");
        return ExitFailed;
    }
    // A registry write that fails from here on stops the verb at once.
    const std::uint64_t FailedWrites = platform::RegistryWriteFailures();
    const auto RegistryFailed = [&] { return platform::RegistryWriteFailures() != FailedWrites; };
    DeleteRunEntry();
    if (RegistryFailed())
        return StoppedPartWay(RegistryNotWritten);
    if (Installed)
        for (const char* Module : {OfficeAddinModule, ControlModule, BrowserAddinModule}) {
            std::string User;
            if (FileInUse(Run.InstallFolder, Module, User, false)) {
                ReportOutcome(Run.InstallFolder + Module + " is in use by " + User + "; left for a later run");
                return ExitInUse;
            }
        }

    TAppControlStops Control(Run.InstallFolder, Run.AppMessage);
    if (CloseProductProgramsEx(Control, Run.WorkFolder) != 0)
        return StoppedPartWay(ProgramRunning);
    if (Installed && CountFilesInUse(Run.InstallFolder) > 0)
        return StoppedPartWay("files of the install folder " + Run.InstallFolder + " are in use");
    ControlPanelAppletUninstallSafe(Run);
    // Without an install folder the work folder is the utility's own: its modules are
    // not unregistered, but the association goes all the same.
    if (IsPDFFileAssociation()) {
        if (Installed && BrowserAddinUninstallSafe(Run.WorkFolder) != ExitDone)
            return StoppedPartWay("the browser add-in could not be unregistered");
        RemovePdfAssociation();
        if (RegistryFailed())
            return StoppedPartWay(RegistryNotWritten);
    }
    if (Installed) {
        ActiveXUninstallSafe(Run.WorkFolder);
        UtilRemoveFilesEx(Run.InstallFolder, "", true);
        RemoveEmptyFolder(Run.InstallFolder);
    }
    // The update state goes while its job is still named in the product key.
    CleanupUpdateState();
    DeleteAllProductKeys();
    if (RegistryFailed())
        return StoppedPartWay(RegistryNotWritten);
    UnpinAndDeleteShortcuts();
    RemoveDataFolder(Run.PatchDataFolder, Run);
    RemoveDataFolder(Run.CommonKstvFolder, Run);
    RemoveKSTVRunOnce();
    return RegistryFailed() ? StoppedPartWay(RegistryNotWritten) : ExitDone;
}

} // namespace utility
