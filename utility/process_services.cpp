/*
 * Starts programs and tells whether another process holds a file or module. FileInUse and
 * FileInUseFor first look for a process that has the module mapped and only then test the file
 * itself; CountFilesInUse walks a whole tree against one snapshot of the processes. When the
 * processes cannot be listed, the answer is "in use", so a caller about to delete or replace files
 * holds back. An answer describes the moment of the call and reserves nothing.
 */
#include "utility/process_services.h"

#include "foundation/user_rights.h"
#include "platform/named_mutex.h"
#include "platform/process_snapshot.h"
#include "platform/process_start.h"
#include "utility/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

namespace utility {

namespace fs = std::filesystem;

namespace {

// Takes off spaces and tabs only: " \t/a/b " gives "/a/b". Text of blanks alone returns early,
// since substr would throw on npos.
std::string Trimmed(const std::string& Text)
{
    const std::size_t First = Text.find_first_not_of(" \t");
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// Compares device and inode, so a path through a link or with doubled slashes still matches. A
// folder A that is gone matches nothing.
bool SameDirectory(const fs::path& A, const struct stat& B)
{
    struct stat Info {};
    return ::stat(A.c_str(), &Info) == 0 && Info.st_dev == B.st_dev && Info.st_ino == B.st_ino;
}

} // namespace

bool MutexExists(std::string_view Name) { return platform::NamedMutexExists(Name); }

bool IsFileLocked(const std::string& File)
{
    struct stat Info {};
    if (::stat(File.c_str(), &Info) != 0)
        return false;
    // Opened without O_CREAT or O_TRUNC, so the test leaves the content alone. A file the user may
    // not write fails here too and counts as locked.
    const int Fd = ::open(File.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0)
        return true;
    ::close(Fd);
    return platform::FileUsedByOtherProcess(File);
}

bool RunProcess(const std::string& Program, const std::string& Arguments, std::uint16_t, std::uint32_t& ExitCode,
                bool Wait)
{
    ExitCode = 0;
    const std::string Path = Trimmed(Program);
    if (Path.empty())
        return false;
    pid_t Child = 0;
    return platform::StartProgram(Path, platform::SplitCommandLine(Trimmed(Arguments)), Wait, ExitCode,
                                  Wait ? nullptr : &Child);
}

bool FindModuleUser(const std::string& Folder, const std::string& Module, std::string& UserPath,
                    std::uint32_t& ProcessId)
{
    UserPath.clear();
    ProcessId = 0;
    // Only the last part of Module counts: "sub/x.so" is looked for as "x.so".
    const fs::path ModuleName = fs::path(Module).filename();
    std::optional<struct stat> Directory;
    if (!Folder.empty()) {
        struct stat Info {};
        // A folder that does not exist can hold no module in use.
        if (::stat(Folder.c_str(), &Info) != 0)
            return false;
        // The identity is read once, before the processes are walked; without it the folder test
        // below is left out.
        Directory = Info;
    }
    const std::optional<std::vector<pid_t>> Ids = platform::OtherProcessIds();
    if (!Ids)
        return true;
    for (pid_t Pid : *Ids) {
        const std::optional<std::vector<fs::path>> Modules = platform::ProcessModules(Pid);
        // Unlike a failed listing, a process whose modules cannot be read does not end the search;
        // the next one is tried.
        if (!Modules)
            continue;
        for (const fs::path& Loaded : *Modules) {
            if (Loaded.filename() != ModuleName)
                continue;
            if (Directory && !SameDirectory(Loaded.parent_path(), *Directory))
                continue;
            // A mapping has no load count to read: a module that is mapped is loaded.
            UserPath = Modules->front().string();
            // front() exists here, because the loop only runs over a list that is not empty.
            ProcessId = static_cast<std::uint32_t>(Pid);
            return true;
        }
    }
    return false;
}

bool FileInUseFor(const std::string& Folder, const std::string& Name, std::string& UserPath, bool ModulesOnly,
                  bool UserIsGuest)
{
    std::uint32_t ProcessId = 0;
    if (FindModuleUser(Folder, Name, UserPath, ProcessId))
        return true;
    if (ModulesOnly)
        return false;
    // Set before the lock test, so UserPath names the file even when the answer is then false.
    // Callers may read it as the user only after true. With ModulesOnly it stays empty, as
    // FindModuleUser cleared it.
    UserPath = Folder + Name;
    if (UserIsGuest)
        return true;
    return IsFileLocked(UserPath);
}

bool FileInUse(const std::string& Folder, const std::string& Name, std::string& UserPath, bool ModulesOnly)
{
    return FileInUseFor(Folder, Name, UserPath, ModulesOnly, foundation::UserRights().UserIsGuest);
}

namespace {

// FileInUse with the lock test for every file of a tree, over one snapshot of the
// processes: what another process runs or maps (a module) or holds open (a lock).
int CountInTree(const std::string& Folder, const std::optional<platform::FilesInUseSnapshot>& Snapshot, bool Guest)
{
    int Count = 0;
    for (const FolderEntry& Entry : ListFolder(Folder)) {
        if (Entry.Hidden || Entry.System)
            continue;
        const std::string Path = Folder + Entry.Name;
        if (Entry.Directory) {
            Count += CountInTree(Path + "/", Snapshot, Guest);
            continue;
        }
        // The cheap answers come first; the file is opened only when none of them already counts
        // it as used. A missing snapshot counts each file that is visited.
        bool Used = Guest || !Snapshot || Snapshot->Holds(Path);
        if (!Used) {
            const int Fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
            Used = Fd < 0;
            if (Fd >= 0)
                ::close(Fd);
        }
        if (Used)
            ++Count;
    }
    return Count;
}

} // namespace

int CountFilesInUse(const std::string& Folder)
{
    return CountInTree(Folder, platform::FilesInUseSnapshot::Take(), foundation::UserRights().UserIsGuest);
}

} // namespace utility
