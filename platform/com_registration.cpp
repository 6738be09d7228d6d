/*
 * Loads a server library, calls its registration export and unloads it again, turning each step's
 * result into an outcome and the outcome into an exit code.
 */
#include "platform/com_registration.h"

#include "platform/known_folders.h"

#include <dlfcn.h>

#include <cstdint>

namespace platform {

RegistrationOutcome CallRegistrationEntry(const std::filesystem::path& Library, bool Register)
{
    // RTLD_NOW resolves functions at load time, so an undefined symbol shows up as LoadFailed
    // instead of ending the process during the call.
    void* Handle = ::dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (Handle == nullptr)
        return RegistrationOutcome::LoadFailed;
    using Entry = std::int32_t (*)();
    void* Symbol = ::dlsym(Handle, Register ? "DllRegisterServer" : "DllUnregisterServer");
    RegistrationOutcome Outcome = RegistrationOutcome::EntryMissing;
    // Only 0 counts as done; even a positive success code such as S_FALSE (1) gives CallFailed.
    if (Symbol != nullptr)
        Outcome = reinterpret_cast<Entry>(Symbol)() == 0 ? RegistrationOutcome::Done : RegistrationOutcome::CallFailed;
    ::dlclose(Handle);
    return Outcome;
}

int RegistrationExitCode(RegistrationOutcome Outcome)
{
    switch (Outcome) {
    case RegistrationOutcome::Done: return 0;
    case RegistrationOutcome::LoadFailed: return 3;
    case RegistrationOutcome::EntryMissing: return 4;
    case RegistrationOutcome::CallFailed: return 5;
    }
    return 5;
}

std::filesystem::path RegistrationToolPath()
{
    const std::filesystem::path System = KnownFolderPath(KnownFolder::System);
    // An empty folder stays empty; appending to it would give the relative path "regsvr32".
    return System.empty() ? System : System / "regsvr32";
}

} // namespace platform
