#pragma once
// Processes and files in use: starting programs and waiting for them, the named
// mutexes of the product's programs, and whether a module or file is in use by
// another process. Folders end with "/".

#include <cstdint>
#include <string>
#include <string_view>

namespace utility {

// Whether a process holds the named mutex. The probe never creates the mutex.
bool MutexExists(std::string_view Name);

// False for a missing file; true when it cannot be opened for reading and writing,
// or another process runs, maps or holds it open (the system's sharing violation).
bool IsFileLocked(const std::string& File);

// Starts Program (trimmed; an absolute path, never searched for) with Arguments
// (trimmed; split by the Windows command-line rules, no shell), the caller's
// environment and folder. ShowMode is accepted and has no meaning here. With Wait,
// ExitCode is the program's exit code (a child killed by a signal gives 128 + the
// signal). False, with ExitCode the system's error number, when the program is empty,
// not absolute or cannot be started. A program that is not waited for runs on.
bool RunProcess(const std::string& Program, const std::string& Arguments, std::uint16_t ShowMode,
                std::uint32_t& ExitCode, bool Wait);

// The first other process that has the module Module of Folder loaded: its executable
// and id. The folder is compared by identity (the same folder, however it is named)
// and the module's file name exactly; an empty Folder matches any folder. True
// (counted as in use, UserPath empty) when the processes cannot be listed.
bool FindModuleUser(const std::string& Folder, const std::string& Module, std::string& UserPath,
                    std::uint32_t& ProcessId);

// Whether Folder + Name is in use: loaded by another process (UserPath its
// executable); otherwise, unless ModulesOnly, locked (UserPath the file), or any file
// at all when the user is a guest, who cannot prove that a file is free.
bool FileInUse(const std::string& Folder, const std::string& Name, std::string& UserPath, bool ModulesOnly);
// The same for a given guest flag.
bool FileInUseFor(const std::string& Folder, const std::string& Name, std::string& UserPath, bool ModulesOnly,
                  bool UserIsGuest);

// The number of files in Folder's tree that are in use; hidden and system entries
// are skipped and links never followed.
int CountFilesInUse(const std::string& Folder);

} // namespace utility
