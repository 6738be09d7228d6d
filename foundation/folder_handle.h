// Folders held by descriptor. A folder is opened below an opened parent by its bare
// name without following a link (a name ending in "/" would make the system follow
// one), so that what is opened is what was checked, whatever anyone renames
// afterwards.
#pragma once

#include <sys/stat.h>

#include <string>

namespace foundation {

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

// The folder Name (a bare name, no "/") below the opened Parent, when it is a folder
// and not a link.
FolderHandle OpenFolderAt(int Parent, const std::string& Name);

// The absolute Folder opened one name at a time from "/" without following any link
// (nor going back up through ".."). Invalid otherwise, with the cause (naming the
// folder) in Refusal when given.
FolderHandle OpenFolderPath(const std::string& Folder, std::string* Refusal = nullptr);

// Whether a folder may lead to what only root or the effective user may change: it is
// owned by one of them and nobody else may write it, or only as a sticky folder (as
// /tmp is), where others may add entries of their own but not rename or remove ours.
bool FolderTrusted(const struct stat& Info);

// The absolute Folder opened as OpenFolderPath does, when neither "/" nor any folder on the way nor Folder itself could be changed by
// another user (FolderTrusted): then nobody else can put another folder in its place.
// Invalid otherwise, with the cause (naming the folder) in Refusal when given.
FolderHandle OpenTrustedFolder(const std::string& Folder, std::string* Refusal = nullptr);

} // namespace foundation
