// The calculator as an in-process server library, created through the registry.
#include "calculator.h"

#include <vector>

using namespace platform::com;

namespace {

// Built on the first call and shared by the exported functions, so class lookup, registration and
// removal work on the same list.
const std::vector<ServerClass>& Classes()
{
    static const std::vector<ServerClass> List = {
        {kestrova::test::CalculatorRegistration(),
         [] { return ComPtr<IUnknown>(static_cast<kestrova::test::ICalculator*>(new kestrova::test::Calculator)); }},
    };
    return List;
}

} // namespace

// C linkage keeps the exported name unmangled, so a loader can find it with dlsym.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* Clsid, const IID* Iid,
                                                                            void** Object)
{
    return ServerGetClassObject(Classes(), Clsid, Iid, Object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ServerCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    // Passes the address of a function inside this library, from which the path of the library
    // file can be found for the registry.
    return ServerRegister(Classes(), reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return ServerUnregister(Classes()); }
