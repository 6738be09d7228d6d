// The exports of libkstv.so: the in-process server of the reader control.
// Before the library hands out its class factory, the shared units compute
// the process's facts, folders and language and the app control registers
// the window message (once; not while the library's own globals are still
// being made at load).
#include "reader/control/reader_control.h"

#include "foundation/app_control.h"
#include "foundation/shared_base.h"

#include <array>

using namespace platform::com;

namespace {

const std::array<ServerClass, 1>& Classes()
{
    static const std::array<ServerClass, 1> List = {kstv::ReaderServerClass()};
    return List;
}

// The unit start-up of the library.
void StartUp()
{
    static const bool Started = [] {
        foundation::InitSharedBase();
        foundation::AppControl();
        return true;
    }();
    (void)Started;
}

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID* Clsid, const IID* Iid,
                                                                            void** Object)
{
    StartUp();
    return ServerGetClassObject(Classes(), Clsid, Iid, Object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ServerCanUnloadNow(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer()
{
    return ServerRegister(Classes(), reinterpret_cast<const void*>(&DllRegisterServer));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return ServerUnregister(Classes()); }
