/*
 * Implements the server side of class creation. A table of ServerClass entries is searched by
 * CLSID, the matching entry's creation function is wrapped in a factory, and the factory makes
 * objects on request. The same table drives registration and unregistration, with the server's
 * path found from an address inside the module. Whether the module may be unloaded follows from
 * the state behind ModuleLock and ModuleInUse.
 */
#include "platform/com/class_factory.h"

#include <dlfcn.h>

#include <filesystem>
#include <new>

namespace platform::com {

HRESULT ClassFactory::CreateInstance(IUnknown* Outer, const IID& Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    if (Outer)
        return CLASS_E_NOAGGREGATION;
    try {
        // Made holds its reference only until return. The caller's reference comes from
        // QueryInterface, so an object that does not answer Iid goes away again here.
        const ComPtr<IUnknown> Made = Create_();
        if (!Made)
            return E_UNEXPECTED;
        return Made->QueryInterface(Iid, Object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT ClassFactory::LockServer(bool Lock)
{
    ModuleLock(Lock);
    return S_OK;
}

HRESULT ServerGetClassObject(std::span<const ServerClass> Classes, const CLSID* Clsid, const IID* Iid, void** Object)
{
    if (!Object)
        return E_POINTER;
    *Object = nullptr;
    if (!Clsid || !Iid)
        return E_INVALIDARG;
    for (const ServerClass& Class : Classes)
        if (Class.Registration.Clsid == *Clsid) {
            const auto Factory = MakeComObject<ClassFactory>(Class.Create);
            return Factory->QueryInterface(*Iid, Object);
        }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerCanUnloadNow() { return ModuleInUse() ? S_FALSE : S_OK; }

HRESULT ServerRegister(std::span<const ServerClass> Classes, const void* Address)
{
    const std::string Path = ModulePathOf(Address);
    if (Path.empty())
        return SELFREG_E_CLASS;
    for (const ServerClass& Class : Classes) {
        // Stops at the first failure; classes registered before it stay registered.
        const HRESULT Result = RegisterServerClass(Class.Registration, Path);
        if (FAILED(Result))
            return Result;
    }
    return S_OK;
}

HRESULT ServerUnregister(std::span<const ServerClass> Classes)
{
    HRESULT Outcome = S_OK;
    // Carries on after a failure, so one class cannot keep the others registered.
    for (const ServerClass& Class : Classes) {
        const HRESULT Result = UnregisterServerClass(Class.Registration);
        if (FAILED(Result))
            Outcome = Result;
    }
    return Outcome;
}

std::string ModulePathOf(const void* Address)
{
    Dl_info Info{};
    if (!::dladdr(Address, &Info) || !Info.dli_fname || !*Info.dli_fname)
        return {};
    std::error_code Error;
    // The error_code form reports a vanished file as an empty result instead of throwing. The path
    // it gives is absolute, which RegisterServerClass demands.
    const auto Path = std::filesystem::canonical(Info.dli_fname, Error);
    return Error ? std::string() : Path.string();
}

} // namespace platform::com
