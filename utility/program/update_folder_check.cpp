/*
 * Checks an update folder, copies its tree and clears it away after use. OpenUsableUpdateFolder
 * walks the whole tree and returns the open handle. The copy repeats the checks on what it opens,
 * because entries can change after that walk. ConsumeUpdateFolder takes the same handle, moves the
 * folder aside and puts a fresh one in its place, and RemoveLeftoverUpdateCopies deletes what an
 * interrupted run left. CopyHook is shared by the whole file and is called during copying and
 * consuming.
 */
#include "utility/program/update_folder_check.h"

#include "utility/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace utility {

namespace {

UpdateCopyHook CopyHook;

// Root's files are accepted as well as those of the effective user.
bool OwnedByUs(const struct stat& Info) { return Info.st_uid == 0 || Info.st_uid == ::geteuid(); }

// Why an entry of the update may not be applied; empty when it may.
std::string EntryRefusal(const struct stat& Info)
{
    // The type is tested first: Linux gives links mode 0777, so a link would otherwise be reported
    // as writable by others.
    if (!S_ISDIR(Info.st_mode) && !S_ISREG(Info.st_mode))
        return "is a link or a special file";
    if (!OwnedByUs(Info))
        return "belongs to another user";
    // Mode 0644 passes; 0664 is refused for its group write bit.
    if ((Info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "may be written by others";
    return {};
}

bool EntryUsable(const struct stat& Info) { return EntryRefusal(Info).empty(); }

std::string TooDeep(const std::string& Folder)
{
    return Folder + " goes deeper than " + std::to_string(MaximumFolderDepth) + " levels";
}

bool TreeUsable(int Folder, const std::string& Path, int Depth, std::string& Refusal)
{
    std::vector<EntryAt> Entries;
    // The update folder itself is depth 0, so a folder at exactly MaximumFolderDepth is still
    // read. The limit also bounds the recursion and the handles held open, one for each level.
    if (Depth > MaximumFolderDepth) {
        Refusal = TooDeep(Path);
        return false;
    }
    if (!ListEntriesAt(Folder, Entries)) {
        Refusal = Path + " cannot be read";
        return false;
    }
    for (const EntryAt& Entry : Entries) {
        if (const std::string Cause = EntryRefusal(Entry.Info); !Cause.empty()) {
            Refusal = Path + Entry.Name + " " + Cause;
            return false;
        }
        if (S_ISDIR(Entry.Info.st_mode)) {
            const FolderHandle Sub = OpenFolderAt(Folder, Entry.Name);
            if (!Sub.Valid()) {
                Refusal = Path + Entry.Name + " cannot be opened";
                return false;
            }
            // Path only serves the refusal text; the folders are opened relative to their parent's
            // descriptor.
            if (!TreeUsable(Sub.Get(), Path + Entry.Name + "/", Depth + 1, Refusal))
                return false;
        }
    }
    return true;
}

bool CopyFileAt(int Source, int Target, const std::string& Name, const std::string& Relative,
                UpdateCopyTrouble& Trouble)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a pipe put
    // there in the meantime.
    const int In = ::openat(Source, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat Info {};
    // The checks run on the opened descriptor, so they apply to the very file that is copied.
    if (In < 0 || ::fstat(In, &Info) != 0 || !S_ISREG(Info.st_mode) || !EntryUsable(Info)) {
        if (In >= 0)
            ::close(In);
        Trouble.Cause = Relative + " changed since the update folder was checked";
        return false;
    }
    // O_EXCL refuses a name that already exists in the target, and 0600 keeps the file private
    // until its mode is set.
    const int Out = ::openat(Target, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // An explicit fchmod is not cut down by the umask. Masking with 0755 drops the special bits:
    // 04755 becomes 0755.
    bool Copied = Out >= 0 && ::fchmod(Out, Info.st_mode & 0755) == 0 && CopyDescriptor(In, Out);
    int Error = errno;
    // A write error may show only at close, so a failing close fails the copy. An earlier error is
    // kept, as Copied is false by then.
    if (Out >= 0 && ::close(Out) != 0 && Copied) {
        Copied = false;
        Error = errno;
    }
    ::close(In);
    if (!Copied) {
        // Writing separates trouble during the copy from a source that was refused above, where it
        // is not set.
        Trouble.Writing = true;
        Trouble.Cause = "writing " + Relative + ": " + std::strerror(Error);
    }
    return Copied;
}

} // namespace

FolderHandle OpenUsableUpdateFolder(const std::string& Folder, std::string& Refusal)
{
    FolderHandle Opened = foundation::OpenTrustedFolder(Folder, &Refusal);
    if (!Opened.Valid())
        return {};
    struct stat Info {};
    if (::fstat(Opened.Get(), &Info) != 0 || !EntryUsable(Info)) {
        Refusal = Folder + " " + EntryRefusal(Info);
        return {};
    }
    std::string Path = Folder;
    if (Path.back() != '/')
        Path += '/';
    if (!TreeUsable(Opened.Get(), Path, 0, Refusal))
        return {};
    // The caller gets the handle that was checked, so a later change of the name does not lead it
    // to another folder.
    return Opened;
}

bool StillNamesFolder(const std::string& Folder, const FolderHandle& Opened)
{
    std::string Refusal;
    // The whole tree is checked again, so the answer is also false when the folder is the same but
    // an entry in it no longer passes.
    const FolderHandle Again = OpenUsableUpdateFolder(Folder, Refusal);
    struct stat Now {
    }, Then{};
    return Again.Valid() && Opened.Valid() && ::fstat(Again.Get(), &Now) == 0 && ::fstat(Opened.Get(), &Then) == 0 &&
           Now.st_dev == Then.st_dev && Now.st_ino == Then.st_ino;
}

WalkEnd CopyUpdateTree(int Source, int Target, const std::string& Skipped, UpdateCopy Phase, UpdateCopyTrouble& Trouble)
{
    CopyRules Rules;
    Rules.CopyFile = [&](int From, int To, const EntryAt& Entry, const std::string& Relative) {
        // The whole relative path is compared, so skipping "a.bin" does not skip "sub/a.bin". True
        // lets the walk go on.
        if (Relative == Skipped)
            return true;
        // A hook that answers false plays the part of a failed write.
        if (CopyHook && !CopyHook(Phase, Relative)) {
            Trouble.Writing = true;
            Trouble.Cause = "writing " + Relative + " failed";
            return false;
        }
        return CopyFileAt(From, To, Entry.Name, Relative, Trouble);
    };
    Rules.FolderAccepted = [&](const struct stat& Info) {
        if (EntryUsable(Info))
            return true;
        // Setting a cause here keeps the code after the walk from reporting a failure to make a
        // folder.
        Trouble.Cause = "a folder changed since the update folder was checked";
        return false;
    };
    const WalkEnd End = CopyBelow(Source, Target, Rules);
    if (End == WalkEnd::TooDeep)
        Trouble.Cause = "the update goes deeper than " + std::to_string(MaximumFolderDepth) + " levels";
    else if (End == WalkEnd::Failed && Trouble.Cause.empty()) {
        Trouble.Writing = true;
        Trouble.Cause = std::string("making a folder of the copy: ") + std::strerror(errno);
    }
    return End;
}

void ConsumeUpdateFolder(const std::string& PatchFolder, const FolderHandle& Update)
{
    std::string Name;
    const FolderHandle Above = OpenParentOf(PatchFolder, Name);
    struct stat Checked {
    }, Named{};
    // Unless the name still leads to the folder behind Update, nothing is touched.
    if (!Above.Valid() || ::fstat(Update.Get(), &Checked) != 0 ||
        ::fstatat(Above.Get(), Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 || Named.st_dev != Checked.st_dev ||
        Named.st_ino != Checked.st_ino)
        return;
    // An empty folder reserves the name, and the rename then replaces it.
    const std::string Used = MakeFolderAt(Above.Get(), UsedUpdateFolderBase(Name), 0700);
    if (Used.empty() || ::renameat(Above.Get(), Name.c_str(), Above.Get(), Used.c_str()) != 0) {
        if (!Used.empty())
            ::unlinkat(Above.Get(), Used.c_str(), AT_REMOVEDIR);
        return;
    }
    if (CopyHook)
        CopyHook(UpdateCopy::MovedAside, Used);
    // The fresh folder stays at 0700 until owner and mode match the checked one. Update still
    // refers to the folder moved aside, since a handle follows the folder and not its name, so the
    // hidden and system entries come from there.
    if (::mkdirat(Above.Get(), Name.c_str(), 0700) == 0) {
        const FolderHandle Fresh = OpenFolderAt(Above.Get(), Name);
        if (Fresh.Valid() && ::fchown(Fresh.Get(), Checked.st_uid, Checked.st_gid) == 0 &&
            ::fchmod(Fresh.Get(), Checked.st_mode & 07777) == 0)
            MoveHiddenAndSystemEntries(Update.Get(), Fresh.Get());
    }
    if (CopyHook)
        CopyHook(UpdateCopy::Consumed, Used);
    // Removal comes last, after the entries to keep have been moved out.
    RemoveTreeAt(Above.Get(), Used);
}

// For "drop" this gives ".drop.used-".
std::string UsedUpdateFolderBase(const std::string& UpdateFolderName) { return "." + UpdateFolderName + ".used-"; }

void RemoveLeftoverUpdateCopies(int TempFolder, const std::string& PatchFolder)
{
    const auto RemoveMadeFrom = [](int Folder, const std::string& Base) {
        std::vector<EntryAt> Entries;
        ListEntriesAt(Folder, Entries);
        for (const EntryAt& Entry : Entries)
            if (S_ISDIR(Entry.Info.st_mode) && MadeFrom(Entry.Name, Base))
                RemoveTreeAt(Folder, Entry.Name);
    };
    if (TempFolder >= 0)
        RemoveMadeFrom(TempFolder, StagingFolderBase);
    std::string Name;
    // Without a patch folder the handle stays invalid and the second cleanup is skipped.
    const FolderHandle Above = PatchFolder.empty() ? FolderHandle() : OpenParentOf(PatchFolder, Name);
    if (Above.Valid())
        RemoveMadeFrom(Above.Get(), UsedUpdateFolderBase(Name));
}

// The hook replaces the one set before; an empty one ends the calls, as each of them tests it
// first.
void SetUpdateCopyHookForTesting(UpdateCopyHook Hook) { CopyHook = std::move(Hook); }

} // namespace utility
