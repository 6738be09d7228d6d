/*
 * Runs one function on its own thread, steered by three manual-reset events. The constructor
 * starts the worker and waits for Started_; the worker then waits at Gate_, runs the body, stores
 * the result and sets Finished_. Lock_ guards the result and the priority hint, while Id_ is
 * written once, before Started_ is set.
 */
#include "platform/thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

int NiceValue(ThreadPriority Priority)
{
    switch (Priority) {
    case ThreadPriority::Idle: return 19;
    case ThreadPriority::Lowest: return 10;
    case ThreadPriority::BelowNormal: return 5;
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -5;
    case ThreadPriority::Highest: return -10;
    case ThreadPriority::TimeCritical: return -20;
    }
    return 0;
}

} // namespace

Thread::Thread(std::function<std::uint32_t()> Body, bool CreateSuspended)
{
    if (!CreateSuspended)
        Gate_.Set();
    Worker_ = std::thread([this, Body = std::move(Body)]() mutable { Run(std::move(Body)); });
    // The id is known before the constructor returns, as CreateThread's is.
    Started_.Wait();
}

Thread::~Thread()
{
    // A body still held at the gate must be let through, or join would wait forever.
    Gate_.Set();
    if (Worker_.joinable())
        Worker_.join();
}

void Thread::Run(std::function<std::uint32_t()> Body)
{
    // Must precede Started_.Set(), since Id() reads it without the lock.
    Id_ = ::gettid();
    Started_.Set();
    Gate_.Wait();
    // Stays 1 when the body throws.
    std::uint32_t Code = 1;
    bool Raised = false;
    try {
        Code = Body();
    } catch (...) {
        Raised = true;
    }
    {
        std::lock_guard Guard(Lock_);
        ExitCode_ = Code;
        Exception_ = Raised;
    }
    // Set after the result is stored, so whoever wakes from WaitFor finds the exit code in place.
    Finished_.Set();
}

bool Thread::Resume()
{
    // Read before the gate opens, as afterwards the answer would be lost.
    const bool WasClosed = !Gate_.IsSignalled();
    Gate_.Set();
    return WasClosed;
}

bool Thread::IsSuspended() const { return !Gate_.IsSignalled(); }

std::uint32_t Thread::WaitFor(std::uint32_t TimeoutMs) { return Finished_.Wait(TimeoutMs); }

std::uint32_t Thread::ExitCode() const
{
    std::lock_guard Guard(Lock_);
    return ExitCode_;
}

bool Thread::EndedWithException() const
{
    std::lock_guard Guard(Lock_);
    return Exception_;
}

bool Thread::SetPriority(ThreadPriority Priority)
{
    {
        std::lock_guard Guard(Lock_);
        Priority_ = Priority;
    }
    // Linux keeps a nice value per thread; a refusal (EACCES, EPERM) leaves the
    // thread as it was, which is what a hint allows.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(Id_), NiceValue(Priority));
    return true;
}

ThreadPriority Thread::Priority() const
{
    std::lock_guard Guard(Lock_);
    return Priority_;
}

} // namespace platform
