#include "utility/program/update_folder_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace utility {

namespace {

bool EntryUsable(const struct stat& Info)
{
    if (!S_ISDIR(Info.st_mode) && !S_ISREG(Info.st_mode))
        return false;
    if (Info.st_uid != 0 && Info.st_uid != ::geteuid())
        return false;
    return (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Walks the opened folder Descriptor (closed here) without following any link.
bool TreeUsable(int Descriptor, int Depth)
{
    DIR* Folder = ::fdopendir(Descriptor);
    if (!Folder) {
        ::close(Descriptor);
        return false;
    }
    bool Usable = Depth < 64;
    while (Usable) {
        const dirent* Entry = ::readdir(Folder);
        if (!Entry)
            break;
        const std::string Name = Entry->d_name;
        if (Name == "." || Name == "..")
            continue;
        struct stat Info {};
        if (::fstatat(::dirfd(Folder), Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0 || !EntryUsable(Info)) {
            Usable = false;
            break;
        }
        if (S_ISDIR(Info.st_mode)) {
            const int Sub = ::openat(::dirfd(Folder), Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            Usable = Sub >= 0 && TreeUsable(Sub, Depth + 1);
        }
    }
    ::closedir(Folder);
    return Usable;
}

} // namespace

bool UpdateFolderUsable(const std::string& Folder)
{
    if (Folder.empty() || Folder.front() != '/')
        return false;
    std::error_code Ec;
    const std::filesystem::path Real = std::filesystem::canonical(Folder, Ec);
    std::string Named = Folder;
    while (Named.size() > 1 && Named.back() == '/')
        Named.pop_back();
    if (Ec || Real != std::filesystem::path(Named).lexically_normal())
        return false;
    const int Descriptor = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Descriptor < 0)
        return false;
    struct stat Info {};
    if (::fstat(Descriptor, &Info) != 0 || !EntryUsable(Info)) {
        ::close(Descriptor);
        return false;
    }
    return TreeUsable(Descriptor, 0);
}

} // namespace utility
