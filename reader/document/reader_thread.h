// The reader's thread base (TThreadLite): a thread held at its start gate
// until it is resumed, a manual-reset terminate event that its body watches,
// a lock for the flags of derived classes, and a body (Execute) whose
// exceptions end the thread quietly.
//
// Derived classes stop the thread in their own destructor (WaitFor) before
// their members go: the base cannot stop a body that uses them. WaitFor
// resumes a thread that never ran, so a thread whose open failed ends too;
// its Execute must then return at once.
#pragma once

#include "platform/event.h"
#include "platform/thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kstv {

class TThreadLite {
public:
    // The operating-system thread exists from here on, held at its gate.
    TThreadLite();
    virtual ~TThreadLite();
    TThreadLite(const TThreadLite&) = delete;
    TThreadLite& operator=(const TThreadLite&) = delete;

    // Priority by index 0..6: idle, lowest, below normal, normal, above
    // normal, highest, time critical. A hint: where the process may not set
    // it (an unprivileged thread cannot raise its priority again) it is
    // ignored, never an error.
    void SetPriority(int Index);
    int Priority() const;
    // Opens the start gate; later calls do nothing.
    void Resume();
    bool IsSuspended() const;
    // Signals the terminate event unless the thread has finished.
    void Terminate();
    // Resumes the thread when it never ran, terminates it and waits for its
    // end without a time-out. True once it has ended.
    bool WaitFor();
    // Waits up to TimeoutMs for the body to end by itself; true once it has.
    bool WaitUntilFinished(std::uint32_t TimeoutMs);
    bool IsFinished() const;

protected:
    // The thread body: runs once the gate opens and returns when the
    // terminate event is signalled (or earlier).
    virtual void Execute() = 0;
    platform::Event& TerminateEvent() { return Terminate_; }
    // Guards the flags of derived classes.
    std::recursive_mutex& ThreadLock() const { return Lock_; }

private:
    platform::Event Terminate_{platform::EventReset::Manual};
    mutable std::recursive_mutex Lock_;
    std::unique_ptr<platform::Thread> Thread_;
};

} // namespace kstv
