#pragma once
// Snapshots of the running processes and of the files they use, read from /proc
// (the process and module snapshots of the system). A process that ends during a
// walk is simply not found. A process that is not root sees the modules of its own
// processes only, as an unprivileged Windows process does.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <set>
#include <utility>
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

// The files that other processes run, map or hold open, taken at one moment, so that
// a walk over many files reads /proc once.
class FilesInUseSnapshot {
public:
    // Empty when /proc cannot be read.
    static std::optional<FilesInUseSnapshot> Take();
    // Whether the file (the same file, however it is named) was in use.
    bool Holds(const std::filesystem::path& File) const;
    // The same for a file already looked at.
    bool Holds(const struct stat& Info) const { return Files_.count({Info.st_dev, Info.st_ino}) != 0; }

private:
    std::set<std::pair<dev_t, ino_t>> Files_;
};

// Whether another process runs, maps or holds open the file. False for a file that
// does not exist; true when the processes cannot be read.
bool FileUsedByOtherProcess(const std::filesystem::path& File);

} // namespace platform
