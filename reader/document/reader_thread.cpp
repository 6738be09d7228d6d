/*
 * Runs a virtual body on a thread that starts held, and maps priorities to indices 0 to 6. The
 * body begins at Resume or WaitFor, whichever comes first, and ends by returning, by throwing or
 * by heeding the terminate event. State queries and waits go to the platform thread.
 */
#include "reader/document/reader_thread.h"

#include <array>

namespace kstv {

namespace {

constexpr std::array<platform::ThreadPriority, 7> Priorities = {
    platform::ThreadPriority::Idle,        platform::ThreadPriority::Lowest,      platform::ThreadPriority::BelowNormal,
    platform::ThreadPriority::Normal,      platform::ThreadPriority::AboveNormal, platform::ThreadPriority::Highest,
    platform::ThreadPriority::TimeCritical};

} // namespace

// The thread starts held because Execute is virtual: the derived part of the object is not built
// yet while this constructor runs.
TThreadLite::TThreadLite()
    : Thread_(std::make_unique<platform::Thread>(
          [this]() -> std::uint32_t {
              try {
                  Execute();
              } catch (...) {
              }
              return 0;
          },
          true))
{}

TThreadLite::~TThreadLite()
{
    // A derived class has stopped the thread already; this only covers a
    // body that never used the derived members.
    WaitFor();
}

void TThreadLite::SetPriority(int Index)
{
    if (Index >= 0 && Index < static_cast<int>(Priorities.size()))
        Thread_->SetPriority(Priorities[static_cast<std::size_t>(Index)]);
}

int TThreadLite::Priority() const
{
    for (std::size_t K = 0; K < Priorities.size(); ++K)
        if (Priorities[K] == Thread_->Priority())
            return static_cast<int>(K);
    // A priority outside the table reads as normal, index 3.
    return 3;
}

void TThreadLite::Resume() { Thread_->Resume(); }

bool TThreadLite::IsSuspended() const { return Thread_->IsSuspended(); }

void TThreadLite::Terminate()
{
    if (!Thread_->IsFinished())
        Terminate_.Set();
}

bool TThreadLite::WaitFor()
{
    if (Thread_->IsFinished())
        return true;
    // The event is set before the gate opens, so a body that never ran finds it signalled from its
    // first line.
    Terminate();
    Thread_->Resume();
    return Thread_->WaitFor() == platform::WAIT_OBJECT_0;
}

bool TThreadLite::WaitUntilFinished(std::uint32_t TimeoutMs)
{
    return Thread_->WaitFor(TimeoutMs) == platform::WAIT_OBJECT_0;
}

bool TThreadLite::IsFinished() const { return Thread_->IsFinished(); }

} // namespace kstv
