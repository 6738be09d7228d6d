/*
 * Hands out the sleeper in use, which blocks the calling thread unless a replacement is set.
 */
#include "utility/sleeper.h"

#include <thread>

namespace utility {

namespace {

class ThreadSleeper final : public Sleeper {
public:
    void Sleep(std::chrono::milliseconds Duration) override { std::this_thread::sleep_for(Duration); }
};

// Not owned: it must outlive its use, and null restores the real sleeper.
Sleeper* Replacement_ = nullptr;

} // namespace

Sleeper& SleeperInUse()
{
    static ThreadSleeper Real;
    return Replacement_ != nullptr ? *Replacement_ : Real;
}

void SetSleeperForTesting(Sleeper* Replacement) { Replacement_ = Replacement; }

} // namespace utility
