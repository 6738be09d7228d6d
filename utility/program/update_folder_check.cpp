#include "utility/program/update_folder_check.h"

#include "utility/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace utility {

namespace {

UpdateCopyHook CopyHook;

constexpr int MaximumDepth = 64;

bool OwnedByUs(const struct stat& Info) { return Info.st_uid == 0 || Info.st_uid == ::geteuid(); }

bool EntryUsable(const struct stat& Info)
{
    if (!S_ISDIR(Info.st_mode) && !S_ISREG(Info.st_mode))
        return false;
    return OwnedByUs(Info) && (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder on the way to the update folder: ours, and others may at most add their
// own entries beside ours (sticky).
bool ParentUsable(const struct stat& Info)
{
    return S_ISDIR(Info.st_mode) && OwnedByUs(Info) &&
           ((Info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (Info.st_mode & S_ISVTX) != 0);
}

int OpenFolderAt(int Parent, const char* Name)
{
    return ::openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

using Listed = EntryAt;

bool ListAt(int Folder, std::vector<Listed>& Entries) { return ListEntriesAt(Folder, Entries); }

} // namespace

bool ListEntriesAt(int Folder, std::vector<EntryAt>& Entries)
{
    const int Copy = ::dup(Folder);
    if (Copy < 0)
        return false;
    DIR* Listing = ::fdopendir(Copy);
    if (!Listing) {
        ::close(Copy);
        return false;
    }
    ::rewinddir(Listing);
    bool Read = true;
    while (const dirent* Entry = ::readdir(Listing)) {
        const std::string Name = Entry->d_name;
        if (Name == "." || Name == "..")
            continue;
        Listed Item{Name, {}};
        if (::fstatat(Folder, Entry->d_name, &Item.Info, AT_SYMLINK_NOFOLLOW) != 0) {
            Read = false;
            break;
        }
        Entries.push_back(std::move(Item));
    }
    ::closedir(Listing);
    return Read;
}

namespace {

bool TreeUsable(int Folder, int Depth)
{
    std::vector<Listed> Entries;
    if (Depth > MaximumDepth || !ListAt(Folder, Entries))
        return false;
    for (const Listed& Entry : Entries) {
        if (!EntryUsable(Entry.Info))
            return false;
        if (S_ISDIR(Entry.Info.st_mode)) {
            FolderHandle Sub(OpenFolderAt(Folder, Entry.Name.c_str()));
            if (!Sub.Valid() || !TreeUsable(Sub.Get(), Depth + 1))
                return false;
        }
    }
    return true;
}

bool Hidden(const std::string& Name) { return !Name.empty() && Name.front() == '.'; }

bool CopyFileAt(int Source, int Target, const std::string& Name)
{
    const int In = ::openat(Source, Name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (In < 0)
        return false;
    struct stat Info {};
    if (::fstat(In, &Info) != 0 || !S_ISREG(Info.st_mode) || !EntryUsable(Info)) {
        ::close(In);
        return false;
    }
    const int Out = ::openat(Target, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Out < 0) {
        ::close(In);
        return false;
    }
    const bool Copied = ::fchmod(Out, Info.st_mode & 0755) == 0 && CopyDescriptor(In, Out);
    ::close(In);
    return ::close(Out) == 0 && Copied;
}

bool CopyTreeBelow(int Source, int Target, const std::string& Skipped, UpdateCopy Phase, const std::string& Prefix,
                   int Depth)
{
    std::vector<Listed> Entries;
    if (Depth > MaximumDepth || !ListAt(Source, Entries))
        return false;
    for (const Listed& Entry : Entries) {
        if (Hidden(Entry.Name) || (!S_ISDIR(Entry.Info.st_mode) && !S_ISREG(Entry.Info.st_mode)))
            continue;
        const std::string Relative = Prefix + Entry.Name;
        if (S_ISREG(Entry.Info.st_mode)) {
            if (Depth == 0 && Entry.Name == Skipped)
                continue;
            if (CopyHook && !CopyHook(Phase, Relative))
                return false;
            if (!CopyFileAt(Source, Target, Entry.Name))
                return false;
            continue;
        }
        FolderHandle From(OpenFolderAt(Source, Entry.Name.c_str()));
        struct stat Info {};
        if (!From.Valid() || ::fstat(From.Get(), &Info) != 0 || !EntryUsable(Info))
            return false;
        if (::mkdirat(Target, Entry.Name.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        FolderHandle To(OpenFolderAt(Target, Entry.Name.c_str()));
        if (!To.Valid() || !CopyTreeBelow(From.Get(), To.Get(), Skipped, Phase, Relative + "/", Depth + 1))
            return false;
    }
    return true;
}

void EmptyBelow(int Folder, int Depth)
{
    std::vector<Listed> Entries;
    if (Depth > MaximumDepth || !ListAt(Folder, Entries))
        return;
    for (const Listed& Entry : Entries) {
        if (Hidden(Entry.Name))
            continue;
        if (S_ISREG(Entry.Info.st_mode)) {
            ::unlinkat(Folder, Entry.Name.c_str(), 0);
        } else if (S_ISDIR(Entry.Info.st_mode)) {
            FolderHandle Sub(OpenFolderAt(Folder, Entry.Name.c_str()));
            if (Sub.Valid())
                EmptyBelow(Sub.Get(), Depth + 1);
            ::unlinkat(Folder, Entry.Name.c_str(), AT_REMOVEDIR);
        }
    }
}

bool RemoveBelow(int Folder, int Depth)
{
    std::vector<Listed> Entries;
    if (Depth > MaximumDepth || !ListAt(Folder, Entries))
        return false;
    bool Removed = true;
    for (const Listed& Entry : Entries) {
        if (S_ISDIR(Entry.Info.st_mode)) {
            FolderHandle Sub(OpenFolderAt(Folder, Entry.Name.c_str()));
            Removed = Sub.Valid() && RemoveBelow(Sub.Get(), Depth + 1) && Removed;
            Removed = ::unlinkat(Folder, Entry.Name.c_str(), AT_REMOVEDIR) == 0 && Removed;
        } else {
            Removed = ::unlinkat(Folder, Entry.Name.c_str(), 0) == 0 && Removed;
        }
    }
    return Removed;
}

} // namespace

FolderHandle::~FolderHandle()
{
    if (Descriptor_ >= 0)
        ::close(Descriptor_);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& Other) noexcept
{
    if (this != &Other) {
        if (Descriptor_ >= 0)
            ::close(Descriptor_);
        Descriptor_ = Other.Release();
    }
    return *this;
}

FolderHandle OpenUsableUpdateFolder(const std::string& Folder)
{
    if (Folder.empty() || Folder.front() != '/')
        return {};
    FolderHandle Current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat Info {};
    if (!Current.Valid() || ::fstat(Current.Get(), &Info) != 0 || !ParentUsable(Info))
        return {};
    std::size_t At = 0;
    std::vector<std::string> Names;
    while (At < Folder.size()) {
        const std::size_t Next = Folder.find('/', At);
        const std::string Name = Folder.substr(At, Next == std::string::npos ? std::string::npos : Next - At);
        At = Next == std::string::npos ? Folder.size() : Next + 1;
        if (Name.empty() || Name == ".")
            continue;
        // The folder must name itself: no way back up that a link could redirect.
        if (Name == "..")
            return {};
        Names.push_back(Name);
    }
    for (std::size_t I = 0; I < Names.size(); ++I) {
        FolderHandle Sub(OpenFolderAt(Current.Get(), Names[I].c_str()));
        if (!Sub.Valid() || ::fstat(Sub.Get(), &Info) != 0)
            return {};
        const bool Last = I + 1 == Names.size();
        if (Last ? !EntryUsable(Info) : !ParentUsable(Info))
            return {};
        Current = std::move(Sub);
    }
    if (Names.empty() || !TreeUsable(Current.Get(), 0))
        return {};
    return Current;
}

bool UpdateFolderUsable(const std::string& Folder) { return OpenUsableUpdateFolder(Folder).Valid(); }

bool StillNamesFolder(const std::string& Folder, const FolderHandle& Opened)
{
    const FolderHandle Again = OpenUsableUpdateFolder(Folder);
    struct stat Now {
    }, Then{};
    return Again.Valid() && Opened.Valid() && ::fstat(Again.Get(), &Now) == 0 && ::fstat(Opened.Get(), &Then) == 0 &&
           Now.st_dev == Then.st_dev && Now.st_ino == Then.st_ino;
}

bool CopyUpdateTree(int Source, int Target, const std::string& Skipped, UpdateCopy Phase)
{
    return CopyTreeBelow(Source, Target, Skipped, Phase, "", 0);
}

void EmptyFolderTree(int Folder) { EmptyBelow(Folder, 0); }

bool RemoveTreeAt(int Parent, const std::string& Folder)
{
    FolderHandle Opened(OpenFolderAt(Parent, Folder.c_str()));
    if (!Opened.Valid())
        return false;
    const bool Emptied = RemoveBelow(Opened.Get(), 0);
    return ::unlinkat(Parent, Folder.c_str(), AT_REMOVEDIR) == 0 && Emptied;
}

void SetUpdateCopyHookForTesting(UpdateCopyHook Hook) { CopyHook = std::move(Hook); }

} // namespace utility
