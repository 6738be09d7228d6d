#include "utility/program/utility_run.h"

#include "foundation/app_control.h"
#include "foundation/product_settings.h"
#include "foundation/shared_base.h"
#include "foundation/translate_str.h"
#include "foundation/user_rights.h"
#include "platform/known_folders.h"
#include "platform/printer_driver_folder.h"
#include "platform/system_root.h"
#include "platform/window_message.h"
#include "foundation/private_temp_folder.h"
#include "utility/delete_guard.h"
#include "utility/outcome_report.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"
#include "utility/program/exit_codes.h"
#include "utility/program/install_switch.h"
#include "utility/program/run_lock.h"
#include "utility/program/update_folder_check.h"
#include "utility/program/verb_helpers.h"
#include "utility/program/verbs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>

namespace utility {

namespace {

// A link where the product's data folder or the machine's registry should be is not
// followed (the folders and the registry refuse it); the run says so on its standard
// error.
void ReportLinkedMachinePlaces()
{
    const std::filesystem::path Root = platform::SystemRoot();
    const std::string Common = CommonAppDataPath();
    for (const std::string& Place : {Common.empty() ? Common : Common + "KSTV",
                                     Root.empty() ? std::string() : (Root / "registry" / "machine.db").string()}) {
        struct stat Info {};
        if (!Place.empty() && ::lstat(Place.c_str(), &Info) == 0 && S_ISLNK(Info.st_mode))
            ReportOutcome(Place + " is a link, not the machine's own: refused");
    }
}

// The private copies of updates in the temporary folder, the used update folders and the
// folders of an install switch that earlier runs left when they were killed.
void RemoveLeftoversOfKilledRuns(const TUtilityRun& Run)
{
    // Beside an update folder in the product's folders, also one that a run killed just
    // after moving it aside left missing.
    const std::string PatchFolder = GetPatchPath();
    std::string Named = PatchFolder;
    while (Named.size() > 1 && Named.back() == '/')
        Named.pop_back();
    const bool Ours = RecursiveDeleteAllowed(PatchFolder) ||
                      (!Named.empty() && RecursiveDeleteAllowed(Slashed(std::filesystem::path(Named).parent_path())));
    RemoveLeftoverUpdateCopies(Run.TempHandle.Get(), Ours ? PatchFolder : "");
    if (!Run.InstallFolder.empty())
        RemoveLeftoverExchangeFolders(Run.InstallFolder);
}

// Blanks and control characters off both ends.
bool Blank(char Letter) { return static_cast<unsigned char>(Letter) <= ' '; }
std::string_view Trimmed(std::string_view Text)
{
    while (!Text.empty() && Blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && Blank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// Switches redirection back on however the run ends.
class RedirectionGuard {
public:
    explicit RedirectionGuard(const TUtilityRun& Run) : Run_(Run) {}
    ~RedirectionGuard()
    {
        if (foundation::Wow64SystemFolderFound)
            RevertWow64Redirection(Run_.RedirectionValue);
    }
    RedirectionGuard(const RedirectionGuard&) = delete;
    RedirectionGuard& operator=(const RedirectionGuard&) = delete;

private:
    const TUtilityRun& Run_;
};

int Run(const std::vector<std::string>& Parameters, const TUtilityFacts& Facts)
{
    TUtilityRun Run;
    // COM needs no initialisation here. The shared start-up chooses the language.
    foundation::InitSharedBase();
    const int Language = foundation::LanguageNumber;

    const std::filesystem::path Exe(Facts.ExePath);
    Run.ExeFolder = Slashed(Exe.parent_path().string());
    Run.ExeName = std::filesystem::path(Facts.StartedAs).filename().string();
    if (foundation::OsVersionCode == -1)
        return ExitFailed;
    Run.ProgramProductClass = GetProgramProductClass(Facts.ExePath);
    if (Run.ProgramProductClass < 1)
        return ExitFailed;

    Run.InstallFolder = Slashed(foundation::GetInstallationPath());
    Run.WorkFolder = Run.InstallFolder.empty() ? Run.ExeFolder : Run.InstallFolder;
    Run.AddinFolder = Slashed(GetAddInPath());
    Run.LegacyEntryPresent = IsLegacyUninstallEntryPresent();

    const VerbEntry* Verb = nullptr;
    if (!Parameters.empty()) {
        Run.Verb = ParseVerb(Parameters.front());
        Verb = FindVerb(Run.Verb);
        // An empty or unknown verb is done at once: callers may pass verbs of newer
        // versions.
        if (!Verb)
            return ExitDone;
        Run.FlagR = Verb->FlagR;
        Run.FlagP = Verb->FlagP;
        Run.FlagI = Verb->FlagI;
        Run.FlagM = Verb->FlagM;
        Run.FlagU = Verb->FlagU;
    }
    Run.HKLMWritable = Facts.MachineRegistryWritable();
    Run.UserCanLoadDrivers = Facts.CanLoadDrivers();
    if (Run.Verb == "RR")
        return Run.HKLMWritable ? ExitDone : ExitNoRights;
    if (Run.Verb == "DR")
        return Run.UserCanLoadDrivers ? ExitDone : ExitFailed;
    if (IsRightsVerb(Run.Verb) && !Run.UserCanLoadDrivers) {
        ReportOutcome(Run.Verb + " needs the right to load drivers: refused");
        return ExitNoRights;
    }

    std::string DriverFolder;
    if (!Facts.PrinterDriverDirectory(DriverFolder) || DriverFolder.empty())
        return ExitFailed;
    Run.DriverRootFolder = Slashed(DriverFolder);
    const int OsCode = foundation::OsVersionCode;
    Run.DriverVersionFolder = OsCode <= 3   ? Run.DriverRootFolder
                              : OsCode == 4 ? Run.DriverRootFolder + "2/"
                                            : Run.DriverRootFolder + "3/";
    // No redirection here: the system folder is the native one. Asked afresh, as the
    // system root may differ between runs in one process.
    Run.DriverSystemFolder = Slashed(platform::KnownFolderPath(platform::KnownFolder::System).string());
    if (Run.DriverSystemFolder.empty())
        return ExitFailed;

    // The programs' own temporary folder: private to the user, out of every other
    // user's reach, and held open for the run; or none.
    foundation::PrivateTemp Private = foundation::OpenPrivateTempFolder();
    if (!Private.Handle.Valid()) {
        ReportOutcome("no private temporary folder: " + Private.Refusal);
        return ExitFailed;
    }
    Run.TempFolder = Private.Folder;
    Run.TempHandle = std::move(Private.Handle);
    ReportLinkedMachinePlaces();
    Run.CommonKstvFolder = CommonAppDataKSTVPath(true, false);
    Run.PatchDataFolder = CommonAppDataKSTVPatchPath(true);
    // A verb that changes the machine runs alone, and clears away what killed runs left.
    // The lock is on the product's data folder, or where that cannot be, on the private
    // temporary folder.
    RunLock Lock;
    if (Verb && Verb->Handler && Verb->Alone) {
        std::string Refusal;
        Lock = RunLock::Take(Run.CommonKstvFolder.empty() ? Run.TempFolder : Run.CommonKstvFolder, Facts.RunLockWait,
                             Refusal);
        if (!Lock.Held()) {
            ReportOutcome(Refusal + ": refused");
            return ExitFailed;
        }
        RemoveLeftoversOfKilledRuns(Run);
    }

    // The driver files of the machine's own architecture.
    if (foundation::ProcessorArchitecture == 9)
        Run.PlatformSubfolder = "x64/";
    else if (foundation::ProcessorArchitecture == 0)
        Run.PlatformSubfolder = "i386/";
    else
        return ExitFailed;
    SetPlatformDriverFolder(Run, "");

    Run.AppMessage = platform::RegisterWindowMessage(foundation::KSTVWindowMessageName);
    if (Run.AppMessage == 0)
        return ExitFailed;
    if (OsCode >= 0 && OsCode <= 3)
        return ExitFailed;
    Run.DriverFiles = DriverFileTable(OsCode);
    if (foundation::Wow64SystemFolderFound && !DisableWow64Redirection(Run.RedirectionValue))
        return ExitFailed;
    RedirectionGuard Redirection(Run);

    foundation::TTranslateStr Translator;
    Translator.LoadTranslations();
    Translator.SetLanguage(Language);
    Run.Translator = &Translator;

    if (Facts.BeforeHandler)
        Facts.BeforeHandler(Run);
    Run.VerbResult = Verb && Verb->Handler ? Verb->Handler(Run) : ExitFailed;
    return Run.VerbResult;
}

std::string ExecutablePath()
{
    std::error_code Ec;
    const std::filesystem::path Path = std::filesystem::read_symlink("/proc/self/exe", Ec);
    return Ec ? std::string() : Path.string();
}

} // namespace

bool AdministratorRun(const TUtilityRun& Run)
{
    if (Run.HKLMWritable && Run.UserCanLoadDrivers)
        return true;
    ReportOutcome(Run.Verb + " changes the machine, which " +
                  (Run.HKLMWritable ? "needs the right to load drivers" : "needs write access to its registry") +
                  ": refused");
    return false;
}

TUtilityFacts TUtilityFacts::FromSystem(std::string_view StartedAs)
{
    TUtilityFacts Facts;
    Facts.ExePath = ExecutablePath();
    Facts.StartedAs = std::string(StartedAs);
    Facts.CanLoadDrivers = [] { return foundation::UserRights().UserCanLoadDrivers; };
    Facts.MachineRegistryWritable = [] { return foundation::HKLMWritable; };
    Facts.PrinterDriverDirectory = [](std::string& Folder) { return platform::GetPrinterDriverDirectory(Folder); };
    return Facts;
}

std::string ParseVerb(std::string_view Parameter)
{
    std::string Verb(Trimmed(Parameter));
    for (char& Letter : Verb)
        Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(Letter)));
    if (!Verb.empty() && (Verb.front() == '/' || Verb.front() == '\\'))
        Verb = std::string(Trimmed(std::string_view(Verb).substr(1)));
    return Verb;
}

int RunUtility(const std::vector<std::string>& Parameters, const TUtilityFacts& Facts)
{
    // Nothing is ever shown: whatever a step raises ends the run with 1.
    try {
        return Run(Parameters, Facts);
    } catch (const std::exception& Error) {
        ReportOutcome(Error.what());
    } catch (...) {
        ReportOutcome("unexpected failure");
    }
    return ExitFailed;
}

} // namespace utility
