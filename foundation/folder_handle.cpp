/*
 * Opens an absolute path by walking down from "/" one name at a time, each folder opened relative
 * to the descriptor of the one before it. Both path functions share this walk; the trusted one
 * also puts "/" and each folder reached through FolderTrusted. FolderHandle owns the descriptors,
 * so an early return closes whatever was open.
 */
#include "foundation/folder_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace foundation {

namespace {

void Say(std::string* Refusal, std::string Cause)
{
    if (Refusal)
        *Refusal = std::move(Cause);
}

FolderHandle OpenPath(const std::string& Folder, bool Trusted, std::string* Refusal)
{
    if (Folder.empty() || Folder.front() != '/') {
        Say(Refusal, "\"" + Folder + "\" is not an absolute folder");
        return {};
    }
    // The whole path is split and checked before any folder is opened; "/a//./b/" gives the names
    // a and b.
    std::vector<std::string> Names;
    for (std::size_t At = 0; At < Folder.size();) {
        const std::size_t Next = Folder.find('/', At);
        const std::string Name = Folder.substr(At, Next == std::string::npos ? std::string::npos : Next - At);
        At = Next == std::string::npos ? Folder.size() : Next + 1;
        if (Name.empty() || Name == ".")
            continue;
        // The folder must name itself: no way back up that a link could redirect.
        if (Name == "..") {
            Say(Refusal, Folder + " goes back up through \"..\"");
            return {};
        }
        Names.push_back(Name);
    }
    FolderHandle Current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string Reached = "/";
    struct stat Info {};
    if (!Current.Valid() || ::fstat(Current.Get(), &Info) != 0 || (Trusted && !FolderTrusted(Info))) {
        Say(Refusal, "/ may be changed by another user");
        return {};
    }
    for (const std::string& Name : Names) {
        Reached += Name;
        FolderHandle Sub = OpenFolderAt(Current.Get(), Name);
        if (!Sub.Valid()) {
            // errno is still the one openat left. With O_DIRECTORY beside O_NOFOLLOW a link can
            // answer ENOTDIR as well as ELOOP, so both share one text.
            Say(Refusal,
                Reached + (errno == ELOOP || errno == ENOTDIR ? " is a link or no folder" : " cannot be opened"));
            return {};
        }
        // Asks the open descriptor, not the name, so a rename in between cannot swap the folder
        // being judged.
        if (::fstat(Sub.Get(), &Info) != 0 || (Trusted && !FolderTrusted(Info))) {
            Say(Refusal, Reached + " may be changed by another user");
            return {};
        }
        // Closes the parent, which had to stay open until Sub was opened below it.
        Current = std::move(Sub);
        Reached += "/";
    }
    return Current;
}

} // namespace

FolderHandle::~FolderHandle()
{
    if (Descriptor_ >= 0)
        ::close(Descriptor_);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& Other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &Other) {
        if (Descriptor_ >= 0)
            ::close(Descriptor_);
        Descriptor_ = Other.Release();
    }
    return *this;
}

FolderHandle OpenFolderAt(int Parent, const std::string& Name)
{
    if (Name.empty() || Name.find('/') != std::string::npos)
        return {};
    return FolderHandle(::openat(Parent, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool FolderTrusted(const struct stat& Info)
{
    // Root's /tmp with mode 1777 passes through its sticky bit; mode 0775 without that bit fails.
    return S_ISDIR(Info.st_mode) && (Info.st_uid == 0 || Info.st_uid == ::geteuid()) &&
           ((Info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (Info.st_mode & S_ISVTX) != 0);
}

FolderHandle OpenFolderPath(const std::string& Folder, std::string* Refusal)
{
    return OpenPath(Folder, false, Refusal);
}

FolderHandle OpenTrustedFolder(const std::string& Folder, std::string* Refusal)
{
    return OpenPath(Folder, true, Refusal);
}

} // namespace foundation
