// Registration of in-process servers under HKEY_CLASSES_ROOT, in the registry
// layer, as an in-process server writes it:
//
//   CLSID\{clsid}                    (default) description
//     InprocServer32                 (default) the server's full path, ThreadingModel
//     ProgID                         (default) the programmatic name
//     Control, MiscStatus\1, ToolboxBitmap32, TypeLib, Version   (controls only)
//   <ProgID>                         (default) description; Clsid (default) {clsid}
//   TypeLib\{libid}\<version>        (default) help text; 0\linux64 the path; FLAGS; HELPDIR
#pragma once

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform::com {

struct TypeLibraryRegistration {
    GUID Libid;
    std::string Version; // "1.0"
    std::string HelpText;
};

struct ClassRegistration {
    CLSID Clsid;
    std::string Description;
    std::string ProgId; // none when empty
    std::string ThreadingModel = "Apartment";
    bool Control = false; // an ActiveX control: the keys below
    std::uint32_t MiscStatus = 0;
    int ToolboxBitmap = 1;
    std::optional<TypeLibraryRegistration> TypeLibrary;
};

// SELFREG_E_CLASS when a key cannot be written (E_ACCESSDENIED when the
// machine hive is read-only); a relative or empty path is refused (E_INVALIDARG).
HRESULT RegisterServerClass(const ClassRegistration& Class, const std::string& ServerPath);
// Removes every key RegisterServerClass writes; keys already gone are no failure.
HRESULT UnregisterServerClass(const ClassRegistration& Class);

// The server file registered for the class: the default value of
// CLSID\{clsid}\InprocServer32. REGDB_E_CLASSNOTREG when it is not registered.
HRESULT RegisteredServerPath(const CLSID& Clsid, std::string& ServerPath);

} // namespace platform::com
