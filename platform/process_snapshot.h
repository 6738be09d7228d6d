#pragma once
// Snapshots of the running processes and of the files they use, read from /proc
// (the process and module snapshots of the system). A process that ends during a
// walk is simply not found. A process that is not root sees the modules of its own
// processes only, as an unprivileged Windows process does.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// The ids of every process but the calling one; empty when /proc cannot be read.
std::optional<std::vector<pid_t>> OtherProcessIds();

// The executable of a process (its first module); empty when it cannot be read.
std::filesystem::path ProcessExecutable(pid_t Pid);

// The modules of a process: its executable first, then every other file it has
// mapped, each once. Empty when its mappings cannot be read (the module snapshot
// fails).
std::optional<std::vector<std::filesystem::path>> ProcessModules(pid_t Pid);

// Whether another process runs, maps or holds open the file (the same file, however
// it is named). False for a file that does not exist.
bool FileUsedByOtherProcess(const std::filesystem::path& File);

}  // namespace platform
