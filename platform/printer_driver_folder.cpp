/*
 * Creates the driver folder below the system folder and reports it only once a directory is seen
 * there.
 */
#include "platform/printer_driver_folder.h"

#include "platform/known_folders.h"

#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

bool GetPrinterDriverDirectory(std::string& Folder)
{
    Folder.clear();
    const fs::path System = KnownFolderPath(KnownFolder::System);
    if (System.empty())
        return false;
    const fs::path Drivers = System / "spool" / "drivers";
    std::error_code Ec;
    fs::create_directories(Drivers, Ec);
    // This check decides, not the error from the creation. A link is refused even when it leads to
    // a directory.
    if (!fs::is_directory(Drivers, Ec) || fs::is_symlink(Drivers, Ec))
        return false;
    Folder = Drivers.string();
    return true;
}

} // namespace platform
