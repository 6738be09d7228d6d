// Creation of registered classes: the server file named under
// HKCR\CLSID\{clsid}\InprocServer32 is loaded with dlopen (once, and kept
// while it answers DllCanUnloadNow with S_FALSE), and its DllGetClassObject
// hands out the class factory.
#pragma once

#include "platform/com/unknown.h"

namespace platform::com {

// REGDB_E_CLASSNOTREG when the class is not registered; CO_E_DLLNOTFOUND when
// the registered file is not an absolute path or cannot be loaded;
// CO_E_ERRORINDLL when it has no DllGetClassObject; else the server's answer.
HRESULT CoGetClassObject(const CLSID& Clsid, const IID& Iid, void** Object);
HRESULT CoCreateInstance(const CLSID& Clsid, IUnknown* Outer, const IID& Iid, void** Object);

template <class T>
HRESULT CoCreateInstance(const CLSID& Clsid, ComPtr<T>& Object)
{
    void* Raw = nullptr;
    const HRESULT Result = CoCreateInstance(Clsid, nullptr, T::Id, &Raw);
    Object.Attach(SUCCEEDED(Result) ? static_cast<T*>(Raw) : nullptr);
    return Result;
}

// Unloads every loaded server that answers DllCanUnloadNow with S_OK.
void CoFreeUnusedLibraries();

} // namespace platform::com
