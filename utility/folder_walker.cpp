/*
 * Walks folder trees through open descriptors, so each step down starts from a folder already held
 * open instead of from a path. RemoveLevel, CopyLevel and MoveLevel share one shape: ListEntriesAt
 * reads the whole folder first, then the entries are handled one by one, and subfolders are opened
 * and entered with Depth one higher. Removal goes on after a failure and remembers the worst end,
 * copying stops at the first one, and moving reports nothing. A second group makes uniquely named
 * files and folders, and the path-based functions at the end open a folder and then work by
 * descriptor too.
 */
#include "utility/folder_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace utility {

// Entries is appended to, not cleared, and after a false answer it may hold part of the folder.
bool ListEntriesAt(int Folder, std::vector<EntryAt>& Entries)
{
    // closedir closes the descriptor that fdopendir was given, so a duplicate is handed over and
    // the caller's Folder stays open. The duplicate shares its read position with Folder, hence
    // the rewind below: without it a second listing of the same folder would start where the last
    // one ended.
    const int Copy = ::fcntl(Folder, F_DUPFD_CLOEXEC, 0);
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
        EntryAt Item{Name, {}};
        if (::fstatat(Folder, Entry->d_name, &Item.Info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since it was listed: nothing to walk.
            if (errno == ENOENT)
                continue;
            Read = false;
            break;
        }
        Entries.push_back(std::move(Item));
    }
    ::closedir(Listing);
    return Read;
}

bool HiddenOrSystem(const EntryAt& Entry)
{
    // front() needs a name that is not empty, which holds for names read from a folder.
    return Entry.Name.front() == '.' || (!S_ISDIR(Entry.Info.st_mode) && !S_ISREG(Entry.Info.st_mode));
}

