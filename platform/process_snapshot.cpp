/*
 * Reads /proc to list processes, their mapped files and the files they hold in use. A snapshot
 * walks all other processes and gathers the device and inode numbers of their executables, open
 * descriptors and mappings, so files are compared by identity and not by path. Processes may end
 * during the walk, and what cannot be read of one simply adds nothing.
 */
#include "platform/process_snapshot.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

// Accepts names made of digits alone, the form of process folders in /proc and of the entries in a
// process's fd folder; "." and ".." drop out.
bool IsProcessName(const char* Name)
{
    if (*Name == '\0')
        return false;
    for (const char* C = Name; *C != '\0'; ++C)
        if (*C < '0' || *C > '9')
            return false;
    return true;
}

// The path of a /proc/<pid>/maps line: the sixth field, to the end of the line. Lines
// without one, pseudo-files ("[heap]") and files deleted since they were mapped give
// empty.
std::string MappedPath(const std::string& Line)
{
    // Each pass moves to the next space and then over the whole run of spaces, so the padding
    // before the path counts as one gap. Five passes skip the address range, permissions, offset,
    // device and inode: "1000-2000 r-xp 0 08:01 42    /lib/x.so" leaves At on the slash.
    std::size_t At = 0;
    for (int Field = 0; Field < 5; ++Field) {
        At = Line.find(' ', At);
        if (At == std::string::npos)
            return {};
        At = Line.find_first_not_of(' ', At);
        if (At == std::string::npos)
            return {};
    }
    std::string Path = Line.substr(At);
    if (Path.empty() || Path.front() != '/')
        return {};
    constexpr std::string_view Deleted = " (deleted)";
    if (Path.size() > Deleted.size() && Path.compare(Path.size() - Deleted.size(), Deleted.size(), Deleted) == 0)
        return {};
    return Path;
}

// Adds the file a path leads to.
void AddFile(const std::string& Path, std::set<std::pair<dev_t, ino_t>>& Files)
{
    struct stat Info {};
    if (::stat(Path.c_str(), &Info) == 0)
        Files.emplace(Info.st_dev, Info.st_ino);
}

void AddFilesOfProcess(pid_t Pid, std::set<std::pair<dev_t, ino_t>>& Files)
{
    const std::string Base = "/proc/" + std::to_string(Pid);
    AddFile(Base + "/exe", Files);
    if (DIR* Fds = ::opendir((Base + "/fd").c_str())) {
        // stat follows each descriptor's link to the open file itself.
        while (dirent* Entry = ::readdir(Fds))
            if (IsProcessName(Entry->d_name))
                AddFile(Base + "/fd/" + Entry->d_name, Files);
        ::closedir(Fds);
    }
    std::ifstream Maps(Base + "/maps");
    std::string Line;
    // A library is usually mapped in several pieces, and this spares a stat for each repeat.
    std::set<std::string> Seen;
    while (std::getline(Maps, Line)) {
        const std::string Path = MappedPath(Line);
        if (!Path.empty() && Seen.insert(Path).second)
            AddFile(Path, Files);
    }
}

} // namespace

// No value means that /proc could not be opened, which callers can tell from an empty list. The
// ids are sorted because readdir promises no order.
std::optional<std::vector<pid_t>> OtherProcessIds()
{
    DIR* Proc = ::opendir("/proc");
    if (Proc == nullptr)
        return std::nullopt;
    std::vector<pid_t> Ids;
    const pid_t Self = ::getpid();
    while (dirent* Entry = ::readdir(Proc)) {
        if (!IsProcessName(Entry->d_name))
            continue;
        const pid_t Pid = static_cast<pid_t>(std::strtol(Entry->d_name, nullptr, 10));
        if (Pid != Self)
            Ids.push_back(Pid);
    }
    ::closedir(Proc);
    std::sort(Ids.begin(), Ids.end());
    return Ids;
}

// Empty when the link cannot be read, for instance because the process has ended or belongs to
// another user.
fs::path ProcessExecutable(pid_t Pid)
{
    std::error_code Error;
    fs::path Target = fs::read_symlink("/proc/" + std::to_string(Pid) + "/exe", Error);
    return Error ? fs::path() : Target;
}

std::optional<std::vector<fs::path>> ProcessModules(pid_t Pid)
{
    std::ifstream Maps("/proc/" + std::to_string(Pid) + "/maps");
    if (!Maps)
        return std::nullopt;
    std::vector<fs::path> Modules;
    // The executable goes in first, so it leads the list, and its own mappings are then passed
    // over as duplicates. The rest keep the order of their first mapping.
    if (fs::path Executable = ProcessExecutable(Pid); !Executable.empty())
        Modules.push_back(Executable);
    std::string Line;
    while (std::getline(Maps, Line)) {
        const std::string Path = MappedPath(Line);
        if (!Path.empty() && std::find(Modules.begin(), Modules.end(), fs::path(Path)) == Modules.end())
            Modules.emplace_back(Path);
    }
    // A kernel thread has no mappings and no executable: it has no modules to show.
    if (Modules.empty())
        return std::nullopt;
    return Modules;
}

std::optional<FilesInUseSnapshot> FilesInUseSnapshot::Take()
{
    const std::optional<std::vector<pid_t>> Ids = OtherProcessIds();
    if (!Ids)
        return std::nullopt;
    FilesInUseSnapshot Snapshot;
    for (pid_t Pid : *Ids)
        AddFilesOfProcess(Pid, Snapshot.Files_);
    return Snapshot;
}

// stat follows links, so a link is judged by the file it leads to. A file that cannot be reached
// is not held.
bool FilesInUseSnapshot::Holds(const fs::path& File) const
{
    struct stat Info {};
    return ::stat(File.c_str(), &Info) == 0 && Holds(Info);
}

bool FileUsedByOtherProcess(const fs::path& File)
{
    struct stat Target {};
    // Settled before the costly walk over every process.
    if (::stat(File.c_str(), &Target) != 0)
        return false;
    const std::optional<FilesInUseSnapshot> Snapshot = FilesInUseSnapshot::Take();
    // When the processes cannot be listed the file counts as used, the cautious answer for a
    // caller about to change it.
    return !Snapshot || Snapshot->Holds(File);
}

} // namespace platform
