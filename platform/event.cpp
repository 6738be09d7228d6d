/*
 * Implements manual and automatic events with waits on one or several of them. A waiting thread
 * puts a Waiter from its own stack into the list of each event it watches, then sleeps on that
 * Waiter's condition variable. Set raises a flag that the woken thread checks for itself, while
 * Pulse leaves no flag and records the release in the Waiter. One lock guards all flags and lists.
 */
#include "platform/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Waits for several events at once need one lock over all of them; events
// change state rarely enough that a single process-wide lock costs nothing.
std::mutex& EventLock()
{
    static std::mutex Lock;
    return Lock;
}

} // namespace

struct Event::Waiter {
    std::condition_variable Wake;
    std::span<Event* const> Events;
    std::optional<std::size_t> PulsedBy; // set by a pulse of one of Events
};

struct Event::State {
    EventReset Reset;
    bool Signalled;
    std::vector<Waiter*> Waiters;
};

Event::Event(EventReset Reset, bool InitiallySignalled) : State_(new State{Reset, InitiallySignalled, {}}) {}

// No thread may still be waiting on the event: a waiter goes back to State_ to take itself off the
// list.
Event::~Event() { delete State_; }

void Event::Set()
{
    std::lock_guard Guard(EventLock());
    State_->Signalled = true;
    // Every waiter is woken, even for an automatic event: the first to get the lock consumes the
    // signal, and the others find it cleared and sleep on.
    for (Waiter* W : State_->Waiters)
        W->Wake.notify_one();
}

void Event::Reset()
{
    std::lock_guard Guard(EventLock());
    State_->Signalled = false;
}

void Event::Pulse()
{
    std::lock_guard Guard(EventLock());
    // Cleared first, so a pulse with nobody waiting leaves no trace.
    State_->Signalled = false;
    for (Waiter* W : State_->Waiters) {
        // Already released by an earlier pulse but not yet running; skipping it lets this pulse
        // reach the next waiter.
        if (W->PulsedBy)
            continue;
        const auto Position = std::find(W->Events.begin(), W->Events.end(), this);
        // For a wait on {A, B}, a pulse of B stores 1, and the wait returns WAIT_OBJECT_0 + 1.
        W->PulsedBy = static_cast<std::size_t>(Position - W->Events.begin());
        W->Wake.notify_one();
        // An automatic event releases one waiter, the longest registered that has no pulse yet.
        if (State_->Reset == EventReset::Automatic)
            break;
    }
}

bool Event::IsSignalled() const
{
    std::lock_guard Guard(EventLock());
    return State_->Signalled;
}

std::size_t Event::WaiterCount() const
{
    std::lock_guard Guard(EventLock());
    return State_->Waiters.size();
}

std::uint32_t Event::Wait(std::uint32_t TimeoutMs)
{
    Event* const Self[] = {this};
    return WaitForAnyEvent(Self, TimeoutMs);
}

std::uint32_t WaitForAnyEvent(std::span<Event* const> Events, std::uint32_t TimeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once, so wake-ups that bring no result do not prolong the wait.
    const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
    Event::Waiter Self;
    Self.Events = Events;
    bool Registered = false;
    std::unique_lock Guard(EventLock());

    // Needs the lock, and must run before a registered wait returns: the lists hold the address of
    // Self, which dies with this call.
    const auto Unregister = [&] {
        if (!Registered)
            return;
        for (Event* E : Events) {
            auto& List = E->State_->Waiters;
            List.erase(std::remove(List.begin(), List.end(), &Self), List.end());
        }
    };
    // The lowest signalled index wins; only that event is consumed.
    const auto Take = [&]() -> std::optional<std::uint32_t> {
        // A pulse comes first, so a wait it released consumes no other event's signal.
        if (Self.PulsedBy)
            return WAIT_OBJECT_0 + static_cast<std::uint32_t>(*Self.PulsedBy);
        for (std::size_t Index = 0; Index < Events.size(); ++Index) {
            Event::State& S = *Events[Index]->State_;
            if (!S.Signalled)
                continue;
            if (S.Reset == EventReset::Automatic)
                S.Signalled = false;
            return WAIT_OBJECT_0 + static_cast<std::uint32_t>(Index);
        }
        return std::nullopt;
    };

    for (;;) {
        if (const auto Result = Take()) {
            Unregister();
            return *Result;
        }
        // Nothing is registered yet at this point. An empty list times out at once, even with
        // INFINITE, since nothing could ever wake it.
        if (Events.empty() || TimeoutMs == 0)
            return WAIT_TIMEOUT;
        // The lock has been held since Take looked, so no Set or Pulse can slip in between the
        // check and the registration.
        if (!Registered) {
            for (Event* E : Events)
                E->State_->Waiters.push_back(&Self);
            Registered = true;
        }
        if (TimeoutMs == INFINITE) {
            Self.Wake.wait(Guard);
        } else if (Self.Wake.wait_until(Guard, Deadline) == std::cv_status::timeout) {
            // A set or pulse may have arrived before the lock was regained; without this last
            // look, a pulse already spent on this waiter would be lost.
            const auto Result = Take();
            Unregister();
            return Result ? *Result : WAIT_TIMEOUT;
        }
    }
}

std::uint32_t WaitForAnyEvent(std::initializer_list<Event*> Events, std::uint32_t TimeoutMs)
{
    return WaitForAnyEvent(std::span<Event* const>(Events.begin(), Events.size()), TimeoutMs);
}

} // namespace platform
