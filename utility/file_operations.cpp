/*
 * Copies and removes files and trees through opened folders, so that entries are resolved in the
 * folder already held. Single copies and tree copies both end in WriteOver, which fills a
 * temporary file and renames it into place. The tree functions pass their choices for each entry
 * to CopyBelow and RemoveBelow as callbacks. One snapshot of the files in use, taken per
 * operation, decides which existing files are left alone.
 */
#include "utility/file_operations.h"

#include "platform/process_snapshot.h"
#include "utility/delete_guard.h"
#include "utility/outcome_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace utility {

namespace {

using InUse = std::optional<platform::FilesInUseSnapshot>;

// Without a snapshot (the processes could not be read) every file counts as in use.
bool Busy(const InUse& Snapshot, const struct stat& Info) { return !Snapshot || Snapshot->Holds(Info); }

// Copies the open regular file In over Name in the opened Folder, written beside it and
// renamed over it: a link at that name is replaced, not followed, and a reader never
// sees half a file.
bool WriteOver(int In, const struct stat& Info, int Folder, const std::string& Name, const InUse& Snapshot)
{
    struct stat Existing {};
    // A missing target passes, as nothing can be using it. A link is examined itself, not the file
    // it leads to.
    if (::fstatat(Folder, Name.c_str(), &Existing, AT_SYMLINK_NOFOLLOW) == 0 && Busy(Snapshot, Existing))
        return false;
    std::string Temporary;
    // The temporary file is made in the target's own folder because a rename cannot cross file
    // systems.
    const int Out = CreateFileAt(Folder, Name + ".", Temporary);
    if (Out < 0)
        return false;
    // Only the permission bits are carried over: a source with mode 04755 gives a copy with 0755.
    bool Copied = ::fchmod(Out, Info.st_mode & 0777) == 0 && CopyDescriptor(In, Out);
    // close stands before the && so that it runs after a failed copy too; an error it reports also
    // fails the copy.
    Copied = ::close(Out) == 0 && Copied;
    if (Copied && ::renameat(Folder, Temporary.c_str(), Folder, Name.c_str()) == 0)
        return true;
    ::unlinkat(Folder, Temporary.c_str(), 0);
    return false;
}

// The regular file Name of the opened Folder (or the path Name when Folder is
// AT_FDCWD), open for reading, with what it is.
int OpenRegularFile(int Folder, const std::string& Name, struct stat& Info)
{
    // O_NOFOLLOW refuses a link as the last part of the name, and O_NONBLOCK keeps a pipe from
    // blocking the open before fstat can reject it.
    const int In = ::openat(Folder, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (In >= 0 && (::fstat(In, &Info) != 0 || !S_ISREG(Info.st_mode))) {
        ::close(In);
        return -1;
    }
    return In;
}

bool CopyFileInto(const std::string& From, int Folder, const std::string& Name, const InUse& Snapshot)
{
    struct stat Info {};
    const int In = OpenRegularFile(AT_FDCWD, From, Info);
    if (In < 0)
        return false;
    const bool Copied = WriteOver(In, Info, Folder, Name, Snapshot);
    ::close(In);
    return Copied;
}

// Whether Source holds anything the copy would take.
bool HoldsCopyable(int Source, bool Recurse)
{
    std::vector<EntryAt> Entries;
    ListEntriesAt(Source, Entries);
    // With Recurse, an empty subfolder is enough to count, unless it is hidden or system.
    for (const EntryAt& Entry : Entries)
        if (!HiddenOrSystem(Entry) && (S_ISREG(Entry.Info.st_mode) || Recurse))
            return true;
    return false;
}

} // namespace

bool UtilCopyFilesEx(const std::string& Source, const std::string& Target, bool Recurse)
{
    const FolderHandle From = OpenFolderPath(Source);
    // A source that cannot be opened or has nothing to copy counts as success, and the target
    // folder is then not created.
    if (!From.Valid() || !HoldsCopyable(From.Get(), Recurse))
        return true;
    std::string Name;
    const FolderHandle Parent = OpenParentOf(Target, Name);
    // Only the last folder of Target is made. A name that exists already is accepted here, and
    // To.Valid() later settles whether it opened as a folder.
    if (!Parent.Valid() || (::mkdirat(Parent.Get(), Name.c_str(), 0755) != 0 && errno != EEXIST))
        return false;
    const FolderHandle To = OpenFolderAt(Parent.Get(), Name);
    const InUse Snapshot = platform::FilesInUseSnapshot::Take();
    CopyRules Rules;
    Rules.Recurse = Recurse;
    Rules.CopyFile = [&](int SourceFolder, int TargetFolder, const EntryAt& Entry, const std::string&) {
        struct stat Info {};
        // The entry is opened and examined afresh, since its name may stand for something else
        // than when it was listed.
        const int In = OpenRegularFile(SourceFolder, Entry.Name, Info);
        if (In < 0)
            return false;
        const bool Copied = WriteOver(In, Info, TargetFolder, Entry.Name, Snapshot);
        ::close(In);
        return Copied;
    };
    return To.Valid() && CopyBelow(From.Get(), To.Get(), Rules) == WalkEnd::Done;
}

bool UtilRemoveFilesEx(const std::string& Folder, const std::string& Kept, bool Recurse)
{
    // The guard comes before the folder is opened, so a refused folder loses nothing.
    if (!RecursiveDeleteAllowed(Folder))
        return false;
    const FolderHandle Opened = OpenFolderPath(Folder);
    if (!Opened.Valid())
        return false;
    struct stat KeptEntry {};
    // stat follows links, so a link given as Kept protects the file it leads to. An empty or
    // missing Kept protects nothing.
    const bool Keeping = !Kept.empty() && ::stat(Kept.c_str(), &KeptEntry) == 0;
    const InUse Snapshot = platform::FilesInUseSnapshot::Take();
    RemovalRules Rules;
    Rules.Recurse = Recurse;
    Rules.KeepHiddenAndSystem = true;
    Rules.Keep = [&](const EntryAt& Entry, const std::string&) {
        if (Keeping && Entry.Info.st_dev == KeptEntry.st_dev && Entry.Info.st_ino == KeptEntry.st_ino)
            return true;
        // Folders are not held back as busy. Without a snapshot every other entry is, so no file
        // is removed.
        return !S_ISDIR(Entry.Info.st_mode) && Busy(Snapshot, Entry.Info);
    };
    // Entries kept because they are in use do not make the result false.
    if (RemoveBelow(Opened.Get(), Rules) == WalkEnd::TooDeep) {
        ReportOutcome(Folder + " goes deeper than " + std::to_string(MaximumFolderDepth) +
                      " levels: emptied down to there only");
        return false;
    }
    return true;
}

bool UtilRemoveFiles(const std::string& Folder, bool Recurse) { return UtilRemoveFilesEx(Folder, "", Recurse); }

bool UtilCopyFile(const std::string& From, const std::string& To)
{
    // A file copied onto itself needs no work, and its being in use must not turn that into a
    // failure.
    if (SameFileIdentity(From, To))
        return true;
    std::string Name;
    const FolderHandle Parent = OpenParentOf(To, Name);
    return Parent.Valid() && CopyFileInto(From, Parent.Get(), Name, platform::FilesInUseSnapshot::Take());
}

bool UtilCopyFileInto(const std::string& From, int Folder, const std::string& Name)
{
    return CopyFileInto(From, Folder, Name, platform::FilesInUseSnapshot::Take());
}

bool SameFileIdentity(const std::string& A, const std::string& B)
{
    struct stat X {
    }, Y{};
    // Both paths must exist: two missing ones are not the same file. Links are followed, so
    // different paths can match.
    return ::stat(A.c_str(), &X) == 0 && ::stat(B.c_str(), &Y) == 0 && X.st_dev == Y.st_dev && X.st_ino == Y.st_ino;
}

bool CopyDescriptor(int In, int Out)
{
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(In, Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        // A count of 0 is the end of the file and means success; a negative one is a read error.
        if (Count <= 0)
            return Count == 0;
        // write may take less than it was offered: if 40000 of 65536 bytes go out, the next call
        // offers the remaining 25536.
        for (ssize_t Done = 0; Done < Count;) {
            const ssize_t Written = ::write(Out, Buffer + Done, static_cast<std::size_t>(Count - Done));
            if (Written < 0 && errno == EINTR)
                continue;
            if (Written <= 0)
                return false;
            Done += Written;
        }
    }
}

} // namespace utility
