/*
 * Makes or reuses the user's private folder and hands it out only after checking it. Each step
 * works from an open folder handle, and an early return leaves the handle and path unset with the
 * cause in Refusal.
 */
#include "foundation/private_temp_folder.h"

#include "foundation/system_folders.h"
#include "foundation/wide_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace foundation {

PrivateTemp OpenPrivateTempFolder()
{
    PrivateTemp Private;
    const std::string Base = GetTemporaryPath(false);
    if (Base.empty()) {
        Private.Refusal = "there is no temporary folder";
        return Private;
    }
    const FolderHandle Above = OpenTrustedFolder(Base, &Private.Refusal);
    if (!Above.Valid())
        return Private;
    const std::string Name = "kestrova-" + std::to_string(::geteuid());
    // An existing entry is no error here, as an earlier run may have made it; the checks below
    // decide whether it is accepted.
    if (::mkdirat(Above.Get(), Name.c_str(), 0700) != 0 && errno != EEXIST) {
        Private.Refusal = Base + Name + " cannot be made";
        return Private;
    }
    FolderHandle Opened = OpenFolderAt(Above.Get(), Name);
    // Owner and mode are read from the opened handle, not by path, so they describe the very
    // folder that is returned.
    struct stat Info {};
    if (!Opened.Valid() || ::fstat(Opened.Get(), &Info) != 0) {
        Private.Refusal = Base + Name + " is a link or no folder";
        return Private;
    }
    // Any group or other permission bit refuses the folder: mode 0750 leaves 0050 under the mask.
    if (Info.st_uid != ::geteuid() || (Info.st_mode & 0077) != 0) {
        Private.Refusal = Base + Name + " is not the user's alone";
        return Private;
    }
    Private.Handle = std::move(Opened);
    Private.Folder = Base + Name + "/";
    return Private;
}

std::string PrivateTempFolder() { return OpenPrivateTempFolder().Folder; }

std::u16string PrivateTempFolderW() { return ToUtf16(PrivateTempFolder()); }

} // namespace foundation
