/*
 * Puts an update's tree in place of the install folder and clears up after a switch that was cut
 * short. InstallBeside does its work in the install folder's parent, through one open handle on
 * it, so its renames stay within that folder. The copy is completed, with the old folder's owner
 * and mode, before any name changes. RemoveLeftoverExchangeFolders finds what a killed run left by
 * the same name bases, and InstallFolderReplaceable answers beforehand whether a folder may be
 * replaced.
 */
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

std::string Unslashed(std::string Folder)
{
    // The size test keeps "/" itself whole, while "/a/b//" becomes "/a/b".
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

} // namespace

std::string ExchangeFolderBase(const std::string& InstallName, bool Old)
{
    // For "app" this gives ".app.new-" or ".app.old-". Making and finding the folders both rely on
    // it, so a changed marker would leave folders made under the former one unrecognised.
    return "." + InstallName + (Old ? ".old-" : ".new-");
}

void RemoveLeftoverExchangeFolders(const std::string& InstallFolder)
{
    // Only beside an install folder directly in program files.
    std::string Name;
    const FolderHandle Above = OpenParentOf(InstallFolder, Name);
    const FolderHandle Programs = OpenFolderPath(ProgramFilesPath());
    struct stat Here {
    }, There{};
    std::vector<EntryAt> Entries;
    // Device and inode numbers are compared instead of path text, so another spelling of the same
    // folder still matches. Any failure here means that nothing is removed.
    if (!Above.Valid() || !Programs.Valid() || ::fstat(Above.Get(), &Here) != 0 ||
        ::fstat(Programs.Get(), &There) != 0 || Here.st_dev != There.st_dev || Here.st_ino != There.st_ino ||
        !ListEntriesAt(Above.Get(), Entries))
        return;
    struct stat Install {};
    bool Present = ::fstatat(Above.Get(), Name.c_str(), &Install, AT_SYMLINK_NOFOLLOW) == 0;
    for (const EntryAt& Entry : Entries) {
        if (!S_ISDIR(Entry.Info.st_mode))
            continue;
        const bool Old = MadeFrom(Entry.Name, ExchangeFolderBase(Name, true));
        // The first old folder that takes the install name back sets Present, so further old ones
        // are deleted instead of being renamed over it.
        if (Old && !Present && ::renameat(Above.Get(), Entry.Name.c_str(), Above.Get(), Name.c_str()) == 0) {
            Present = true;
            continue;
        }
        if (Old || MadeFrom(Entry.Name, ExchangeFolderBase(Name, false)))
            RemoveTreeAt(Above.Get(), Entry.Name);
    }
}

bool InstallFolderReplaceable(const std::string& Folder)
{
    if (InstallFolderDeletable(Folder))
        return true;
    const std::string Programs = ProgramFilesPath();
    std::error_code Error;
    const fs::path Real = fs::canonical(Folder, Error);
    // A path that runs through a link or contains ".." differs from its canonical form and is
    // refused.
    if (Error || Real.string() != Unslashed(Folder) || Programs.empty() ||
        Real.parent_path() != fs::canonical(Programs, Error) || Error)
        return false;
    // One visible entry is enough to refuse; a folder without entries passes.
    for (const FolderEntry& Entry : ListFolder(Folder))
        if (!Entry.Hidden)
            return false;
    return true;
}

bool InstallBeside(int Staged, const std::string& InstallFolder, const std::string& Skipped)
{
    // With the slash left on, "/p/app/" would give an empty filename and "/p/app" as its own
    // parent.
    const std::string Install = Unslashed(InstallFolder);
    const std::string Parent = fs::path(Install).parent_path().string();
    const std::string Name = fs::path(Install).filename().string();
    const FolderHandle Above = OpenFolderPath(Parent);
    struct stat Old {};
    if (!Above.Valid() || Name.empty() || ::fstatat(Above.Get(), Name.c_str(), &Old, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(Old.st_mode))
        return false;

    // Mode 0700 keeps other users out of the half-written copy; the old folder's mode is set only
    // once the files are there.
    const std::string Fresh = MakeFolderAt(Above.Get(), ExchangeFolderBase(Name, false), 0700);
    if (Fresh.empty())
        return false;
    {
        const FolderHandle Target = OpenFolderAt(Above.Get(), Fresh);
        UpdateCopyTrouble Trouble;
        const bool Copied =
            Target.Valid() &&
            CopyUpdateTree(Staged, Target.Get(), Skipped, UpdateCopy::Installing, Trouble) == WalkEnd::Done &&
            ::fchown(Target.Get(), Old.st_uid, Old.st_gid) == 0 && ::fchmod(Target.Get(), Old.st_mode & 07777) == 0;
        if (!Copied) {
            RemoveTreeAt(Above.Get(), Fresh);
            return false;
        }
    }

    // The switch: at once where the file system can trade two names, else in two renames
    // with the old folder put back when the second fails.
    std::string Previous = Fresh;
    // After a successful exchange the old installation lies under the name in Fresh, which is why
    // Previous starts out as Fresh.
    if (::renameat2(Above.Get(), Fresh.c_str(), Above.Get(), Name.c_str(), RENAME_EXCHANGE) != 0) {
        // These two errors mean that the file system or the kernel has no exchange; any other one
        // ends the switch.
        if (errno != EINVAL && errno != ENOSYS) {
            RemoveTreeAt(Above.Get(), Fresh);
            return false;
        }
        // The empty folder reserves a free name, and renaming a folder onto an empty one replaces
        // it.
        Previous = MakeFolderAt(Above.Get(), ExchangeFolderBase(Name, true), 0700);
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
        // This has to come before Previous is deleted, or the hidden and system entries would go
        // with it.
        const FolderHandle From = OpenFolderAt(Above.Get(), Previous);
        const FolderHandle To = OpenFolderAt(Above.Get(), Name);
        if (From.Valid() && To.Valid())
            MoveHiddenAndSystemEntries(From.Get(), To.Get());
    }
    RemoveTreeAt(Above.Get(), Previous);
    return true;
}

} // namespace utility
