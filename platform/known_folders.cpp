#include "platform/known_folders.h"

#include "platform/system_root.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

const char* Environment(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value && *Value ? Value : nullptr;
}

// An XDG base directory: the variable when it holds an absolute path, else the
// default below the home folder.
fs::path XdgFolder(const char* Variable, const char* BelowHome)
{
    if (const char* Value = Environment(Variable); Value && *Value == '/')
        return Value;
    fs::path Home = HomeFolder();
    return Home.empty() ? Home : Home / BelowHome;
}

// The folder when it exists or could be made; empty otherwise.
fs::path Ensured(const fs::path& Folder)
{
    if (Folder.empty())
        return Folder;
    std::error_code Ec;
    fs::create_directories(Folder, Ec);
    return fs::is_directory(Folder, Ec) ? Folder : fs::path();
}

fs::path BelowRoot(const char* Relative)
{
    fs::path Root = SystemRoot();
    return Root.empty() ? Root : Ensured(Root / Relative);
}

// XDG_DESKTOP_DIR from user-dirs.dirs; its value is "$HOME/..." or absolute.
fs::path DesktopFolder()
{
    fs::path Home = HomeFolder();
    std::ifstream Dirs(XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    std::string Line;
    const std::string Key = "XDG_DESKTOP_DIR=\"";
    while (std::getline(Dirs, Line)) {
        if (Line.rfind(Key, 0) != 0 || Line.size() < Key.size() + 1 || Line.back() != '"')
            continue;
        std::string Value = Line.substr(Key.size(), Line.size() - Key.size() - 1);
        if (Value.rfind("$HOME", 0) == 0 && !Home.empty())
            return fs::path(Home.string() + Value.substr(5));
        if (!Value.empty() && Value.front() == '/')
            return Value;
    }
    return Home.empty() ? Home : Home / "Desktop";
}

// The system's font directory.
constexpr const char* SystemFontsFolder = "/usr/share/fonts";

// The font that stands in for Arial (Liberation Sans, metric-compatible); its
// folder holds the stand-ins of the other core fonts too.
constexpr const char* ArialStandIn = "LiberationSans-Regular.ttf";

// The first folder at or below `Folder`, subfolders taken in name order and
// at most `Depth` levels down, that holds `File`; empty when none does.
// Linked folders are not entered.
fs::path FolderHolding(const fs::path& Folder, const char* File, int Depth)
{
    std::error_code Ec;
    if (fs::is_regular_file(Folder / File, Ec))
        return Folder;
    if (Depth == 0)
        return {};
    std::vector<fs::path> Subfolders;
    for (fs::directory_iterator It(Folder, fs::directory_options::skip_permission_denied, Ec), End; !Ec && It != End;
         It.increment(Ec))
        if (!It->is_symlink(Ec) && It->is_directory(Ec))
            Subfolders.push_back(It->path());
    std::sort(Subfolders.begin(), Subfolders.end());
    for (const fs::path& Subfolder : Subfolders)
        if (fs::path Found = FolderHolding(Subfolder, File, Depth - 1); !Found.empty())
            return Found;
    return {};
}

// The folder of the Arial stand-in below the system's font directory (one or
// two levels down, as in truetype/liberation, where font packages install),
// else that directory itself when it exists. Looked for once per process: the
// answer does not change while it runs.
fs::path FontsFolder()
{
    static const fs::path Folder = [] {
        fs::path Found = FolderHolding(SystemFontsFolder, ArialStandIn, 2);
        std::error_code Ec;
        if (Found.empty() && fs::is_directory(SystemFontsFolder, Ec))
            Found = SystemFontsFolder;
        return Found;
    }();
    return Folder;
}

} // namespace

fs::path KnownFolderPath(KnownFolder Folder)
{
    switch (Folder) {
    case KnownFolder::Windows: return BelowRoot("windows");
    case KnownFolder::System: return BelowRoot("windows/system32");
    case KnownFolder::CommonAppData: return BelowRoot("programdata");
    case KnownFolder::ProgramFiles: return BelowRoot("programfiles");
    case KnownFolder::Fonts: return FontsFolder();
    case KnownFolder::LocalAppData: return Ensured(XdgFolder("XDG_DATA_HOME", ".local/share"));
    case KnownFolder::Programs: {
        fs::path Data = XdgFolder("XDG_DATA_HOME", ".local/share");
        return Data.empty() ? Data : Ensured(Data / "applications");
    }
    // The machine's programs menu: its desktop entries, below the system root.
    case KnownFolder::CommonPrograms: return BelowRoot("usr/share/applications");
    case KnownFolder::Desktop: return DesktopFolder();
    case KnownFolder::Temp:
        if (const char* Temp = Environment("TMPDIR"))
            return Temp;
        return "/tmp";
    }
    return {};
}

fs::path ShellFolderPath(int Csidl)
{
    switch (Csidl) {
    case 0:  // CSIDL_DESKTOP
    case 16: // CSIDL_DESKTOPDIRECTORY
        return KnownFolderPath(KnownFolder::Desktop);
    case 2: // CSIDL_PROGRAMS
        return KnownFolderPath(KnownFolder::Programs);
    case 23: // CSIDL_COMMON_PROGRAMS
        return KnownFolderPath(KnownFolder::CommonPrograms);
    case 20: // CSIDL_FONTS
        return KnownFolderPath(KnownFolder::Fonts);
    case 28: // CSIDL_LOCAL_APPDATA
        return KnownFolderPath(KnownFolder::LocalAppData);
    case 35: // CSIDL_COMMON_APPDATA
        return KnownFolderPath(KnownFolder::CommonAppData);
    case 36: // CSIDL_WINDOWS
        return KnownFolderPath(KnownFolder::Windows);
    case 37: // CSIDL_SYSTEM
        return KnownFolderPath(KnownFolder::System);
    case 38: // CSIDL_PROGRAM_FILES
        return KnownFolderPath(KnownFolder::ProgramFiles);
    default: return {};
    }
}

} // namespace platform
