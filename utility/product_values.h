#pragma once
// The product key's values that only the utility and the uninstaller touch. Folders
// come back with a trailing "/" or empty.

#include <cstdint>
#include <string>
#include <string_view>

namespace utility {

inline constexpr std::string_view UpdateKey = "\\SOFTWARE\\Kestrova\\Kestrova\\Update";
// The uninstall entry of a former installation of the product.
inline constexpr std::string_view LegacyUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{4E9C47D0-16BE-477C-992F-2F810B18CA14}";

std::string GetAddInPath();     // HKLM "AddinPath"
std::string GetSpoolFilePath(); // HKCU "SpoolPath"
std::string GetPatchPath();     // HKLM Update key "PatchPath"
// Writes Folder, trimmed and with "/", as HKCU "SpoolPath"; an empty Folder is ignored.
void SetSpoolFilePath(std::string_view Folder);

void SetOptionA(bool Set);
void SetOptionB(bool Set);
bool GetOptionB();

// "SvcInstall": 0..3; anything else reads as 0 and is not written.
std::uint32_t GetServiceInstallStatus();
void SetServiceInstallStatus(std::uint32_t Value);

bool IsLegacyUninstallEntryPresent();

// The keys of another maker's printer driver that older versions used, machine-wide
// and in every loaded user profile; and the Office add-in's per-user keys.
void DeleteLegacyDriverKeys();
// Deletes the machine's key Key, with everything under it, when it exists.
void DeleteMachineTree(std::string_view Key);
// Deletes the key Below, with everything under it, in every subkey of HKEY_USERS.
void DeleteKeyInEveryProfile(std::string_view Below);
void DeleteOfficeUserKeys();

// Wow64 file-system redirection does not exist here: both answer false.
bool DisableWow64Redirection(std::uintptr_t& Saved);
bool RevertWow64Redirection(std::uintptr_t Saved);

} // namespace utility
