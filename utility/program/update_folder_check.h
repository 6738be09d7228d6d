#pragma once
// Whether an update folder may be applied, and taking its content from the folder that
// was checked. The content is copied into the install folder and its modules are
// registered by a program that runs as root, so nobody but the owner of the
// installation may have put or changed anything in it, nor put another folder in its
// place between the check and the copy: the folder is opened once, without following
// links, and everything is read through that handle (folder_walker.h).

#include "utility/folder_walker.h"

#include <functional>
#include <string>

namespace utility {

// Folder opened component by component from "/" without following any link, when
// every folder on the way is owned by root or the effective user and writable by
// nobody else (a folder that others may write only when it is sticky, as /tmp is, so
// that they cannot rename or remove what they do not own), and the folder's own tree
// is usable: every entry a real folder or a regular file, owned by root or the
// effective user, writable by neither group nor others, no deeper than the walker
// goes. Invalid otherwise, with the cause in Refusal.
FolderHandle OpenUsableUpdateFolder(const std::string& Folder, std::string& Refusal);

// Whether Folder, opened afresh as above, is still the folder of the handle.
bool StillNamesFolder(const std::string& Folder, const FolderHandle& Opened);

// Which copy of an update a file is on its way through; MovedAside: the used update folder
// has just been moved aside; Consumed: it is about to be deleted.
enum class UpdateCopy { Staging, Installing, MovedAside, Consumed };

// Why a copy of the update stopped: writing the copy failed (a full disk, say), or the
// update's own content was refused; Cause names the file and the reason.
struct UpdateCopyTrouble {
    bool Writing = false;
    std::string Cause;
};

// Copies the regular files and folders below the opened folder Source into the opened
// folder Target, hidden and system entries left out, and at the top level the file
// named Skipped (when not empty). Every entry is checked again as it is opened (a
// folder or a regular file of root or the effective user, writable by neither group
// nor others), files are written with their permission bits and folders made with
// 0755. Done, or the end of the walk at the first failure, told in Trouble.
WalkEnd CopyUpdateTree(int Source, int Target, const std::string& Skipped, UpdateCopy Phase,
                       UpdateCopyTrouble& Trouble);

// Marks the update folder PatchFolder, opened as Update, as used and empties it: it
// moves aside in one rename, an empty folder of its name, owner and permissions takes
// its place (the hidden entries, which the emptying keeps, move over), and the moved
// folder is deleted. A run killed on the way leaves the whole update, or an empty
// update folder and a moved one that a later run removes: never part of an update
// under the update folder's name. Nothing happens when PatchFolder no longer names the
// opened folder.
void ConsumeUpdateFolder(const std::string& PatchFolder, const FolderHandle& Update);

// What a run leaves of an update when it is killed: its private copy in the temporary
// folder (StagingFolderBase and six letters), and an update folder moved aside to be
// deleted once used (UsedUpdateFolderBase of its name and six letters, beside it).
inline constexpr const char* StagingFolderBase = "update-";
std::string UsedUpdateFolderBase(const std::string& UpdateFolderName);

// Removes those of earlier runs: the copies in the opened temporary folder, and the used
// update folders beside PatchFolder (when not empty).
void RemoveLeftoverUpdateCopies(int TempFolder, const std::string& PatchFolder);

// A seam for tests: called with the file's path below the copied folder just before it
// is copied, and with the used folder's name once moved aside and before it is deleted; an answer of false
// fails a copy there, as a failed write would.
using UpdateCopyHook = std::function<bool(UpdateCopy Phase, const std::string& Relative)>;
void SetUpdateCopyHookForTesting(UpdateCopyHook Hook);

} // namespace utility
