// A thread that can be created held at a start gate (Win32 CreateThread with
// CREATE_SUSPENDED, ResumeThread), waited for with a time-out, and given a
// priority hint.
//
// The operating-system thread exists from construction (it has its id), but the
// body runs only once the gate opens. Destruction of a thread whose body has
// not ended opens the gate and waits for it: the body is expected to watch an
// event of its owner that tells it to stop.
#pragma once

#include "platform/event.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace platform {

// The Win32 priority levels. On Linux a priority is a hint: it becomes the
// thread's nice value where the process may set it, and is ignored where it may
// not (an unprivileged process cannot raise a thread above normal, nor lower
// its nice value again).
enum class ThreadPriority : int {
    Idle = -15,
    Lowest = -2,
    BelowNormal = -1,
    Normal = 0,
    AboveNormal = 1,
    Highest = 2,
    TimeCritical = 15,
};

class Thread {
public:
    // Body's result becomes the exit code. An exception leaving Body ends the
    // thread with exit code 1 and sets EndedWithException.
    Thread(std::function<std::uint32_t()> Body, bool CreateSuspended);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Opens the start gate; later calls do nothing. True when the gate was
    // closed before.
    bool Resume();
    bool IsSuspended() const;

    // WAIT_OBJECT_0 once the body has ended, else WAIT_TIMEOUT. Does not open
    // the gate: waiting for a suspended thread without a time-out never ends.
    std::uint32_t WaitFor(std::uint32_t TimeoutMs = INFINITE);
    bool IsFinished() const { return Finished_.IsSignalled(); }
    // Manual-reset, signalled when the body has ended; can join a wait for
    // several events.
    Event& FinishedEvent() { return Finished_; }

    std::uint32_t ExitCode() const;
    bool EndedWithException() const;

    // The kernel's id of the thread (gettid).
    pid_t Id() const { return Id_; }

    // Records the hint and applies it as far as the process may. Answers true
    // (a hint cannot fail); Priority() reads back the last hint.
    bool SetPriority(ThreadPriority Priority);
    ThreadPriority Priority() const;

private:
    void Run(std::function<std::uint32_t()> Body);

    Event Gate_{EventReset::Manual};
    Event Started_{EventReset::Manual};
    Event Finished_{EventReset::Manual};
    mutable std::mutex Lock_;
    std::uint32_t ExitCode_ = 0;
    bool Exception_ = false;
    ThreadPriority Priority_ = ThreadPriority::Normal;
    pid_t Id_ = 0;
    std::thread Worker_;
};

} // namespace platform