namespace {

// The worse of two ends: a tree too deep says so over a failed step.
WalkEnd Worse(WalkEnd A, WalkEnd B)
{
    // Done and Failed give Failed in either order, since B is returned whenever A is Done.
    return A == WalkEnd::TooDeep || B == WalkEnd::TooDeep ? WalkEnd::TooDeep : A == WalkEnd::Failed ? A : B;
}

// Depth is 0 for the folder the walk starts in, so level 64 is still emptied and level 65 answers
// TooDeep. Entries beside a failed one are still tried.
WalkEnd RemoveLevel(int Folder, const RemovalRules& Rules, const std::string& Prefix, int Depth)
{
    if (Depth > MaximumFolderDepth)
        return WalkEnd::TooDeep;
    std::vector<EntryAt> Entries;
    if (!ListEntriesAt(Folder, Entries))
        return WalkEnd::Failed;
    WalkEnd End = WalkEnd::Done;
    for (const EntryAt& Entry : Entries) {
        const std::string Relative = Prefix + Entry.Name;
        // A folder kept here is skipped whole: nothing below it is looked at, and Keep is not
        // asked about its contents.
        if ((Rules.KeepHiddenAndSystem && HiddenOrSystem(Entry)) || (Rules.Keep && Rules.Keep(Entry, Relative)))
            continue;
        if (!S_ISDIR(Entry.Info.st_mode)) {
            // Without AT_REMOVEDIR this removes the name itself, so a link goes and its target
            // stays.
            if (::unlinkat(Folder, Entry.Name.c_str(), 0) != 0)
                End = Worse(End, WalkEnd::Failed);
            continue;
        }
        if (!Rules.Recurse)
            continue;
        // An empty folder goes at once; another is emptied first.
        if (::unlinkat(Folder, Entry.Name.c_str(), AT_REMOVEDIR) == 0)
            continue;
        const FolderHandle Sub = OpenFolderAt(Folder, Entry.Name);
        End = Worse(End, Sub.Valid() ? RemoveLevel(Sub.Get(), Rules, Relative + "/", Depth + 1) : WalkEnd::Failed);
        // When a rule may keep entries, a folder that is still there may simply hold some of them,
        // so that is no failure; real failures below it have already reached End through the
        // recursive call. With no such rule, a folder that stays is a failure.
        if (::unlinkat(Folder, Entry.Name.c_str(), AT_REMOVEDIR) != 0 && !Rules.KeepHiddenAndSystem && !Rules.Keep)
            End = Worse(End, WalkEnd::Failed);
    }
    return End;
}

// What was copied before a failure stays in Target; undoing it is left to the caller.
WalkEnd CopyLevel(int Source, int Target, const CopyRules& Rules, const std::string& Prefix, int Depth)
{
    if (Depth > MaximumFolderDepth)
        return WalkEnd::TooDeep;
    std::vector<EntryAt> Entries;
    if (!ListEntriesAt(Source, Entries))
        return WalkEnd::Failed;
    for (const EntryAt& Entry : Entries) {
        if (HiddenOrSystem(Entry))
            continue;
        const std::string Relative = Prefix + Entry.Name;
        if (S_ISREG(Entry.Info.st_mode)) {
            // CopyFile has to be set, since calling an empty std::function throws; FolderAccepted
            // may be left empty and is tested before its call.
            if (!Rules.CopyFile(Source, Target, Entry, Relative))
                return WalkEnd::Failed;
            continue;
        }
        if (!Rules.Recurse)
            continue;
        // Hidden and system entries and regular files are dealt with above, so the entry was a
        // folder when listed. The checks read the opened folder with fstat, not the listed Info,
        // so that the folder judged is the one walked.
        const FolderHandle From = OpenFolderAt(Source, Entry.Name);
        struct stat Info {};
        if (!From.Valid() || ::fstat(From.Get(), &Info) != 0 || (Rules.FolderAccepted && !Rules.FolderAccepted(Info)))
            return WalkEnd::Failed;
        // EEXIST only says that the name is taken; whether a usable folder stands there is settled
        // by the open that follows.
        if (::mkdirat(Target, Entry.Name.c_str(), 0755) != 0 && errno != EEXIST)
            return WalkEnd::Failed;
        const FolderHandle To = OpenFolderAt(Target, Entry.Name);
        if (!To.Valid())
            return WalkEnd::Failed;
        if (const WalkEnd End = CopyLevel(From.Get(), To.Get(), Rules, Relative + "/", Depth + 1); End != WalkEnd::Done)
            return End;
    }
    return WalkEnd::Done;
}

// Whether the opened folder holds a hidden or system entry at some level.
bool HoldsHiddenOrSystem(int Folder, int Depth)
{
    std::vector<EntryAt> Entries;
    // A folder that is too deep or unreadable counts as holding nothing, so MoveLevel makes no
    // folder for it in New.
    if (Depth > MaximumFolderDepth || !ListEntriesAt(Folder, Entries))
        return false;
    for (const EntryAt& Entry : Entries) {
        if (HiddenOrSystem(Entry))
            return true;
        if (S_ISDIR(Entry.Info.st_mode)) {
            const FolderHandle Sub = OpenFolderAt(Folder, Entry.Name);
            if (Sub.Valid() && HoldsHiddenOrSystem(Sub.Get(), Depth + 1))
                return true;
        }
    }
    return false;
}

// Works as far as it can: an entry that cannot be moved stays in Old and the rest are still tried.
void MoveLevel(int Old, int New, int Depth)
{
    std::vector<EntryAt> Entries;
    if (Depth > MaximumFolderDepth || !ListEntriesAt(Old, Entries))
        return;
    for (const EntryAt& Entry : Entries) {
        struct stat There {};
        // Without following links, even a link that leads nowhere counts as taken and is not
        // replaced by the rename.
        const bool Taken = ::fstatat(New, Entry.Name.c_str(), &There, AT_SYMLINK_NOFOLLOW) == 0;
        if (HiddenOrSystem(Entry)) {
            // A hidden folder moves with all its contents in this one rename, which works only
            // within one file system.
            if (!Taken)
                ::renameat(Old, Entry.Name.c_str(), New, Entry.Name.c_str());
            continue;
        }
        if (!S_ISDIR(Entry.Info.st_mode))
            continue;
        const FolderHandle From = OpenFolderAt(Old, Entry.Name);
        // Looking ahead keeps New free of folders that would receive nothing.
        if (!From.Valid() || !HoldsHiddenOrSystem(From.Get(), Depth + 1))
            continue;
        // The mask drops the file type bits from st_mode and leaves the permission bits; the
        // process's umask still applies.
        if (!Taken && ::mkdirat(New, Entry.Name.c_str(), Entry.Info.st_mode & 07777) != 0)
            continue;
        const FolderHandle To = OpenFolderAt(New, Entry.Name);
        if (To.Valid())
            MoveLevel(From.Get(), To.Get(), Depth + 1);
    }
}

// WithEnding writes this many characters and MadeFrom expects as many, so both must go by this
// constant.
constexpr std::size_t EndingLength = 6;

// Base and an ending of its own; empty when no randomness could be had.
std::string WithEnding(const std::string& Base)
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char Random[EndingLength];
    // An error answer of -1 is also unequal to the size, so a failed or short read both end here.
    if (::getrandom(Random, sizeof Random, 0) != sizeof Random)
        return {};
    std::string Name = Base;
    // sizeof counts the closing zero, so the divisor is 62. A byte of 200 leaves 14 and picks "O".
    for (unsigned char Byte : Random)
        Name += Letters[Byte % (sizeof Letters - 1)];
    return Name;
}

