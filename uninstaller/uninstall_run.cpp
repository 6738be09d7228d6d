/*
 * Carries an uninstall from its arguments to an exit code. The constructor settles the mode;
 * Prepare checks rights and fills the folders and the temporary folder's handle, on which the
 * later steps depend. RunUninstallUtility then copies the utility through that handle and runs the
 * copy. Started from the install folder, Prepare copies the uninstaller itself instead and may set
 * FRelaunch, which main answers with RelaunchFromTemp. Failure is the starting assumption:
 * FSilentExitCode stays 1 until a step succeeds.
 */
#include "uninstaller/uninstall_run.h"

#include "foundation/folder_probe.h"
#include "foundation/path_helpers.h"
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "foundation/user_rights.h"
#include "platform/process_start.h"
#include "uninstaller/utility_process.h"
#include "foundation/private_temp_folder.h"
#include "utility/file_operations.h"
#include "utility/outcome_report.h"
#include "utility/process_services.h"
#include "utility/product_file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace uninstaller {

namespace {

bool IsFile(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

std::string RunningExecutable()
{
    std::error_code Ec;
    // The kernel's link names the file being executed, however it was called; if it cannot be read
    // the path is empty.
    const std::filesystem::path Path = std::filesystem::read_symlink("/proc/self/exe", Ec);
    return Ec ? std::string() : Path.string();
}

// The private temporary folder, opened, when a file can be written there; a folder
// refused is said on the standard error.
foundation::PrivateTemp WritableTempFolder()
{
    foundation::PrivateTemp Private = foundation::OpenPrivateTempFolder();
    if (!Private.Handle.Valid())
        utility::ReportOutcome("no private temporary folder: " + Private.Refusal);
    else if (!foundation::ProveFolderWritable(Private.Folder, Private.Folder))
        Private = {};
    // Prepare tests only the handle, so a folder that failed the write test must come back without
    // one.
    return Private;
}

// The install folder as stored, without blanks around it. Only an absolute folder
// counts: a relative one would name whatever the current folder holds.
std::string InstallFolder()
{
    const std::string Stored = foundation::GetInstallationPath();
    std::string_view Folder = Trimmed(Stored);
    // One closing slash is cut so that blanks before it go too: "/opt/app /" becomes "/opt/app",
    // then "/opt/app/" on return. A lone "/" becomes empty and so counts as no install folder.
    if (Folder.ends_with('/'))
        Folder = Trimmed(Folder.substr(0, Folder.size() - 1));
    return !Folder.empty() && Folder.front() == '/' ? foundation::AddBackslash(Folder) : std::string();
}

} // namespace

TUninstallFacts TUninstallFacts::FromSystem()
{
    TUninstallFacts Facts;
    Facts.ExePath = RunningExecutable();
    // Both answers are fetched when Prepare calls them, not when the facts are made.
    Facts.MachineRegistryWritable = [] { return foundation::HKLMWritable; };
    Facts.CanLoadDrivers = [] { return foundation::UserRights().UserCanLoadDrivers; };
    return Facts;
}

TUninstallRun::TUninstallRun(std::vector<std::string> Arguments) : FArguments(std::move(Arguments))
{
    const TCommandLine Line = ParseCommandLine(FArguments);
    FLaunchMode = Line.LaunchMode;
    FSilent = Line.Silent;
    FInteractive = !FSilent;
}

TStartUp TUninstallRun::Prepare(const TUninstallFacts& Facts)
{
    // Set first so that each early return below leaves the wizard barred; only the Ready path
    // clears it.
    FNoRun = true;
    if (!Facts.MachineRegistryWritable() || !Facts.CanLoadDrivers())
        return TStartUp::NoRights;

    FExeFolder = foundation::AddBackslash(
        foundation::ExpandLongPath(std::filesystem::path(Facts.ExePath).parent_path().string()));
    FInstallFolder = InstallFolder();

    foundation::PrivateTemp Private = WritableTempFolder();
    if (!Private.Handle.Valid())
        return TStartUp::NoTempFolder;
    FTempFolder = Private.Folder;
    FTempHandle = std::move(Private.Handle);

    // Run from the install folder, the uninstaller would be removing itself: its
    // temporary copy does the work.
    if (!FInstallFolder.empty() && utility::SameFileIdentity(FInstallFolder, FExeFolder)) {
        // The folders were compared by device and inode, so another spelling of the install
        // folder, or a link to it, also leads here.
        const std::string Source = FInstallFolder + utility::UninstallProgram;
        const std::string Copy = FTempFolder + utility::UninstallProgram;
        if (IsFile(Source) && utility::UtilCopyFileInto(Source, FTempHandle.Get(), utility::UninstallProgram)) {
            // A failed copy leaves this at 1. In lmInstaller mode the copy is made and reported as
            // success, but this process does not start it.
            FSilentExitCode = 0;
            if (FLaunchMode != lmInstaller) {
                FRelaunch = true;
                FRelaunchFile = Copy;
            }
        }
        return TStartUp::FromInstallFolder;
    }
    FNoRun = false;
    return TStartUp::Ready;
}

void TUninstallRun::SetWizardState(TWizardState State)
{
    // Entering a state may change FNextState, and the loop runs until it does not. From wsCheck
    // with nothing in use, FNextState goes from 1 to 2, a second pass enters wsWork, and both
    // fields end at 2.
    FNextState = State;
    do {
        FWizardState = FNextState;
        EnterWizardState();
    } while (FWizardState != FNextState);
}

void TUninstallRun::EnterWizardState()
{
    if (FWizardState == wsCheck) {
        // Nothing in use: straight on to the work.
        if (!CollectModulesInUse())
            FNextState = wsWork;
    } else if (FWizardState == wsWork) {
        // Entering wsWork only marks the work as due; the utility is not started from here.
        FWorkPending = true;
    }
}

bool TUninstallRun::CollectModulesInUse()
{
    // Emptied first, so a repeated check does not keep users found by an earlier one.
    FModulesInUse.clear();
    if (FInstallFolder.empty())
        return false;
    for (const char* Module : {utility::OfficeAddinModule, utility::ControlModule, utility::BrowserAddinModule}) {
        std::string User;
        if (utility::FileInUse(FInstallFolder, Module, User, false))
            FModulesInUse.push_back(User);
    }
    return !FModulesInUse.empty();
}

int TUninstallRun::RunUninstallUtility(const std::function<void(TProgressStep)>& Progress)
{
    const auto Tell = [&](TProgressStep Step) {
        if (FInteractive && Progress)
            Progress(Step);
    };
    // This stands unless the utility really ran. NextWizardState turns 1 into wsRetryAfterRestart,
    // so a failed copy or start leads to that page.
    FUtilResult = 1;
    Tell(TProgressStep::Begin);
    // Without an install folder there is no utility to run: none is looked for
    // anywhere else.
    const std::string Source = FInstallFolder + utility::UtilityProgram;
    const std::string Copy = FTempFolder + utility::UtilityProgram;
    if (!FInstallFolder.empty() && FTempHandle.Valid() && IsFile(Source) &&
        utility::UtilCopyFileInto(Source, FTempHandle.Get(), utility::UtilityProgram)) {
        Tell(TProgressStep::OneTenth);
        Tell(TProgressStep::ThreeTenths);
        // The copy was written under a name of its own in the folder held open and renamed
        // into place: exactly that file runs.
        int ExitCode = 0;
        if (RunAndWait(FTempHandle.Get(), Copy, {UtilityVerb(FLaunchMode)}, ExitCode))
            FUtilResult = ExitCode;
    }
    Tell(TProgressStep::End);
    return FUtilResult;
}

void TUninstallRun::SilentUninstall()
{
    if (FSilent)
        FSilentExitCode = RunUninstallUtility();
}

void TUninstallRun::DeleteUtilityCopy()
{
    // FUtilResult is -1 before any run, so the copy is removed only after the utility returned 0.
    // The name is resolved in the held folder, not through its path.
    if (FUtilResult == 0 && FTempHandle.Valid())
        ::unlinkat(FTempHandle.Get(), utility::UtilityProgram, 0);
}

int TUninstallRun::ExitCode() const { return FInteractive ? 0 : FSilentExitCode; }

bool TUninstallRun::RelaunchFromTemp(pid_t* Started) const
{
    std::uint32_t Error = 0;
    pid_t Child = 0;
    const bool Done =
        FTempHandle.Valid() &&
        platform::StartProgramAt(FTempHandle.Get(), FRelaunchFile,
                                 platform::SplitCommandLine(RelaunchArguments(FArguments)), false, Error, &Child);
    // The caller's variable is written on failure too, with 0, so it never keeps an old id.
    if (Started)
        *Started = Done ? Child : 0;
    return Done;
}

} // namespace uninstaller
