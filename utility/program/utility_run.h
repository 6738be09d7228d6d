#pragma once
// One run of the utility: the folders and names computed once at start-up, the
// parsed verb with its flags, and the start-up, dispatch and end of the run. Every
// verb answers with an exit code (exit_codes.h). Folders end with "/".

#include "foundation/folder_handle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {
class TTranslateStr;
}

namespace utility {

// The printer-driver files: the source name in the platform driver folder and the
// name under which it is placed.
struct DriverFile {
    std::string Source;
    std::string Destination;
};

struct TUtilityRun {
    std::string ExeFolder;
    std::string ExeName; // as started
    std::string InstallFolder;
    std::string WorkFolder;
    std::string AddinFolder;
    std::string DriverRootFolder;
    std::string DriverVersionFolder;
    std::string DriverSystemFolder;
    std::string CommonKstvFolder;
    std::string PatchDataFolder;
    std::string TempFolder;              // the private temporary folder
    foundation::FolderHandle TempHandle; // the same, held open for the run
    std::string PlatformSubfolder;
    std::string PlatformDriverFolder;
    std::uint32_t AppMessage = 0;
    foundation::TTranslateStr* Translator = nullptr;
    std::string Verb;
    bool FlagR = false, FlagP = false, FlagI = false, FlagM = false, FlagU = false;
    bool LegacyEntryPresent = false;
    bool HKLMWritable = false;       // the machine's registry may be written
    bool UserCanLoadDrivers = false; // the rights of the update and removal verbs
    int ProgramProductClass = 0;
    std::uintptr_t RedirectionValue = 0;
    int VerbResult = 0;
    // The four driver files, then the port monitor.
    std::vector<DriverFile> DriverFiles;
};

// What the run learns from the system. FromSystem() asks the system; tests replace
// single answers.
struct TUtilityFacts {
    std::string ExePath;   // the running executable, absolute
    std::string StartedAs; // the program as started (argv[0])
    std::function<bool()> CanLoadDrivers;
    std::function<bool()> MachineRegistryWritable;
    // The spooler's printer-driver folder; false when it does not answer.
    std::function<bool(std::string& Folder)> PrinterDriverDirectory;
    // How long a verb that runs alone waits for another run to end.
    std::chrono::milliseconds RunLockWait{60000};
    // Runs just before the verb's handler (tests use it to raise in a handler).
    std::function<void(TUtilityRun&)> BeforeHandler;

    static TUtilityFacts FromSystem(std::string_view StartedAs);
};

// The verb of a first parameter: upper-cased and trimmed; one leading "/" or "\"
// dropped and trimmed again.
std::string ParseVerb(std::string_view Parameter);

// The whole run for the parameters after the program name; the exit code. Whatever
// a handler raises ends the run with 1 (its text on the standard error, nothing
// shown).
int RunUtility(const std::vector<std::string>& Parameters, const TUtilityFacts& Facts);

} // namespace utility
