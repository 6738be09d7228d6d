#pragma once
// One run of the utility at a time on the machine. A verb that changes the machine runs
// holding an exclusive lock on the product's data folder, taken before its first step
// and held to the end of the run; the system drops it when the process ends, however it
// ends. A run that finds the lock held says so and waits for it a bounded time.

#include "foundation/folder_handle.h"

#include <chrono>
#include <string>

namespace utility {

class RunLock {
public:
    // Takes the lock on Folder (opened without following a link; made, one level, when
    // a run that held the lock removed it), waiting up to Wait while another run holds
    // it. Not held when Folder cannot be opened or the wait ran out; the cause is then
    // in Refusal.
    static RunLock Take(const std::string& Folder, std::chrono::milliseconds Wait, std::string& Refusal);
    bool Held() const { return Locked_.Valid(); }

private:
    foundation::FolderHandle Locked_;
};

} // namespace utility
