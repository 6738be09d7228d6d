#pragma once
// The one walker of folder trees, for every recursive delete, listing, copy and move of
// the utility and the uninstaller. Each folder is opened below its opened parent by its
// bare name without following a link, and entries are read without following links, so
// a folder swapped for a link at any moment is never walked into, and what is deleted
// or copied is what lies below the folder that was opened. Walks go no deeper than
// MaximumFolderDepth levels below the folder they start in.

#include "foundation/folder_handle.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace utility {

using foundation::FolderHandle;
using foundation::OpenFolderAt;
using foundation::OpenFolderPath;

inline constexpr int MaximumFolderDepth = 64;

// An entry of an opened folder, as read without following a link.
struct EntryAt {
    std::string Name;
    struct stat Info;
};

// The entries of an opened folder (without "." and ".."); false when it cannot be read.
bool ListEntriesAt(int Folder, std::vector<EntryAt>& Entries);

// A hidden entry's name starts with "."; a system entry is anything but a regular file
// or a folder, links included.
bool HiddenOrSystem(const EntryAt& Entry);

// How a walk ended: everything done, a step failed, or the tree goes deeper than
// MaximumFolderDepth (nothing below that depth was touched).
enum class WalkEnd { Done, Failed, TooDeep };

struct RemovalRules {
    // Subfolders too; otherwise only the files directly in the folder.
    bool Recurse = true;
    // Hidden and system entries stay (and with them the folders that hold them).
    bool KeepHiddenAndSystem = false;
    // Entries that stay where they are (a file in use, a folder kept); Relative is the
    // entry's path below the walked folder, a folder's without "/".
    std::function<bool(const EntryAt& Entry, const std::string& Relative)> Keep;
};

// Deletes what the rules let go below the opened Folder; subfolders that are emptied go
// too, the others stay. Done when all that was to go went.
WalkEnd RemoveBelow(int Folder, const RemovalRules& Rules);

// Deletes the folder Name below the opened Parent with everything in it.
bool RemoveTreeAt(int Parent, const std::string& Name);

struct CopyRules {
    // Subfolders too; otherwise only the files directly in the folder.
    bool Recurse = true;
    // Copies the regular file Entry of the opened Source folder into the opened Target
    // folder; false fails the copy. Relative is the file's path below the walked folder.
    std::function<bool(int Source, int Target, const EntryAt& Entry, const std::string& Relative)> CopyFile;
    // Whether an opened subfolder of the source may be copied (none given: every one);
    // false fails the copy.
    std::function<bool(const struct stat& Info)> FolderAccepted;
};

// Copies the regular files and folders below the opened Source into the opened Target,
// hidden and system entries left out; subfolders are made 0755 where missing. Stops at
// the first failure.
WalkEnd CopyBelow(int Source, int Target, const CopyRules& Rules);

// Moves the hidden and system entries of the opened folder Old, at every level, to the
// same places in the opened folder New (making the folders on the way with Old's
// permissions); an entry of that name already in New wins.
void MoveHiddenAndSystemEntries(int Old, int New);

// A new empty folder (with Mode) below the opened Parent, named Base and six letters
// or digits of its own; its name, or empty when none could be made.
std::string MakeFolderAt(int Parent, const std::string& Base, mode_t Mode);
// A new file below the opened Parent named so, open for writing (0600), its name in
// Made; -1 when none could be made.
int CreateFileAt(int Parent, const std::string& Base, std::string& Made);
// Whether Name is Base and six letters or digits, as the two above make them.
bool MadeFrom(const std::string& Name, const std::string& Base);

// The entries of Folder (a path, walked from "/" without following a link) in the form
// the path-based callers use; empty when it cannot be read.
struct FolderEntry {
    std::string Name;
    bool Directory = false;
    bool Hidden = false;
    bool System = false;
};
std::vector<FolderEntry> ListFolder(const std::string& Folder);

// The folder holding Folder (a path, walked so) opened, with Folder's last name in
// Name; invalid when there is none.
FolderHandle OpenParentOf(const std::string& Folder, std::string& Name);

// Removes Folder (a path, walked so) when it is empty; false when it stays.
bool RemoveEmptyFolder(const std::string& Folder);

} // namespace utility
