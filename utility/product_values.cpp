/*
 * Reads and writes the product's own registry values and deletes whole keys, for the machine and
 * for the profiles under HKEY_USERS. Each function opens its key anew and keeps nothing between
 * calls. The readers turn a missing key or value into an empty string, false or 0, and the writers
 * return nothing, so a caller cannot learn from them that a write failed. Options are stored by
 * presence: a set flag exists, a cleared one is deleted.
 */
#include "utility/product_values.h"

#include "foundation/path_helpers.h"
#include "foundation/product_settings.h"
#include "platform/registry.h"

#include <vector>

namespace utility {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

namespace {

// A missing key, a missing value and a failed read all give the same empty result.
std::string FolderValue(RegRoot Root, std::string_view Key, std::string_view Name)
{
    RegKey Opened;
    std::string Folder;
    if (Opened.Open(Root, Key, RegAccess::Read) != ERROR_SUCCESS || Opened.QueryString(Name, Folder) != ERROR_SUCCESS)
        return {};
    return foundation::AddBackslash(Folder);
}

void SetFlag(std::string_view Name, bool Set)
{
    RegKey Key;
    if (Key.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) != ERROR_SUCCESS)
        return;
    // GetOptionB asks only whether the value exists, so clearing must delete it; a stored 0 would
    // still read as set.
    if (Set)
        Key.SetDword(Name, 1);
    else if (Key.ValueExists(Name))
        Key.DeleteValue(Name);
}

} // namespace

void DeleteMachineTree(std::string_view Key)
{
    RegKey Existing;
    // A missing key ends here, before write access to the machine's root is asked for.
    if (Existing.Open(RegRoot::LocalMachine, Key, RegAccess::Read) != ERROR_SUCCESS)
        return;
    Existing.Close();
    RegKey Machine;
    // DeleteTree takes a key below the opened one, hence the root is opened with an empty name.
    if (Machine.Open(RegRoot::LocalMachine, "", RegAccess::AllAccess) == ERROR_SUCCESS)
        Machine.DeleteTree(Key);
}

void DeleteKeyInEveryProfile(std::string_view Below)
{
    RegKey Users;
    std::vector<std::string> Profiles;
    if (Users.Open(RegRoot::Users, "", RegAccess::Read) != ERROR_SUCCESS ||
        Users.EnumSubKeys(Profiles) != ERROR_SUCCESS)
        return;
    // The names were all collected beforehand, so the deletions do not disturb the enumeration. A
    // profile that cannot be opened or lacks the key is passed over and the rest still get their
    // turn.
    for (const std::string& Profile : Profiles) {
        RegKey Hive;
        if (Hive.Open(RegRoot::Users, Profile, RegAccess::AllAccess) != ERROR_SUCCESS)
            continue;
        RegKey Existing;
        if (Existing.Open(Hive, Below, RegAccess::Read) != ERROR_SUCCESS)
            continue;
        // This handle served only the test for existence and is closed before its key is deleted.
        Existing.Close();
        Hive.DeleteTree(Below);
    }
}

std::string GetAddInPath() { return FolderValue(RegRoot::LocalMachine, foundation::ProductKey, "AddinPath"); }

std::string GetSpoolFilePath() { return FolderValue(RegRoot::CurrentUser, foundation::ProductKey, "SpoolPath"); }

std::string GetPatchPath() { return FolderValue(RegRoot::LocalMachine, UpdateKey, "PatchPath"); }

void SetSpoolFilePath(std::string_view Folder)
{
    const std::size_t First = Folder.find_first_not_of(' ');
    if (First == std::string_view::npos)
        return;
    // Trims spaces but not tabs. For "  /a/b " First is 2 and the last character is at 5, so 4
    // characters remain; "/a/b/" is stored.
    Folder = Folder.substr(First, Folder.find_last_not_of(' ') - First + 1);
    RegKey Key;
    if (Key.Create(RegRoot::CurrentUser, foundation::ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        Key.SetString("SpoolPath", foundation::AddBackslash(Folder));
}

void SetOptionA(bool Set) { SetFlag("OptionA", Set); }

void SetOptionB(bool Set) { SetFlag("OptionB", Set); }

bool GetOptionB()
{
    RegKey Key;
    return Key.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::Read) == ERROR_SUCCESS &&
           Key.ValueExists("OptionB");
}

std::uint32_t GetServiceInstallStatus()
{
    RegKey Key;
    std::uint32_t Value = 0;
    // A stored 4 reads as 0, just like a missing value, so callers see no number outside 0 to 3.
    if (Key.Open(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::Read) != ERROR_SUCCESS ||
        Key.QueryDword("SvcInstall", Value) != ERROR_SUCCESS || Value > 3)
        return 0;
    return Value;
}

void SetServiceInstallStatus(std::uint32_t Value)
{
    // The type is unsigned, so one comparison covers both ends: a -1 passed in arrives as
    // 4294967295 and is refused.
    if (Value > 3)
        return;
    RegKey Key;
    if (Key.Create(RegRoot::LocalMachine, foundation::ProductKey, RegAccess::AllAccess) != ERROR_SUCCESS)
        return;
    // 0 is stored by deleting the value, which GetServiceInstallStatus reads back as 0.
    if (Value > 0)
        Key.SetDword("SvcInstall", Value);
    else if (Key.ValueExists("SvcInstall"))
        Key.DeleteValue("SvcInstall");
}

bool IsLegacyUninstallEntryPresent()
{
    RegKey Key;
    // An entry key without either value does not count as an installation.
    return Key.Open(RegRoot::LocalMachine, LegacyUninstallKey, RegAccess::Read) == ERROR_SUCCESS &&
           (Key.ValueExists("DisplayName") || Key.ValueExists("UninstallString"));
}

void DeleteLegacyDriverKeys()
{
    DeleteMachineTree("\\Software\\Varnhold Software");
    DeleteMachineTree("\\Software\\Varnhold Docs");
    DeleteKeyInEveryProfile("\\Software\\Varnhold Docs");
    DeleteKeyInEveryProfile("\\Software\\Varnhold Software");
}

void DeleteOfficeUserKeys()
{
    for (const char* Application : {"Word", "Excel", "PowerPoint"})
        DeleteKeyInEveryProfile(std::string("\\Software\\Kestrova\\Kestrova\\Office\\") + Application);
}

bool DisableWow64Redirection(std::uintptr_t& Saved)
{
    // Gives the caller a defined value to hand on to RevertWow64Redirection.
    Saved = 0;
    return false;
}

bool RevertWow64Redirection(std::uintptr_t) { return false; }

} // namespace utility
