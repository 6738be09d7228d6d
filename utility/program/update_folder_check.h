#pragma once
// Whether an update folder may be applied, and taking its content from the folder that
// was checked. The content is copied into the install folder and its modules are
// registered by a program that runs as root, so nobody but the owner of the
// installation may have put or changed anything in it, nor put another folder in its
// place between the check and the copy: the folder is opened once, without following
// links, and everything is read through that handle.

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace utility {

// An open folder descriptor, closed on destruction.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int Descriptor) : Descriptor_(Descriptor) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& Other) noexcept : Descriptor_(Other.Release()) {}
    FolderHandle& operator=(FolderHandle&& Other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int Get() const { return Descriptor_; }
    bool Valid() const { return Descriptor_ >= 0; }
    int Release()
    {
        const int Descriptor = Descriptor_;
        Descriptor_ = -1;
        return Descriptor;
    }

private:
    int Descriptor_ = -1;
};

// Folder opened component by component from "/" without following any link, when
// every folder on the way is owned by root or the effective user and writable by
// nobody else (a folder that others may write only when it is sticky, as /tmp is, so
// that they cannot rename or remove what they do not own), and the folder's own tree
// is usable: every entry a real folder or a regular file, owned by root or the
// effective user, writable by neither group nor others. Invalid otherwise.
FolderHandle OpenUsableUpdateFolder(const std::string& Folder);
bool UpdateFolderUsable(const std::string& Folder);

// Whether Folder, opened afresh as above, is still the folder of the handle.
bool StillNamesFolder(const std::string& Folder, const FolderHandle& Opened);

// Which copy of an update a file is on its way through.
enum class UpdateCopy { Staging, Installing };

// Copies the regular files and folders below the opened folder Source into the opened
// folder Target, hidden and system entries left out, and at the top level the file
// named Skipped (when not empty). Every entry is checked again as it is opened (a
// folder or a regular file of root or the effective user, writable by neither group
// nor others), files are written with their permission bits and folders made with
// 0755. False at the first failure.
bool CopyUpdateTree(int Source, int Target, const std::string& Skipped, UpdateCopy Phase);

// Empties the opened folder as the update's removal does: regular files go, emptied
// subfolders go, hidden and system entries stay; links are never followed.
void EmptyFolderTree(int Folder);

// The entries of an opened folder (without "." and ".."), read without following links.
struct EntryAt {
    std::string Name;
    struct stat Info;
};
bool ListEntriesAt(int Folder, std::vector<EntryAt>& Entries);

// Deletes Folder below the opened Parent with everything in it, following no link.
bool RemoveTreeAt(int Parent, const std::string& Folder);

// A seam for tests: called with the file's path below the copied folder just before it
// is copied; an answer of false fails the copy there, as a failed write would.
using UpdateCopyHook = std::function<bool(UpdateCopy Phase, const std::string& Relative)>;
void SetUpdateCopyHookForTesting(UpdateCopyHook Hook);

} // namespace utility
