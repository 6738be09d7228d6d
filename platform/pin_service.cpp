/*
 * Chooses between a service set by tests and one shared instance that refuses every request.
 */
#include "platform/pin_service.h"

namespace platform {

namespace {

class UnavailablePinService final : public PinService {
public:
    bool Available() const override { return false; }
    bool Unpin(const std::filesystem::path&) override { return false; }
};

PinService* TestService = nullptr;

} // namespace

PinService& SystemPinService()
{
    static UnavailablePinService Service;
    return Service;
}

// The pointer is not owned: the service must outlive its use here, and null brings the system's
// service back.
void SetPinServiceForTesting(PinService* Service) { TestService = Service; }

PinService& PinServiceInUse() { return TestService != nullptr ? *TestService : SystemPinService(); }

} // namespace platform
