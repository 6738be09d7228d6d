// Kernel events (Win32 CreateEvent, SetEvent, ResetEvent, PulseEvent,
// WaitForSingleObject, WaitForMultipleObjects with bWaitAll false).
//
// A manual-reset event stays signalled until it is reset and releases every
// waiter; an automatic-reset event releases one waiter and is reset by that
// release. A wait for any of several events answers the lowest index among the
// signalled ones and consumes only that one (an automatic-reset event further
// on stays signalled). Time-outs are in milliseconds; INFINITE waits for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace platform {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;

enum class EventReset { Manual, Automatic };

class Event {
public:
    explicit Event(EventReset Reset, bool InitiallySignalled = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Releases the threads waiting now (one of them for an automatic-reset
    // event) and leaves the event non-signalled; with nobody waiting it only
    // resets the event.
    void Pulse();
    // WAIT_OBJECT_0 or WAIT_TIMEOUT.
    std::uint32_t Wait(std::uint32_t TimeoutMs = INFINITE);
    // The state without waiting and without consuming it.
    bool IsSignalled() const;
    // The number of threads blocked on the event now (lets tests release a
    // waiter only once it waits).
    std::size_t WaiterCount() const;

private:
    friend std::uint32_t WaitForAnyEvent(std::span<Event* const> Events, std::uint32_t TimeoutMs);
    struct Waiter;
    struct State;
    State* State_;
};

// WAIT_OBJECT_0 + the index of the event that released the wait, or
// WAIT_TIMEOUT. An empty list times out at once.
std::uint32_t WaitForAnyEvent(std::span<Event* const> Events, std::uint32_t TimeoutMs = INFINITE);
std::uint32_t WaitForAnyEvent(std::initializer_list<Event*> Events, std::uint32_t TimeoutMs = INFINITE);

} // namespace platform
