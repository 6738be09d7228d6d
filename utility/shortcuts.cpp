/*
 * Writes, deletes and unpins shortcuts below the common Programs folder. CreateProgramsShortcut
 * makes the folder and passes through CreateShortcutFile to CreateShellLink, which fills and
 * writes the desktop entry. The deleting functions touch only names with the shortcut suffix and
 * leave other files alone. Paths start from ProgramsSubfolder, whose empty answer makes the
 * creating and deleting functions stop early.
 */
#include "utility/shortcuts.h"

#include "platform/desktop_entry.h"
#include "platform/pin_service.h"
#include "platform/process_start.h"
#include "utility/file_operations.h"
#include "utility/product_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace utility {

namespace fs = std::filesystem;

namespace {

bool IsShortcutName(const std::string& Name)
{
    const std::string Suffix = ShortcutSuffix;
    // The name must be longer than the suffix, so a file called just ".desktop" is no shortcut,
    // and the subtraction cannot wrap below zero. For "Kestrova.desktop" the comparison starts at
    // 16 - 8 = 8.
    return Name.size() > Suffix.size() && Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0;
}

// Uses lstat, so a symbolic link to a folder is not a folder here. The deleting functions
// therefore do not go through such a link.
bool IsFolder(const std::string& Path)
{
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

} // namespace

std::string ProgramsSubfolder(const std::string& Name)
{
    const std::string Programs = GetSpecialFolderPath(23);
    // An unknown Programs folder stays empty; adding the name would give "/Name" at the root of
    // the file system.
    return Programs.empty() ? Programs : Programs + "/" + Name;
}

bool CreateShellLink(const std::string& LinkFile, const std::string& Target, const std::string& Description,
                     const void*, int, std::uint16_t, int, const std::string& IconFile, const std::string& Arguments,
                     const std::string& WorkingFolder)
{
    platform::DesktopEntry Entry;
    std::string Name = fs::path(LinkFile).filename().string();
    // The shown name is the file name without its suffix: "Reader.desktop" gives "Reader". A name
    // without the suffix is kept whole.
    if (IsShortcutName(Name))
        Name.resize(Name.size() - std::string(ShortcutSuffix).size());
    Entry.Name = Name;
    Entry.Target = Target;
    Entry.Arguments = platform::SplitCommandLine(Arguments);
    Entry.WorkingFolder = WorkingFolder;
    Entry.Icon = IconFile;
    Entry.Comment = Description;
    return platform::WriteDesktopEntry(LinkFile, Entry);
}

bool CreateShortcutFile(const std::string& Name, const std::string& Folder, const std::string& Target,
                        const std::string& Arguments, const std::string& Description)
{
    // "/opt/app/viewer" gives "/opt/app/". Target needs a folder part, as a bare file name would
    // give "/".
    const std::string TargetFolder = fs::path(Target).parent_path().string() + "/";
    return CreateShellLink(Folder + "/" + Name + ShortcutSuffix, Target, Description, nullptr, 1, 0, 0, Target,
                           Arguments, TargetFolder);
}

void CreateProgramsShortcut(const std::string& Name, const std::string& Target, const std::string& Arguments,
                            const std::string& Description)
{
    const std::string Folder = ProgramsSubfolder(ProductShortcutFolder);
    if (Folder.empty())
        return;
    // mkdir makes one level, so the Programs folder must already exist. If it fails, or the
    // shortcut cannot be written, the caller is not told.
    if (IsFolder(Folder) || ::mkdir(Folder.c_str(), 0755) == 0)
        CreateShortcutFile(Name, Folder, Target, Arguments, Description);
}

void DeleteProductShortcuts(bool RemoveFolder)
{
    const std::string Folder = ProgramsSubfolder(ProductShortcutFolder);
    if (Folder.empty() || !IsFolder(Folder))
        return;
    for (const FolderEntry& Entry : ListFolder(Folder + "/"))
        if (!Entry.Directory && IsShortcutName(Entry.Name))
            ::unlink((Folder + "/" + Entry.Name).c_str());
    if (RemoveFolder)
        RemoveEmptyFolder(Folder);
}

void DeleteCategoryShortcuts(bool RemoveFolder, const std::string& Name, const std::string& Category)
{
    const std::string Folder = ProgramsSubfolder(Category);
    if (Folder.empty() || !IsFolder(Folder))
        return;
    ::unlink((Folder + "/" + Name + ShortcutSuffix).c_str());
    // Runs after Name's own shortcut is gone. Any other shortcut still listed ends the function,
    // so the folder stays even with RemoveFolder set.
    for (const FolderEntry& Entry : ListFolder(Folder + "/"))
        if (!Entry.Directory && IsShortcutName(Entry.Name))
            return;
    if (RemoveFolder)
        RemoveEmptyFolder(Folder);
}

bool UnpinShortcut(const std::string& LinkFile)
{
    platform::PinService& Service = platform::PinServiceInUse();
    // Unpin is called only once the service says it is available.
    return Service.Available() && Service.Unpin(LinkFile);
}

void UnpinProductShortcut(const std::string& Name)
{
    // The path must match the one CreateShortcutFile builds, because the link file is what
    // identifies the shortcut to the pin service.
    UnpinShortcut(ProgramsSubfolder(ProductShortcutFolder) + "/" + Name + ShortcutSuffix);
}

void UnpinCategoryShortcut(const std::string& Name, const std::string& Category)
{
    UnpinShortcut(ProgramsSubfolder(Category) + "/" + Name + ShortcutSuffix);
}

} // namespace utility