// Makes a new entry below Base with Make (false with EEXIST: the name was taken).
template <typename MakeEntry>
std::string MakeUnique(const std::string& Base, MakeEntry Make)
{
    // A taken name is tried again with a fresh ending, up to 100 times; other errors end the
    // search at once. The errno tested must come from Make, so Make may run nothing after its
    // failing system call that could change it.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Name = WithEnding(Base);
        if (Name.empty())
            return {};
        if (Make(Name))
            return Name;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

std::string Unslashed(std::string Folder)
{
    // A lone "/" is kept, so the root does not turn into an empty path.
    while (Folder.size() > 1 && Folder.back() == '/')
        Folder.pop_back();
    return Folder;
}

} // namespace

WalkEnd RemoveBelow(int Folder, const RemovalRules& Rules) { return RemoveLevel(Folder, Rules, "", 0); }

// The default rules recurse and keep nothing. The folder's own removal is tried even when emptying
// reported a failure, but the answer is true only when both succeeded.
bool RemoveTreeAt(int Parent, const std::string& Name)
{
    const FolderHandle Opened = OpenFolderAt(Parent, Name);
    if (!Opened.Valid())
        return false;
    const bool Emptied = RemoveBelow(Opened.Get(), RemovalRules{}) == WalkEnd::Done;
    return ::unlinkat(Parent, Name.c_str(), AT_REMOVEDIR) == 0 && Emptied;
}

WalkEnd CopyBelow(int Source, int Target, const CopyRules& Rules) { return CopyLevel(Source, Target, Rules, "", 0); }

void MoveHiddenAndSystemEntries(int Old, int New) { MoveLevel(Old, New, 0); }

std::string MakeFolderAt(int Parent, const std::string& Base, mode_t Mode)
{
    return MakeUnique(Base, [&](const std::string& Name) { return ::mkdirat(Parent, Name.c_str(), Mode) == 0; });
}

int CreateFileAt(int Parent, const std::string& Base, std::string& Made)
{
    int Out = -1;
    Made = MakeUnique(Base, [&](const std::string& Name) {
        // O_EXCL refuses a name that exists, links included, so no existing file is opened or
        // overwritten. The caller owns the descriptor and has to close it.
        Out = ::openat(Parent, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return Out >= 0;
    });
    return Made.empty() ? -1 : Out;
}

// With Base "x." the name "x.Ab3dE9" fits, having 2 + 6 characters; "x.Ab3d" is too short and
// "x.Ab-dE9" holds a character that is neither letter nor digit.
bool MadeFrom(const std::string& Name, const std::string& Base)
{
    if (Name.size() != Base.size() + EndingLength || Name.compare(0, Base.size(), Base) != 0)
        return false;
    for (std::size_t At = Base.size(); At < Name.size(); ++At)
        if (!std::isalnum(static_cast<unsigned char>(Name[At])))
            return false;
    return true;
}

std::vector<FolderEntry> ListFolder(const std::string& Folder)
{
    std::vector<FolderEntry> Listed;
    const FolderHandle Opened = OpenFolderPath(Folder);
    std::vector<EntryAt> Entries;
    // A listing that broke off is dropped whole, so callers get all entries or none, and cannot
    // tell an unreadable folder from an empty one.
    if (!Opened.Valid() || !ListEntriesAt(Opened.Get(), Entries))
        return Listed;
    for (const EntryAt& Entry : Entries)
        Listed.push_back({Entry.Name, S_ISDIR(Entry.Info.st_mode), Entry.Name.front() == '.',
                          !S_ISDIR(Entry.Info.st_mode) && !S_ISREG(Entry.Info.st_mode)});
    return Listed;
}

FolderHandle OpenParentOf(const std::string& Folder, std::string& Name)
{
    // "/a/b/" gives Name "b" and opens "/a", and "/a" opens "/". The root itself and a bare name
    // without "/" have no usable parent here and give an invalid handle, as do "." and "..", which
    // name no entry of their own.
    const std::string Path = Unslashed(Folder);
    const std::size_t Slash = Path.rfind('/');
    Name = Slash == std::string::npos ? std::string() : Path.substr(Slash + 1);
    if (Name.empty() || Name == "." || Name == "..")
        return {};
    return OpenFolderPath(Slash == 0 ? std::string("/") : Path.substr(0, Slash));
}

bool RemoveEmptyFolder(const std::string& Folder)
{
    std::string Name;
    const FolderHandle Parent = OpenParentOf(Folder, Name);
    // The system refuses AT_REMOVEDIR for a folder with entries and for anything that is no
    // folder, so no check is needed beforehand.
    return Parent.Valid() && ::unlinkat(Parent.Get(), Name.c_str(), AT_REMOVEDIR) == 0;
}

} // namespace utility
