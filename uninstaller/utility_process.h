#pragma once
// Running the utility: a child process with no window of its own, waited for while
// the caller's event loop goes on, so the wizard keeps painting and its progress shows.

#include <string>
#include <vector>

namespace uninstaller {

// Starts Program (an absolute path; no shell, no search) with Arguments and waits for
// its end; the file that runs is Program's name in the opened Folder (the folder the
// caller checked and holds open), never one looked up again by the path. User input is
// held back meanwhile; everything else is handled. ExitCode is the program's exit code,
// or 128 + the signal that killed it. False when the program could not be started.
// Needs a QCoreApplication.
bool RunAndWait(int Folder, const std::string& Program, const std::vector<std::string>& Arguments, int& ExitCode);

} // namespace uninstaller
