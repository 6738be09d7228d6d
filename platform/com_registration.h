#pragma once
// Registration of an in-process COM server: loading the library and calling its
// DllRegisterServer or DllUnregisterServer export, as the system's registration tool
// does. The tool ("regsvr32" in the system folder) is this routine as a program.

#include <filesystem>

namespace platform {

enum class RegistrationOutcome {
    Done,         // the export answered S_OK
    LoadFailed,   // the library could not be loaded
    EntryMissing, // it has no such export
    CallFailed,   // the export answered a failure
};

RegistrationOutcome CallRegistrationEntry(const std::filesystem::path& Library, bool Register);

// The tool's exit code for an outcome: 0, 3, 4 or 5, as the system's tool answers.
int RegistrationExitCode(RegistrationOutcome Outcome);

// Where the system's registration tool lives: "regsvr32" in the system folder.
std::filesystem::path RegistrationToolPath();

} // namespace platform
