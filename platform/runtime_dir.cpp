#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Creates Path when missing and accepts it only as a real directory of this user.
// Where we own the folder and chose its place, looser permissions are put right.
bool EnsurePrivateDirectory(const std::filesystem::path& Path, bool TightenMode)
{
    if (::mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat Info {};
    if (::lstat(Path.c_str(), &Info) != 0)
        return false;
    if (!S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid())
        return false;
    if (TightenMode && (Info.st_mode & 0077) != 0 && ::chmod(Path.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace

std::filesystem::path RuntimeDirectory()
{
    const char* FromEnvironment = std::getenv("XDG_RUNTIME_DIR");
    if (FromEnvironment != nullptr && FromEnvironment[0] == '/') {
        const std::filesystem::path Path(FromEnvironment);
        return EnsurePrivateDirectory(Path, false) ? Path : std::filesystem::path();
    }
    const std::filesystem::path Fallback = "/tmp/kestrova-" + std::to_string(::geteuid());
    return EnsurePrivateDirectory(Fallback, true) ? Fallback : std::filesystem::path();
}

std::filesystem::path RuntimeSubdirectory(const std::filesystem::path& Name)
{
    const std::filesystem::path Base = RuntimeDirectory();
    if (Base.empty())
        return {};
    const std::filesystem::path Path = Base / Name;
    return EnsurePrivateDirectory(Path, true) ? Path : std::filesystem::path();
}

} // namespace platform
