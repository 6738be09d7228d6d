/*
 * Reads and writes the product's registry values, opening the key afresh in each call and caching
 * nothing. Machine-wide values are opened for reading only; the per-user value goes through Create
 * with full access, for reading as well as writing.
 */
#include "foundation/product_settings.h"

#include "foundation/path_helpers.h"
#include "foundation/wide_text.h"
#include "platform/registry.h"

namespace foundation {

using platform::ERROR_SUCCESS;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

bool RegistryHKLMAccessRW()
{
    RegKey Key;
    return Key.Open(RegRoot::LocalMachine, "\\SOFTWARE\\Microsoft\\Windows", RegAccess::AllAccess) == ERROR_SUCCESS;
}

std::string GetInstallationPath()
{
    RegKey Key;
    std::string Path;
    // The value is queried only once the key is open; either failure gives the empty result.
    if (Key.Open(RegRoot::LocalMachine, ProductKey, RegAccess::Read) != ERROR_SUCCESS ||
        Key.QueryString("Path", Path) != ERROR_SUCCESS)
        return {};
    // An empty value stays empty, so callers can test for it.
    return AddBackslash(Path);
}

std::string GetSupportPageAddress()
{
    RegKey Key;
    std::string Address;
    if (Key.Open(RegRoot::LocalMachine, ProductKey, RegAccess::Read) != ERROR_SUCCESS ||
        Key.QueryString("SupportPage", Address) != ERROR_SUCCESS)
        return {};
    return Address;
}

std::u16string GetLastSaveAsPath()
{
    RegKey Key;
    std::string Folder;
    if (Key.Create(RegRoot::CurrentUser, ProductKey, RegAccess::AllAccess) != ERROR_SUCCESS ||
        Key.QueryString("LastSaveAsPath", Folder) != ERROR_SUCCESS)
        return {};
    return ToUtf16(Folder);
}

void SetLastSaveAsPath(std::u16string_view Folder)
{
    RegKey Key;
    // The caller is not told of a failure: without the key, nothing is written.
    if (Key.Create(RegRoot::CurrentUser, ProductKey, RegAccess::AllAccess) == ERROR_SUCCESS)
        Key.SetString("LastSaveAsPath", ToUtf8(AddBackslashW(Folder)));
}

} // namespace foundation
