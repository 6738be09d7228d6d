#include "utility/delete_guard.h"

#include "foundation/product_settings.h"
#include "foundation/system_folders.h"
#include "platform/system_root.h"
#include "utility/private_temp.h"
#include "utility/product_file_names.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"

#include <sys/stat.h>

#include <filesystem>

namespace utility {

namespace fs = std::filesystem;

namespace {

// The folder's real path, or empty when it does not exist.
fs::path Canonical(const std::string& Folder)
{
    if (Folder.empty())
        return {};
    std::error_code Error;
    fs::path Real = fs::canonical(Folder, Error);
    return Error ? fs::path() : Real;
}

bool Within(const fs::path& Inner, const fs::path& Outer)
{
    if (Outer.empty())
        return false;
    auto I = Inner.begin();
    for (auto O = Outer.begin(); O != Outer.end(); ++O, ++I)
        if (I == Inner.end() || *I != *O)
            return false;
    return true;
}

bool HoldsProductProgram(const fs::path& Folder)
{
    for (const char* Name : InstallMarkers) {
        struct stat Info {};
        if (::lstat((Folder / Name).c_str(), &Info) == 0 && S_ISREG(Info.st_mode))
            return true;
    }
    return false;
}

} // namespace

ProductAreas CurrentProductAreas()
{
    ProductAreas Areas;
    Areas.InstallFolder = foundation::GetInstallationPath();
    // The data folders where they are, not where a routine would fall back to.
    const auto Below = [](const std::string& Base) { return Base.empty() ? Base : Base + "KSTV/"; };
    for (std::string Folder : {GetAddInPath(), GetPatchPath(), Below(CommonAppDataPath()), Below(UserAppDataPath()),
                               Below(PrivateTempFolder())})
        if (!Folder.empty())
            Areas.Others.push_back(std::move(Folder));
    return Areas;
}

bool RecursiveDeleteAllowed(const std::string& Folder) { return RecursiveDeleteAllowed(Folder, CurrentProductAreas()); }

bool RecursiveDeleteAllowed(const std::string& Folder, const ProductAreas& Areas)
{
    if (Folder.empty() || Folder.front() != '/')
        return false;
    const fs::path Real = Canonical(Folder);
    std::string Named = Folder;
    while (Named.size() > 1 && Named.back() == '/')
        Named.pop_back();
    // A path that is not its own real path passes through a link somewhere.
    if (Real.empty() || Real != fs::path(Named).lexically_normal())
        return false;
    struct stat Info {};
    if (::lstat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode))
        return false;

    for (const fs::path& Forbidden :
         {fs::path("/"), Canonical(platform::SystemRoot()), Canonical(platform::HomeFolder()),
          Canonical(foundation::GetTemporaryPath(false)), Canonical(PrivateTempFolder())})
        if (!Forbidden.empty() && Real == Forbidden)
            return false;

    const fs::path Install = Canonical(Areas.InstallFolder);
    if (Within(Real, Install))
        return HoldsProductProgram(Install);
    for (const std::string& Area : Areas.Others)
        if (Within(Real, Canonical(Area)))
            return true;
    return false;
}

} // namespace utility
