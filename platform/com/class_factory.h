// Class factories and the helpers behind an in-process server's exports
// DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
// DllUnregisterServer.
#pragma once

#include "platform/com/registration.h"
#include "platform/com/unknown.h"

#include <functional>
#include <span>
#include <string>

namespace platform::com {

class IClassFactory : public IUnknown {
public:
    static constexpr IID Id = IID_IClassFactory;
    using Base = IUnknown;

    // CLASS_E_NOAGGREGATION when Outer is given.
    virtual HRESULT CreateInstance(IUnknown* Outer, const IID& Iid, void** Object) = 0;
    virtual HRESULT LockServer(bool Lock) = 0;
};

// The signatures of the server exports, as the creating side looks them up.
extern "C" {
using DllGetClassObjectFunction = HRESULT(const CLSID* Clsid, const IID* Iid, void** Object);
using DllCanUnloadNowFunction = HRESULT();
using DllRegisterServerFunction = HRESULT();
}

// One creatable class of a server: how it is made and how it is registered.
struct ServerClass {
    ClassRegistration Registration;
    // A new object; an exception becomes E_UNEXPECTED (or E_OUTOFMEMORY).
    std::function<ComPtr<IUnknown>()> Create;
};

class ClassFactory : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(std::function<ComPtr<IUnknown>()> Create) : Create_(std::move(Create)) {}
    HRESULT CreateInstance(IUnknown* Outer, const IID& Iid, void** Object) override;
    HRESULT LockServer(bool Lock) override;

private:
    std::function<ComPtr<IUnknown>()> Create_;
};

// DllGetClassObject: a factory for the class Clsid, queried for Iid;
// CLASS_E_CLASSNOTAVAILABLE for a class the server does not make.
HRESULT ServerGetClassObject(std::span<const ServerClass> Classes, const CLSID* Clsid, const IID* Iid, void** Object);
// DllCanUnloadNow: S_OK when no object of the module lives and no lock is held.
HRESULT ServerCanUnloadNow();
// DllRegisterServer and DllUnregisterServer for the classes, with the module
// that holds Address as the server's file.
HRESULT ServerRegister(std::span<const ServerClass> Classes, const void* Address);
HRESULT ServerUnregister(std::span<const ServerClass> Classes);

// The full path of the loaded file (executable or shared library) that holds
// Address; empty when it cannot be found.
std::string ModulePathOf(const void* Address);

} // namespace platform::com
