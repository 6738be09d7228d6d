#pragma once
// Starting programs (CreateProcess). A program is always named by its absolute path
// and run with execv semantics: no shell, no search of PATH or of the current folder,
// so no program planted in a folder the caller happens to run in can stand in for it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The exit code a child killed by a signal reports: this base plus the signal's
// number (always above the codes the programs give themselves).
inline constexpr std::uint32_t SignalExitCodeBase = 128;

// The arguments of a Windows command line, split as the C runtime splits them:
// blanks and tabs separate arguments outside quotes; 2n backslashes before a quote
// give n backslashes and the quote opens or closes quoting; 2n+1 give n backslashes
// and a literal quote; a doubled quote inside quotes gives one quote; other
// backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view CommandLine);

// Starts Program with Arguments (argv[0] is Program itself), the caller's environment
// and current folder, and no descriptor beyond the standard three; a program that is
// not waited for gets /dev/null as its standard input, output and error. With Wait, waits
// for the end and sets ExitCode to the exit status, or to SignalExitCodeBase + the
// signal for a child killed by one. False with ExitCode set to the system's error
// number when the program is not an absolute path or could not be started (or the
// wait failed). StartedPid, when given, receives the child's id; a child that is not
// waited for is the caller's to reap.
bool StartProgram(const std::filesystem::path& Program, const std::vector<std::string>& Arguments, bool Wait,
                  std::uint32_t& ExitCode, pid_t* StartedPid = nullptr);

// As StartProgram, for a program in a folder held open: the file named by Program's
// last name in the opened Folder runs (a link there is not followed), never a file
// looked up again by Program's path, which serves as argv[0] only. A script keeps the
// descriptor its interpreter reads it through. A program that is not waited for keeps
// the caller's standard handles with KeepStandardHandles.
bool StartProgramAt(int Folder, const std::filesystem::path& Program, const std::vector<std::string>& Arguments,
                    bool Wait, std::uint32_t& ExitCode, pid_t* StartedPid = nullptr, bool KeepStandardHandles = false);

// Waits for the end of the child Child: its exit code, or SignalExitCodeBase + the
// signal that killed it. False with ExitCode set to the system's error number when the
// wait failed.
bool WaitForProgram(pid_t Child, std::uint32_t& ExitCode);

} // namespace platform
