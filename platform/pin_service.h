#pragma once
// Pinning shortcuts to the start menu and the task bar. No desktop offers a pin list
// that one program may change for all of them, so the service of this machine is
// unavailable: every request fails without changing anything, as on a system whose
// shell lacks the pin list. Tests put a service of their own in place.

#include <filesystem>

namespace platform {

class PinService {
public:
    virtual ~PinService() = default;
    // False when the service is not there.
    virtual bool Available() const = 0;
    // Removes the shortcut's pins; true when that was done.
    virtual bool Unpin(const std::filesystem::path& Shortcut) = 0;
};

PinService& SystemPinService();

// While set, PinServiceInUse() answers this service instead.
void SetPinServiceForTesting(PinService* Service);
PinService& PinServiceInUse();

} // namespace platform
