#pragma once
// Asking the product's running programs to close. Each program holds a named mutex
// while it runs (the standalone viewer is known by its executable being in use) and
// closes when the registered window message reaches it with the close code as first
// parameter and its own code as second. A request is repeated every 500 ms, at most
// ten times; a program that still runs after the last one counts as running.
//
// Every operation answers 0 when its program does not run (or stopped running) and 1
// when it still runs, sent requests as well as posted ones: what a sent request's
// broadcast returned (0 when nobody answered) never counts a running program closed.

#include <cstdint>
#include <string>
#include <vector>

namespace utility {

inline constexpr std::uintptr_t CloseRequestCode = 0x3FA0;

// One product program: the mutexes that show it runs (either one), whether the
// request is sent (waiting for every window to handle it) or posted, and its code.
struct ProductProgram {
    std::vector<const char*> Mutexes;
    bool Send = false;
    std::intptr_t Code = 0;
};

// StopProductProgram 1..7 and StopVorrel, as the product defines them.
const ProductProgram& ProductProgramEntry(int Number);
const ProductProgram& VorrelProgram();
inline constexpr std::intptr_t ViewerCode = 0x2978473;

// The close requests of the app control: its install folder (filled from the
// product key on first use when empty) and its registered message (0 when the
// registration was refused).
class TAppControlStops {
public:
    TAppControlStops(std::string InstallFolder, std::uint32_t WindowMessage)
        : InstallFolder(std::move(InstallFolder)), WindowMessage(WindowMessage)
    {}

    std::string InstallFolder;
    std::uint32_t WindowMessage = 0;

    std::intptr_t StopViewer();
    std::intptr_t StopProductProgram(int Number);
    std::intptr_t StopVorrel();
    std::intptr_t StopService() { return 0; } // the service is not stopped this way
    std::intptr_t StopRunningPrograms();
    std::intptr_t StopRunningProgramsEx();

private:
    // Empty when no install folder is known.
    const std::string& Folder();
};

// One close loop: while Running() holds, send or post the request, at most ten
// times, pausing 500 ms after each. CheckMessage: a message id of 0 answers 1 at once.
std::intptr_t CloseProgram(const std::vector<const char*>& Mutexes, bool Send, std::uint32_t Message,
                           std::intptr_t Code, bool CheckMessage);

// Steps of the utility's program unit.
std::intptr_t StopVorrelAndService(TAppControlStops& Control);
std::intptr_t CloseProductPrograms(TAppControlStops& Control, const std::string& WorkFolder);
std::intptr_t CloseProductProgramsEx(TAppControlStops& Control, const std::string& WorkFolder);
// With the program's own message id, never 0.
std::intptr_t StopProductProgramBraced(std::uint32_t AppMessage);
std::intptr_t StopVorrelBraced(std::uint32_t AppMessage);
// Closes the save-to-file program by starting it with "/q": only the copy in Folder
// (the install folder, else WorkFolder) is ever started, never a path learned from the
// running process.
std::intptr_t StopSaver(const std::string& InstallFolder, const std::string& WorkFolder);
std::intptr_t StopLegacyPrograms(std::uint32_t AppMessage, const std::string& InstallFolder,
                                 const std::string& WorkFolder);

} // namespace utility
