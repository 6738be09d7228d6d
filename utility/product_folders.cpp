/*
 * Finds the shell folders and the product's "KSTV/" folders below them, makes a missing last level
 * on request and can prove that the common one is writable. The data folder functions look below
 * the shell folder first and turn to the private temporary folder when that does not serve. An
 * empty string means that no folder was found, and callers must test for it before they append a
 * name.
 */
#include "utility/product_folders.h"

#include "foundation/folder_probe.h"
#include "foundation/path_helpers.h"
#include "foundation/shell_folders.h"
#include "foundation/wide_text.h"
#include "utility/private_temp.h"

#include <sys/stat.h>

namespace utility {

namespace {

// Empty until SetFolderProbeForTesting fills it; while it is empty, Writable uses foundation's
// probe. Setting an empty function brings that back.
FolderProbe TestProbe;

// A folder of its own: a link that leads to one is not (a trailing "/" would make
// lstat follow it).
bool IsFolder(std::string Path)
{
    // The size test keeps "/" itself from being cut down to an empty path.
    while (Path.size() > 1 && Path.back() == '/')
        Path.pop_back();
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// The folder when it exists, or with Create when its last level can be made.
bool Present(const std::string& Folder, bool Create)
{
    if (IsFolder(Folder))
        return true;
    // mkdir also fails when a file or a link already has the name, so such an entry is never taken
    // for the folder.
    return Create && ::mkdir(Folder.c_str(), 0755) == 0;
}

bool Writable(const std::string& Folder)
{
    return TestProbe ? TestProbe(Folder) : foundation::ProveFolderWritable(Folder, Folder);
}

// Steps 2 and 3 of the data folder: the folder, probed when asked, or empty.
std::string DataFolderBelow(const std::string& Base, bool Create, bool Probe)
{
    // An empty base would turn the path into "KSTV/" below the current directory.
    if (Base.empty())
        return {};
    const std::string Folder = Base + "KSTV/";
    if (!Present(Folder, Create))
        return {};
    std::string Result = Folder;
    if (Probe && !Writable(Folder))
        Result.clear();
    // Runs whether the probe passed, failed or was not asked for, which is why the result is held
    // in a variable until here.
    foundation::RemoveLeftoverProbe(Folder);
    return Result;
}

} // namespace

std::string GetSpecialFolderPath(int Csidl) { return foundation::ToUtf8(foundation::GetSpecialFolderPath(Csidl)); }

std::string ProgramFilesPath() { return foundation::AddBackslash(GetSpecialFolderPath(38)); }

std::string CommonAppDataPath() { return foundation::AddBackslash(GetSpecialFolderPath(35)); }

std::string UserAppDataPath() { return foundation::AddBackslash(GetSpecialFolderPath(28)); }

std::string CommonAppDataKSTVPath(bool Create, bool Probe)
{
    const std::string Base = CommonAppDataPath();
    if (!Base.empty()) {
        // A "KSTV/" that is missing and not made ends the search; only a failed probe or a missing
        // base leads on to the temporary folder.
        if (!Present(Base + "KSTV/", Create))
            return {};
        if (std::string Result = DataFolderBelow(Base, Create, Probe); !Result.empty())
            return Result;
    }
    return DataFolderBelow(PrivateTempFolder(), true, Probe);
}

std::string CommonAppDataKSTVPatchPath(bool Create)
{
    for (const std::string& Base : {CommonAppDataPath(), PrivateTempFolder()}) {
        if (Base.empty())
            continue;
        const std::string Folder = Base + "KSTV/Patch/";
        // Present makes one level only, so "KSTV/" must already be there: Create alone cannot make
        // both levels.
        if (IsFolder(Base + "KSTV/") && Present(Folder, Create))
            return Folder;
    }
    return {};
}

std::string UserAppDataKSTVPath(bool Create)
{
    if (const std::string Base = UserAppDataPath(); !Base.empty() && Present(Base + "KSTV/", Create))
        return Base + "KSTV/";
    const std::string Temporary = PrivateTempFolder();
    return !Temporary.empty() && Present(Temporary + "KSTV/", true) ? Temporary + "KSTV/" : std::string();
}

void SetFolderProbeForTesting(FolderProbe Probe) { TestProbe = std::move(Probe); }

} // namespace utility
