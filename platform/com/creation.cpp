/*
 * Turns a CLSID into an object: the registry gives the server file, dlopen loads it, its
 * DllGetClassObject supplies a factory and the factory makes the object. Library handles are
 * cached by path in one map, which loading and unloading share under one lock. A server that has
 * been freed leaves the map and is loaded again at the next request.
 */
#include "platform/com/creation.h"

#include "platform/com/class_factory.h"
#include "platform/com/registration.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace platform::com {

namespace {

// A function-local static is built at first use, so creation also works from another file's static
// initialiser.
std::mutex& LibraryLock()
{
    static std::mutex Lock;
    return Lock;
}

// Loaded server files by path; the handles stay open until freed as unused.
std::map<std::string, void*>& LoadedLibraries()
{
    static std::map<std::string, void*> Libraries;
    return Libraries;
}

} // namespace

HRESULT CoGetClassObject(const CLSID& Clsid, const IID& Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    std::string Path;
    if (const HRESULT Found = RegisteredServerPath(Clsid, Path); FAILED(Found))
        return Found;
    // dlopen would search the library paths for a bare name and resolve other relative paths
    // against the working directory.
    if (!std::filesystem::path(Path).is_absolute())
        return CO_E_DLLNOTFOUND;
    void* Library = nullptr;
    {
        // The lock spans lookup, load and insert. Otherwise two threads could both open the same
        // path, and the map would keep only one of the two handle references.
        std::lock_guard Guard(LibraryLock());
        auto& Loaded = LoadedLibraries();
        if (const auto It = Loaded.find(Path); It != Loaded.end()) {
            Library = It->second;
        } else {
            // RTLD_NOW makes an unresolved function fail here rather than at its first call.
            // RTLD_LOCAL keeps the server's symbols from resolving those of libraries loaded
            // later.
            Library = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!Library)
                return CO_E_DLLNOTFOUND;
            Loaded.emplace(Path, Library);
        }
    }
    auto* GetClassObject = reinterpret_cast<DllGetClassObjectFunction*>(::dlsym(Library, "DllGetClassObject"));
    if (!GetClassObject)
        return CO_E_ERRORINDLL;
    return GetClassObject(&Clsid, &Iid, Object);
}

HRESULT CoCreateInstance(const CLSID& Clsid, IUnknown* Outer, const IID& Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    void* Raw = nullptr;
    const HRESULT Got = CoGetClassObject(Clsid, IID_IClassFactory, &Raw);
    if (FAILED(Got))
        return Got;
    ComPtr<IClassFactory> Factory;
    // Takes over the factory's reference and drops it on return; the new object is handed out
    // through Object.
    Factory.Attach(static_cast<IClassFactory*>(Raw));
    return Factory->CreateInstance(Outer, Iid, Object);
}

void CoFreeUnusedLibraries()
{
    std::lock_guard Guard(LibraryLock());
    auto& Loaded = LoadedLibraries();
    for (auto It = Loaded.begin(); It != Loaded.end();) {
        auto* CanUnloadNow = reinterpret_cast<DllCanUnloadNowFunction*>(::dlsym(It->second, "DllCanUnloadNow"));
        if (CanUnloadNow && CanUnloadNow() == S_OK) {
            ::dlclose(It->second);
            // erase returns the next entry, which is why the loop header has no increment.
            It = Loaded.erase(It);
        } else {
            ++It;
        }
    }
}

} // namespace platform::com
