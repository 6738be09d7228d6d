/*
 * Supplies the system facts that the start-up stores: version code, terminal server state, system
 * folders, processor and log file name. Functions ending in "For" work purely on their arguments,
 * and thin wrappers feed them the real values. Two functions touch the shared globals:
 * IsTerminalServer reads OsVersionCode and GetLogFileName writes LogFileName.
 */
#include "foundation/system_facts.h"

#include "foundation/path_helpers.h"
#include "foundation/shared_base.h"
#include "platform/known_folders.h"

#include <filesystem>
#include <sys/utsname.h>

namespace foundation {

// Reports a fixed version, 10.0 workstation, without asking the system; OsVersionCodeFor turns it
// into 12.
OsVersionInfo QueryOsVersionInfo()
{
    OsVersionInfo Info;
    Info.Valid = true;
    Info.PlatformId = VER_PLATFORM_WIN32_NT;
    Info.Major = 10;
    Info.Minor = 0;
    Info.ProductType = VER_NT_WORKSTATION;
    return Info;
}

std::int32_t OsVersionCodeFor(const OsVersionInfo& Info)
{
    if (!Info.Valid)
        return -1;
    const bool Workstation = Info.ProductType == VER_NT_WORKSTATION;
    if (Info.PlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (Info.Major != 4)
            return -1;
        switch (Info.Minor) {
        case 0: return 0;
        // The letter is looked for at the second character, so " A" gives 2; the size test keeps
        // shorter strings from being indexed.
        case 10: return Info.ServicePack.size() > 1 && Info.ServicePack[1] == 'A' ? 2 : 1;
        case 90: return 3;
        default: return -1;
        }
    }
    if (Info.PlatformId != VER_PLATFORM_WIN32_NT)
        return -1;
    if (Info.Major <= 4)
        return 4;
    if (Info.Major == 5) {
        switch (Info.Minor) {
        case 0: return 5;
        case 1: return 6;
        // Minor versions can be shared by a workstation and a server system, so the product type
        // separates them.
        case 2: return Workstation ? 7 : 8;
        default: return -1;
        }
    }
    if (Info.Major == 6) {
        switch (Info.Minor) {
        case 0: return Workstation ? 9 : 10;
        case 1: return Workstation ? 12 : 11;
        case 2: return Workstation ? 13 : 14;
        case 3: return 14;
        default: return 12;
        }
    }
    // Major versions above 6 share the code of workstation 6.1.
    return 12;
}

std::int32_t GetOsVersionCode() { return OsVersionCodeFor(QueryOsVersionInfo()); }

bool IsTerminalServerFor(std::int32_t OsCode, const OsVersionInfo& Info)
{
    return OsCode >= 5 && Info.Valid && Info.ProductType == VER_NT_SERVER && (Info.SuiteMask & VER_SUITE_TERMINAL) != 0;
}

// Needs OsVersionCode to be set already: at its initial -1 the answer is false.
bool IsTerminalServer() { return IsTerminalServerFor(OsVersionCode, QueryOsVersionInfo()); }

bool IsWow64Process32() { return false; }

void GetSystemFolder(bool& Wow64, std::string& Folder)
{
    // Both outputs are reset first, so an unknown system folder leaves an empty path, not the
    // caller's old text.
    Wow64 = false;
    Folder.clear();
    std::string System = platform::KnownFolderPath(platform::KnownFolder::System).string();
    if (!System.empty())
        Folder = ExpandLongPath(AddBackslash(System));
}

void GetNativeSystemFolder(std::string& Folder) { Folder.clear(); }

std::uint32_t ProcessorArchitectureFor(std::string_view Machine)
{
    if (Machine == "x86_64")
        return 9;
    if (Machine == "ia64")
        return 6;
    // Matches "i386" to "i686"; the second character is not checked.
    if (Machine.size() == 4 && Machine[0] == 'i' && Machine.substr(2) == "86")
        return 0;
    return 0xFFFF;
}

std::uint32_t GetProcessorArchitecture(bool& IsWow64)
{
    // Set before uname, so the failure return leaves it defined too.
    IsWow64 = false;
    utsname Name;
    if (::uname(&Name) != 0)
        return 0xFFFF;
    std::uint32_t Architecture = ProcessorArchitectureFor(Name.machine);
    if (Architecture == 0)
        IsWow64 = IsWow64Process32();
    return Architecture;
}

std::string LogFileNameFor(std::string_view ExecutablePath)
{
    std::filesystem::path Executable(ExecutablePath);
    std::string Name = Executable.filename().string();
    // Finds the first ".exe" in any ASCII case, not only at the end, and drops everything from
    // there: "Reader.exe" matches at 6 and gives "Reader.log".
    for (std::size_t At = 0; At + 4 <= Name.size(); ++At) {
        std::string Part = Name.substr(At, 4);
        for (char& C : Part)
            C = static_cast<char>(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C);
        if (Part == ".EXE") {
            Name.resize(At);
            break;
        }
    }
    return AddBackslash(Executable.parent_path().string()) + Name + ".log";
}

void GetLogFileName()
{
    std::error_code Ec;
    std::filesystem::path Executable = std::filesystem::read_symlink("/proc/self/exe", Ec);
    // If the link cannot be read the name is empty; otherwise the log lies beside the executable.
    LogFileName = Ec ? std::string() : LogFileNameFor(Executable.string());
}

} // namespace foundation
