#include "utility/file_operations.h"

#include "platform/process_snapshot.h"
#include "utility/delete_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace utility {

namespace {

bool SameFolder(const std::string& A, const std::string& B)
{
    struct stat X {
    }, Y{};
    return ::lstat(A.c_str(), &X) == 0 && ::lstat(B.c_str(), &Y) == 0 && X.st_dev == Y.st_dev && X.st_ino == Y.st_ino;
}

using InUse = std::optional<platform::FilesInUseSnapshot>;

// Without a snapshot (the processes could not be read) every file counts as in use.
bool Busy(const InUse& Snapshot, const std::string& Path) { return !Snapshot || Snapshot->Holds(Path); }

bool CopyFile(const std::string& From, const std::string& To, const InUse& Snapshot)
{
    struct stat Existing {};
    if (::lstat(To.c_str(), &Existing) == 0 && Busy(Snapshot, To))
        return false;
    const int In = ::open(From.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (In < 0)
        return false;
    struct stat Info {};
    if (::fstat(In, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(In);
        return false;
    }
    // Written beside the target and renamed over it: a link at the target's name is
    // replaced, not followed, and a reader never sees half a file.
    std::string Temporary = To + ".XXXXXX";
    const int Out = ::mkostemp(Temporary.data(), O_CLOEXEC);
    if (Out < 0) {
        ::close(In);
        return false;
    }
    bool Copied = ::fchmod(Out, Info.st_mode & 0777) == 0 && CopyDescriptor(In, Out);
    ::close(In);
    Copied = ::close(Out) == 0 && Copied;
    if (Copied && ::rename(Temporary.c_str(), To.c_str()) == 0)
        return true;
    ::unlink(Temporary.c_str());
    return false;
}

void RemoveTree(const std::string& Folder, const std::string& Kept, bool Recurse, const InUse& Snapshot)
{
    for (const FolderEntry& Entry : ListFolder(Folder)) {
        if (Entry.Hidden || Entry.System)
            continue;
        const std::string Path = Folder + Entry.Name;
        if (!Entry.Directory) {
            if (!Busy(Snapshot, Path))
                ::unlink(Path.c_str());
            continue;
        }
        if (!Recurse)
            continue;
        if (!Kept.empty() && SameFolder(Kept, Path))
            continue;
        if (::rmdir(Path.c_str()) == 0)
            continue;
        RemoveTree(Path + "/", Kept, true, Snapshot);
        ::rmdir(Path.c_str());
    }
}

} // namespace

std::vector<FolderEntry> ListFolder(const std::string& Folder)
{
    std::vector<FolderEntry> Entries;
    const int Fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return Entries;
    DIR* Listing = ::fdopendir(Fd);
    if (Listing == nullptr) {
        ::close(Fd);
        return Entries;
    }
    while (dirent* Item = ::readdir(Listing)) {
        const std::string Name = Item->d_name;
        if (Name == "." || Name == "..")
            continue;
        struct stat Info {};
        if (::fstatat(Fd, Item->d_name, &Info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FolderEntry Entry;
        Entry.Name = Name;
        Entry.Directory = S_ISDIR(Info.st_mode);
        Entry.Hidden = Name.front() == '.';
        Entry.System = !S_ISDIR(Info.st_mode) && !S_ISREG(Info.st_mode);
        Entries.push_back(std::move(Entry));
    }
    ::closedir(Listing);
    return Entries;
}

namespace {

bool CopyTree(const std::string& Source, const std::string& Target, bool Recurse, const InUse& Snapshot)
{
    for (const FolderEntry& Entry : ListFolder(Source)) {
        if (Entry.Hidden || Entry.System)
            continue;
        if (!Entry.Directory) {
            struct stat Info {};
            if (::lstat(Target.c_str(), &Info) != 0 && ::mkdir(Target.c_str(), 0755) != 0)
                return false;
            if (!CopyFile(Source + Entry.Name, Target + Entry.Name, Snapshot))
                return false;
        } else if (Recurse) {
            const std::string Sub = Target + Entry.Name + "/";
            struct stat Info {};
            if (::lstat(Sub.c_str(), &Info) != 0 && ::mkdir(Sub.c_str(), 0755) != 0)
                return false;
            if (!CopyTree(Source + Entry.Name + "/", Sub, true, Snapshot))
                return false;
        }
    }
    return true;
}

} // namespace

bool UtilCopyFilesEx(const std::string& Source, const std::string& Target, bool Recurse)
{
    return CopyTree(Source, Target, Recurse, platform::FilesInUseSnapshot::Take());
}

bool UtilRemoveFilesEx(const std::string& Folder, const std::string& Kept, bool Recurse)
{
    if (!RecursiveDeleteAllowed(Folder))
        return false;
    RemoveTree(Folder, Kept, Recurse, platform::FilesInUseSnapshot::Take());
    return true;
}

bool UtilRemoveFiles(const std::string& Folder, bool Recurse) { return UtilRemoveFilesEx(Folder, "", Recurse); }

bool UtilCopyFile(const std::string& From, const std::string& To)
{
    if (SameFileIdentity(From, To))
        return true;
    return CopyFile(From, To, platform::FilesInUseSnapshot::Take());
}

bool SameFileIdentity(const std::string& A, const std::string& B)
{
    struct stat X {
    }, Y{};
    return ::stat(A.c_str(), &X) == 0 && ::stat(B.c_str(), &Y) == 0 && X.st_dev == Y.st_dev && X.st_ino == Y.st_ino;
}

bool CopyDescriptor(int In, int Out)
{
    char Buffer[65536];
    for (;;) {
        const ssize_t Count = ::read(In, Buffer, sizeof Buffer);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return Count == 0;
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
