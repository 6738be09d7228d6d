#pragma once
// The utility's pauses between requests to other programs. They go through one
// sleeper so that tests can count them and act in their place instead of waiting.

#include <chrono>

namespace utility {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void Sleep(std::chrono::milliseconds Duration) = 0;
};

// The real sleeper, or the one a test has put in place.
Sleeper& SleeperInUse();
void SetSleeperForTesting(Sleeper* Replacement);

} // namespace utility
