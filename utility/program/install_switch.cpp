#include "utility/program/install_switch.h"

#include "utility/delete_guard.h"
#include "utility/file_operations.h"
#include "utility/product_folders.h"
#include "utility/program/update_folder_check.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace utility {

namespace {

namespace fs = std::filesystem;

int OpenFolderAt(int Parent, const std::string& Name)
{
    return ::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool Kept(const std::string& Name, const struct stat& Info)
{
    return Name.front() == '.' || (!S_ISDIR(Info.st_mode) && !S_ISREG(Info.st_mode));
}

// Whether the opened folder holds anything the old installation keeps.
bool HoldsKept(int Folder, int Depth)
{
    if (Depth > 64)
        return false;
    std::vector<EntryAt> Entries;
    ListEntriesAt(Folder, Entries);
    for (const EntryAt& Entry : Entries) {
        const struct stat& Info = Entry.Info;
        if (Kept(Entry.Name, Info))
            return true;
        if (S_ISDIR(Info.st_mode)) {
            FolderHandle Sub(OpenFolderAt(Folder, Entry.Name));
            if (Sub.Valid() && HoldsKept(Sub.Get(), Depth + 1))
                return true;
        }
    }
    return false;
}

// Moves what the old installation keeps from Old into New, level by level.
void MoveKept(int Old, int New, int Depth)
{
    if (Depth > 64)
        return;
    std::vector<EntryAt> Entries;
    ListEntriesAt(Old, Entries);
    for (const EntryAt& Entry : Entries) {
        const struct stat& Info = Entry.Info;
        struct stat There {};
        const bool Taken = ::fstatat(New, Entry.Name.c_str(), &There, AT_SYMLINK_NOFOLLOW) == 0;
        if (Kept(Entry.Name, Info)) {
            // The update's own file of that name wins.
            if (!Taken)
                ::renameat(Old, Entry.Name.c_str(), New, Entry.Name.c_str());
            continue;
        }
        if (!S_ISDIR(Info.st_mode))
            continue;
        FolderHandle From(OpenFolderAt(Old, Entry.Name));
        if (!From.Valid() || !HoldsKept(From.Get(), Depth + 1))
            continue;
        if (!Taken && ::mkdirat(New, Entry.Name.c_str(), Info.st_mode & 07777) != 0)
            continue;
        FolderHandle To(OpenFolderAt(New, Entry.Name));
        if (To.Valid())
            MoveKept(From.Get(), To.Get(), Depth + 1);
    }
}

std::string Unslashed(std::string Folder)
{
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

// A new empty folder below Parent named after Base; its name, or empty.
std::string MakeSibling(const std::string& Parent, const std::string& Base)
{
    std::string Path = Parent + "/" + Base + "XXXXXX";
    if (!::mkdtemp(Path.data()))
        return {};
    return fs::path(Path).filename().string();
}

} // namespace

bool InstallFolderReplaceable(const std::string& Folder)
{
    if (InstallFolderDeletable(Folder))
        return true;
    const std::string Programs = ProgramFilesPath();
    std::error_code Error;
    const fs::path Real = fs::canonical(Folder, Error);
    if (Error || Real.string() != Unslashed(Folder) || Programs.empty() ||
        Real.parent_path() != fs::canonical(Programs, Error) || Error)
        return false;
    for (const FolderEntry& Entry : ListFolder(Folder))
        if (!Entry.Hidden)
            return false;
    return true;
}

bool InstallBeside(int Staged, const std::string& InstallFolder, const std::string& Skipped)
{
    const std::string Install = Unslashed(InstallFolder);
    const std::string Parent = fs::path(Install).parent_path().string();
    const std::string Name = fs::path(Install).filename().string();
    FolderHandle Above(::open(Parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat Old {};
    if (!Above.Valid() || Name.empty() || ::fstatat(Above.Get(), Name.c_str(), &Old, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(Old.st_mode))
        return false;

    const std::string Fresh = MakeSibling(Parent, "." + Name + ".new-");
    if (Fresh.empty())
        return false;
    {
        FolderHandle Target(OpenFolderAt(Above.Get(), Fresh));
        const bool Copied = Target.Valid() && CopyUpdateTree(Staged, Target.Get(), Skipped, UpdateCopy::Installing) &&
                            ::fchown(Target.Get(), Old.st_uid, Old.st_gid) == 0 &&
                            ::fchmod(Target.Get(), Old.st_mode & 07777) == 0;
        if (!Copied) {
            RemoveTreeAt(Above.Get(), Fresh);
            return false;
        }
    }

    // The switch: at once where the file system can trade two names, else in two renames
    // with the old folder put back when the second fails.
    std::string Previous = Fresh;
    if (::renameat2(Above.Get(), Fresh.c_str(), Above.Get(), Name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) {
            RemoveTreeAt(Above.Get(), Fresh);
            return false;
        }
        Previous = MakeSibling(Parent, "." + Name + ".old-");
        if (Previous.empty() || ::renameat(Above.Get(), Name.c_str(), Above.Get(), Previous.c_str()) != 0) {
            if (!Previous.empty())
                ::unlinkat(Above.Get(), Previous.c_str(), AT_REMOVEDIR);
            RemoveTreeAt(Above.Get(), Fresh);
            return false;
        }
        if (::renameat(Above.Get(), Fresh.c_str(), Above.Get(), Name.c_str()) != 0) {
            ::renameat(Above.Get(), Previous.c_str(), Above.Get(), Name.c_str());
            RemoveTreeAt(Above.Get(), Fresh);
            return false;
        }
    }
    {
        FolderHandle From(OpenFolderAt(Above.Get(), Previous));
        FolderHandle To(OpenFolderAt(Above.Get(), Name));
        if (From.Valid() && To.Valid())
            MoveKept(From.Get(), To.Get(), 0);
    }
    RemoveTreeAt(Above.Get(), Previous);
    return true;
}

} // namespace utility
