/*
 * Finds shell folders and picks a per-user data folder, falling back to the temporary one. An
 * empty path means "not found" at each stage.
 */
#include "foundation/shell_folders.h"

#include "foundation/path_helpers.h"
#include "foundation/system_folders.h"
#include "foundation/wide_text.h"
#include "platform/known_folders.h"

#include <filesystem>
#include <sys/stat.h>

namespace foundation {

std::u16string GetSpecialFolderPath(int Csidl) { return ToUtf16(platform::ShellFolderPath(Csidl).string()); }

std::u16string UserAppDataPath() { return AddBackslashW(GetSpecialFolderPath(28)); }

std::u16string UserAppDataKSTVPath(bool Create)
{
    std::u16string Base = UserAppDataPath();
    if (!Base.empty()) {
        std::u16string Folder = Base + u"KSTV/";
        std::string Path = ToUtf8(Folder);
        std::error_code Ec;
        // An existing folder is returned whatever Create says. When mkdir fails, the second test
        // still accepts a folder that another process made in the meantime.
        if (std::filesystem::is_directory(Path, Ec))
            return Folder;
        // One level only, and the user's own.
        if (Create && (::mkdir(Path.c_str(), 0700) == 0 || std::filesystem::is_directory(Path, Ec)))
            return Folder;
    }
    return GetTempFolderW(false);
}

} // namespace foundation
