#include "utility/delete_guard.h"

#include "foundation/product_settings.h"
#include "utility/private_temp.h"
#include "utility/product_file_names.h"
#include "utility/product_folders.h"
#include "utility/product_values.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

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

// Folder's real path when Folder is an absolute path that names a folder without
// passing through a link or "..": the path as written is its own real path.
fs::path SelfNamedFolder(const std::string& Folder)
{
    if (Folder.empty() || Folder.front() != '/')
        return {};
    const fs::path Real = Canonical(Folder);
    std::string Named = Folder;
    while (Named.size() > 1 && Named.back() == '/')
        Named.pop_back();
    if (Real.empty() || Real.string() != Named)
        return {};
    struct stat Info {};
    if (::lstat(Folder.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode))
        return {};
    return Real;
}

bool Within(const fs::path& Inner, const fs::path& Outer)
{
    if (Outer.empty() || Inner.empty())
        return false;
    auto I = Inner.begin();
    for (auto O = Outer.begin(); O != Outer.end(); ++O, ++I)
        if (I == Inner.end() || *I != *O)
            return false;
    return true;
}

bool StrictlyWithin(const fs::path& Inner, const fs::path& Outer) { return Inner != Outer && Within(Inner, Outer); }

bool HoldsRegularFile(const fs::path& Folder, const char* Name)
{
    struct stat Info {};
    return ::lstat((Folder / Name).c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

bool HoldsProductProgram(const fs::path& Folder)
{
    for (const char* Name : InstallMarkers)
        if (HoldsRegularFile(Folder, Name))
            return true;
    return false;
}

// A product data folder "KSTV/" below Base, itself no link.
fs::path DataFolder(const std::string& Base) { return Base.empty() ? fs::path() : SelfNamedFolder(Base + "KSTV/"); }

// The install folder as the product key names it, when it is one.
fs::path InstallArea()
{
    const fs::path ProgramFiles = SelfNamedFolder(ProgramFilesPath());
    const fs::path Install = SelfNamedFolder(foundation::GetInstallationPath());
    return StrictlyWithin(Install, ProgramFiles) && HoldsProductProgram(Install) ? Install : fs::path();
}

} // namespace

bool InstallFolderDeletable(const std::string& Folder)
{
    const fs::path Real = SelfNamedFolder(Folder);
    return !Real.empty() && StrictlyWithin(Real, SelfNamedFolder(ProgramFilesPath())) && HoldsProductProgram(Real);
}

bool RecursiveDeleteAllowed(const std::string& Folder)
{
    const fs::path Real = SelfNamedFolder(Folder);
    if (Real.empty())
        return false;
    std::vector<fs::path> Areas = {InstallArea(), DataFolder(CommonAppDataPath()), DataFolder(UserAppDataPath()),
                                   DataFolder(PrivateTempFolder())};
    // The add-in folder: the product's module below program files.
    const fs::path Addin = SelfNamedFolder(GetAddInPath());
    if (StrictlyWithin(Addin, SelfNamedFolder(ProgramFilesPath())) && HoldsRegularFile(Addin, OfficeAddinModule))
        Areas.push_back(Addin);
    for (const fs::path& Area : Areas)
        if (Within(Real, Area))
            return true;
    return false;
}

} // namespace utility
