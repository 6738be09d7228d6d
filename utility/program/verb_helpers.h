#pragma once
// What the verbs share beyond their steps: the keys of the machine's start and
// uninstall entries, file tests that follow links as the system's do, and folder names
// with their trailing "/".

#include "utility/outcome_report.h"
#include "utility/program/exit_codes.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace utility {

struct TUtilityRun;

inline constexpr std::string_view RunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view RunValue = "Kestrova";
inline constexpr std::string_view UninstallKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrova";

inline bool Exists(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0;
}

inline bool IsFile(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

inline bool IsFolder(const std::string& Path)
{
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// Folder with a trailing "/"; empty stays empty.
inline std::string Slashed(std::string Folder)
{
    if (!Folder.empty() && Folder.back() != '/')
        Folder += '/';
    return Folder;
}

// Whether the run may change the machine (its registry may be written and the user has
// the rights of the update and removal verbs); a run that may not says so.
bool AdministratorRun(const TUtilityRun& Run);

// Causes the verbs name.
inline constexpr const char* RegistryNotWritten = "the machine's registry could not be written";
inline constexpr const char* ProgramRunning = "a program of the product is still running";

// A verb that stops part-way (10) says why, and that it is left for a later run.
inline int StoppedPartWay(const std::string& Cause)
{
    ReportOutcome("stopped part-way, left for a later run: " + Cause);
    return ExitStoppedPartWay;
}

// Removes the pins of the product's shortcuts (on systems that pin).
void UnpinProductShortcuts();

} // namespace utility
