#pragma once
// One run of the uninstaller without its window: the command line, the checks and
// folders of the start, the relaunch from the temporary folder, the wizard's states,
// the modules-in-use check, and the run of the utility's uninstall verb with its exit
// code. The wizard form (main_form.h) shows it; a silent run needs no window at all.
// Folders end with "/".

#include "foundation/folder_handle.h"
#include "uninstaller/command_line.h"
#include "uninstaller/wizard_state.h"

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace uninstaller {

// What the run learns from the system. FromSystem() asks the system; tests replace
// single answers.
struct TUninstallFacts {
    std::string ExePath; // the running executable, absolute
    std::function<bool()> MachineRegistryWritable;
    std::function<bool()> CanLoadDrivers;

    static TUninstallFacts FromSystem();
};

// How the start ended.
enum class TStartUp {
    Ready,             // the wizard (or the silent run) may go on
    NoRights,          // the machine's registry may not be written or drivers not loaded
    NoTempFolder,      // no private, writable temporary folder
    FromInstallFolder, // started from the install folder: the temporary copy takes over
};

// The steps of the progress bar around the utility's run.
enum class TProgressStep {
    Begin,       // shown, both values at the minimum
    OneTenth,    // the dark value at a tenth of the range
    ThreeTenths, // the dark value at three tenths
    End,         // hidden, both values at the minimum
};

class TUninstallRun {
public:
    explicit TUninstallRun(std::vector<std::string> Arguments);

    // The start after the form's translation: rights, folders, and the rule that a run
    // from the install folder copies the uninstaller to the temporary folder and ends.
    TStartUp Prepare(const TUninstallFacts& Facts);

    // Moves to State and enters it, and on to every state that entering asks for.
    void SetWizardState(TWizardState State);
    void EnterWizardState();

    // Whether a product module of the install folder is in use; the users found are in
    // FModulesInUse.
    bool CollectModulesInUse();

    // Copies the utility to the temporary folder and runs the copy with the uninstall
    // verb, hidden, until it ends; its exit code, or 1 when there is no install folder,
    // no utility in it, or the copy or the start fails. A utility killed by a signal
    // gives 128 + the signal. Progress is told each step, interactive runs only.
    int RunUninstallUtility(const std::function<void(TProgressStep)>& Progress = {});

    // The silent run: the utility, with no window and no message.
    void SilentUninstall();

    // Deletes the utility's copy in the temporary folder after a removal (exit code 0).
    void DeleteUtilityCopy();

    // The process's exit code: 0 for an interactive run; for a silent one the
    // utility's code, 0 after handing over to the temporary copy, and 1 when the
    // uninstaller itself failed (no rights, no temporary folder, a copy failed).
    int ExitCode() const;

    // Starts the temporary copy FRelaunchFile, shown, from the folder held open, with the
    // arguments of this instance (RelaunchArguments), and does not wait for it. Started,
    // when given, receives the child's id (the caller's to reap). False when it could
    // not be started.
    bool RelaunchFromTemp(pid_t* Started = nullptr) const;

    std::vector<std::string> FArguments;
    TLaunchMode FLaunchMode = lmNormal;
    bool FSilent = false;
    bool FInteractive = true;
    bool FNoRun = true; // the program must not show the wizard
    std::string FExeFolder;
    std::string FInstallFolder;
    std::string FTempFolder;
    foundation::FolderHandle FTempHandle; // the same, held open for the run
    TWizardState FWizardState = wsNone;
    TWizardState FNextState = wsNone;
    int FUtilResult = -1;
    std::vector<std::string> FModulesInUse;
    bool FWorkPending = false;
    bool FRelaunch = false;
    std::string FRelaunchFile;
    int FSilentExitCode = 1;
};

} // namespace uninstaller
