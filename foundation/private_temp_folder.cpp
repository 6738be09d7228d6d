#include "foundation/private_temp_folder.h"

#include "foundation/system_folders.h"
#include "foundation/wide_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace foundation {

std::string PrivateTempFolder()
{
    const std::string Base = GetTemporaryPath(false);
    if (Base.empty())
        return {};
    const std::string Folder = Base + "kestrova-" + std::to_string(::geteuid());
    if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat Info {};
    if (::lstat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) || Info.st_uid != ::geteuid() ||
        (Info.st_mode & 0077) != 0)
        return {};
    return Folder + "/";
}

std::u16string PrivateTempFolderW() { return ToUtf16(PrivateTempFolder()); }

} // namespace foundation
