// The product key and the settings of the shared base kept under it.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

// Below HKEY_LOCAL_MACHINE (machine-wide values) and HKEY_CURRENT_USER
// (per-user values).
inline constexpr std::string_view ProductKey = "\\SOFTWARE\\Kestrova\\Kestrova";

// Whether HKLM "\SOFTWARE\Microsoft\Windows" opens with full access: the
// programs' test for administrator rights.
bool RegistryHKLMAccessRW();

// HKLM product key "Path" with a trailing "/"; empty when the key or the value
// is missing or the value is empty.
std::string GetInstallationPath();

// HKLM product key "SupportPage": the address of the product's online
// support page, as written; empty when missing.
std::string GetSupportPageAddress();

// HKCU product key "LastSaveAsPath"; empty when missing.
std::u16string GetLastSaveAsPath();
// Writes Folder, with a trailing "/", as HKCU product key "LastSaveAsPath".
void SetLastSaveAsPath(std::u16string_view Folder);

} // namespace foundation
