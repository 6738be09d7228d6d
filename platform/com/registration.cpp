/*
 * Writes, removes and reads the registry entries that describe a server class below ClassesRoot.
 * Registration writes one key after another and stops at the first error, while unregistration
 * tries each tree and reports the last failure. RegisteredServerPath reads back the InprocServer32
 * value that registration wrote, so the two must build the same key path.
 */
#include "platform/com/registration.h"

#include "platform/registry.h"

#include <filesystem>
#include <initializer_list>
#include <utility>

namespace platform::com {

namespace {

// Missing rights keep their own code so that a caller can tell them apart; other errors all become
// SELFREG_E_CLASS.
HRESULT FromRegistryError(long Error)
{
    if (Error == ERROR_SUCCESS)
        return S_OK;
    if (Error == ERROR_ACCESS_DENIED)
        return E_ACCESSDENIED;
    return SELFREG_E_CLASS;
}

// Writes the default value (and the named values) of one key below HKCR.
HRESULT WriteKey(const std::string& Path, const std::string& Default,
                 std::initializer_list<std::pair<const char*, std::string>> Values = {})
{
    RegKey Key;
    long Error = Key.Create(RegRoot::ClassesRoot, Path, RegAccess::AllAccess);
    if (Error == ERROR_SUCCESS)
        Error = Key.SetString("", Default);
    // After the first error the remaining values are skipped, so that error is the one returned.
    for (const auto& [Name, Text] : Values)
        if (Error == ERROR_SUCCESS)
            Error = Key.SetString(Name, Text);
    return FromRegistryError(Error);
}

HRESULT DeleteTree(const std::string& Path)
{
    RegKey Root;
    // Opens the root itself, because Path is given relative to it.
    long Error = Root.Open(RegRoot::ClassesRoot, "", RegAccess::AllAccess);
    if (Error == ERROR_SUCCESS)
        Error = Root.DeleteTree(Path);
    // A key that is already gone counts as success, so unregistering twice, or after a partial
    // registration, does not fail.
    if (Error == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return FromRegistryError(Error);
}

} // namespace

HRESULT RegisterServerClass(const ClassRegistration& Class, const std::string& ServerPath)
{
    // CoGetClassObject refuses a relative path, so registering one would leave a class that cannot
    // be created.
    if (ServerPath.empty() || !std::filesystem::path(ServerPath).is_absolute())
        return E_INVALIDARG;
    const std::string ClassKey = "CLSID\\" + FormatGuid(Class.Clsid);
    // From here on each write runs only if the one before succeeded. Keys written before a failure
    // stay in place.
    HRESULT Result = WriteKey(ClassKey, Class.Description);
    if (SUCCEEDED(Result))
        Result = WriteKey(ClassKey + "\\InprocServer32", ServerPath, {{"ThreadingModel", Class.ThreadingModel}});
    // Links both ways: the class key names the ProgId, and the ProgId's own key leads back to the
    // CLSID.
    if (SUCCEEDED(Result) && !Class.ProgId.empty()) {
        Result = WriteKey(ClassKey + "\\ProgID", Class.ProgId);
        if (SUCCEEDED(Result))
            Result = WriteKey(Class.ProgId, Class.Description);
        if (SUCCEEDED(Result))
            Result = WriteKey(Class.ProgId + "\\Clsid", FormatGuid(Class.Clsid));
    }
    if (SUCCEEDED(Result) && Class.Control) {
        Result = WriteKey(ClassKey + "\\Control", "");
        if (SUCCEEDED(Result))
            Result = WriteKey(ClassKey + "\\MiscStatus", "0");
        // The class's own status value goes into subkey 1 as decimal text, while the parent key
        // holds 0.
        if (SUCCEEDED(Result))
            Result = WriteKey(ClassKey + "\\MiscStatus\\1", std::to_string(Class.MiscStatus));
        // File and index are joined by a comma: /opt/a.so with index 101 gives "/opt/a.so,101".
        if (SUCCEEDED(Result))
            Result = WriteKey(ClassKey + "\\ToolboxBitmap32", ServerPath + "," + std::to_string(Class.ToolboxBitmap));
    }
    if (SUCCEEDED(Result) && Class.TypeLibrary) {
        const TypeLibraryRegistration& Library = *Class.TypeLibrary;
        const std::string Libid = FormatGuid(Library.Libid);
        Result = WriteKey(ClassKey + "\\TypeLib", Libid);
        if (SUCCEEDED(Result))
            Result = WriteKey(ClassKey + "\\Version", Library.Version);
        // The library has its own tree outside the class key. For version 1.0 it is
        // TypeLib\{libid}\1.0, with the server file under 0\linux64.
        const std::string LibraryKey = "TypeLib\\" + Libid + "\\" + Library.Version;
        if (SUCCEEDED(Result))
            Result = WriteKey(LibraryKey, Library.HelpText);
        if (SUCCEEDED(Result))
            Result = WriteKey(LibraryKey + "\\0\\linux64", ServerPath);
        if (SUCCEEDED(Result))
            Result = WriteKey(LibraryKey + "\\FLAGS", "0");
        if (SUCCEEDED(Result))
            Result = WriteKey(LibraryKey + "\\HELPDIR", std::filesystem::path(ServerPath).parent_path().string());
    }
    return Result;
}

HRESULT UnregisterServerClass(const ClassRegistration& Class)
{
    HRESULT Outcome = DeleteTree("CLSID\\" + FormatGuid(Class.Clsid));
    // The ProgId and type library keys lie outside the CLSID tree, so each needs its own delete,
    // tried even if an earlier one failed.
    if (!Class.ProgId.empty()) {
        const HRESULT Result = DeleteTree(Class.ProgId);
        if (FAILED(Result))
            Outcome = Result;
    }
    if (Class.TypeLibrary) {
        // Names the libid key without a version, unlike the key that registration writes the help
        // text to.
        const HRESULT Result = DeleteTree("TypeLib\\" + FormatGuid(Class.TypeLibrary->Libid));
        if (FAILED(Result))
            Outcome = Result;
    }
    return Outcome;
}

HRESULT RegisteredServerPath(const CLSID& Clsid, std::string& ServerPath)
{
    // Cleared first, so the caller's old text does not survive when the key cannot be opened.
    ServerPath.clear();
    RegKey Key;
    // A missing key, an unreadable value and an empty path all give the same answer, so on S_OK
    // the path is not empty.
    if (Key.Open(RegRoot::ClassesRoot, "CLSID\\" + FormatGuid(Clsid) + "\\InprocServer32", RegAccess::Read) !=
            ERROR_SUCCESS ||
        Key.QueryString("", ServerPath) != ERROR_SUCCESS || ServerPath.empty())
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

} // namespace platform::com
