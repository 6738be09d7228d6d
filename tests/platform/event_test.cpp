/*
 * Tests events with manual and automatic reset, alone and in waits on several at once. Checks on a
 * single thread use a timeout of zero to look at the state without blocking. Checks with several
 * threads first let the waiters arrive, then signal, then join, and they count releases in an
 * atomic. Because many of these waits have no time limit, a lost wake-up shows as a test that
 * hangs and not as a failed comparison.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

using platform::Event;
using platform::EventReset;
using platform::INFINITE;
using platform::WAIT_OBJECT_0;
using platform::WAIT_TIMEOUT;
using platform::WaitForAnyEvent;

// Spins until enough threads are inside a wait on the event. A pulse needs this above all, since
// it is lost on threads that have not arrived yet. There is no time limit.
void AwaitWaiters(const Event& E, std::size_t Count)
{
    while (E.WaiterCount() < Count)
        std::this_thread::yield();
}

TEST(EventTest, ManualResetStaysSignalledUntilReset)
{
    Event E(EventReset::Manual);
    EXPECT_EQ(E.Wait(0), WAIT_TIMEOUT);
    E.Set();
    EXPECT_EQ(E.Wait(0), WAIT_OBJECT_0);
    // Even without a time limit this returns at once, because a successful wait leaves a
    // manual-reset event set.
    EXPECT_EQ(E.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(E.IsSignalled());
    E.Reset();
    EXPECT_EQ(E.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, AutomaticResetIsConsumedByOneWait)
{
    // The second argument creates the event already signalled, so the first wait succeeds without
    // a Set.
    Event E(EventReset::Automatic, true);
    EXPECT_EQ(E.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(E.Wait(0), WAIT_TIMEOUT);
    E.Set();
    E.Set(); // no count: two sets before a wait release one wait
    EXPECT_EQ(E.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(E.Wait(0), WAIT_TIMEOUT);
}

TEST(EventTest, ManualSetReleasesEveryWaiter)
{
    Event E(EventReset::Manual);
    std::atomic<int> Released{0};
    std::vector<std::thread> Waiters;
    for (int I = 0; I < 4; ++I)
        Waiters.emplace_back([&] {
            if (E.Wait() == WAIT_OBJECT_0)
                ++Released;
        });
    AwaitWaiters(E, 4);
    E.Set();
    for (auto& T : Waiters)
        T.join();
    EXPECT_EQ(Released, 4);
}

TEST(EventTest, AutomaticSetReleasesOneWaiterPerSet)
{
    Event E(EventReset::Automatic);
    std::atomic<int> Released{0};
    std::vector<std::thread> Waiters;
    for (int I = 0; I < 3; ++I)
        Waiters.emplace_back([&] {
            if (E.Wait() == WAIT_OBJECT_0)
                ++Released;
        });
    for (int I = 0; I < 3; ++I) {
        // Expects 3, then 2, then 1 waiters, so each Set meets just the threads that have not been
        // released yet.
        AwaitWaiters(E, 3 - I);
        E.Set();
        // The woken waiter consumes the event; the others keep waiting.
        while (Released < I + 1)
            std::this_thread::yield();
        EXPECT_EQ(Released, I + 1);
    }
    for (auto& T : Waiters)
        T.join();
    // Three sets were used up by three waits, so no signal is left over.
    EXPECT_FALSE(E.IsSignalled());
}

TEST(EventTest, PulseReleasesOnlyThoseWaitingAndLeavesTheEventReset)
{
    for (const EventReset Reset : {EventReset::Manual, EventReset::Automatic}) {
        Event E(Reset);
        E.Pulse(); // nobody waits: nothing remembered
        EXPECT_EQ(E.Wait(0), WAIT_TIMEOUT);

        std::atomic<int> Released{0};
        std::vector<std::thread> Waiters;
        for (int I = 0; I < 2; ++I)
            Waiters.emplace_back([&] {
                if (E.Wait() == WAIT_OBJECT_0)
                    ++Released;
            });
        AwaitWaiters(E, 2);
        E.Pulse();
        // A pulse frees both waiting threads on a manual-reset event but just one on an
        // automatic-reset event.
        const int Expected = Reset == EventReset::Manual ? 2 : 1;
        while (Released < Expected)
            std::this_thread::yield();
        EXPECT_FALSE(E.IsSignalled());
        if (Reset == EventReset::Automatic) {
            AwaitWaiters(E, 1);
            EXPECT_EQ(Released, 1);
            // The second thread is still waiting after the pulse. Without this Set the join below
            // would never return.
            E.Set();
        }
        for (auto& T : Waiters)
            T.join();
        EXPECT_EQ(Released, 2);
    }
}

TEST(EventTest, WaitAnyAnswersTheLowestSignalledIndexAndConsumesOnlyIt)
{
    Event Stop(EventReset::Manual);
    Event Work(EventReset::Automatic);
    Event Save(EventReset::Automatic);
    Work.Set();
    Save.Set();
    // Stop at index 0 is not set, so Work at index 1 wins over Save at index 2, and Save keeps its
    // signal for the next call.
    EXPECT_EQ(WaitForAnyEvent({&Stop, &Work, &Save}, 0), WAIT_OBJECT_0 + 1);
    EXPECT_TRUE(Save.IsSignalled());
    EXPECT_EQ(WaitForAnyEvent({&Stop, &Work, &Save}, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForAnyEvent({&Stop, &Work, &Save}, 0), WAIT_TIMEOUT);

    // A manual-reset event first in the list wins over later ones and stays set.
    Stop.Set();
    Work.Set();
    EXPECT_EQ(WaitForAnyEvent({&Stop, &Work}, 0), WAIT_OBJECT_0);
    // The same answer twice: Stop is not consumed, and as long as it is set it hides the later
    // Work.
    EXPECT_EQ(WaitForAnyEvent({&Stop, &Work}, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(Work.IsSignalled());
}

TEST(EventTest, WaitAnyWakesForAnEventSetLater)
{
    Event First(EventReset::Manual);
    Event Second(EventReset::Automatic);
    std::uint32_t Result = 0;
    std::thread Waiter([&] { Result = WaitForAnyEvent({&First, &Second}); });
    // Makes sure the thread is already blocked, so the test covers waking up and not finding an
    // event that was set beforehand.
    AwaitWaiters(Second, 1);
    Second.Set();
    Waiter.join();
    // Read after the join, which orders the thread's write to this plain variable before the
    // comparison.
    EXPECT_EQ(Result, WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(Second.IsSignalled());
    // The wait also leaves the events that did not end it, so no stale waiter stays counted on
    // First.
    EXPECT_EQ(First.WaiterCount(), 0u);
}

TEST(EventTest, TimeOutsEndTheWaitWithNothingConsumed)
{
    Event A(EventReset::Automatic);
    Event B(EventReset::Manual);
    // Covers a pure check, a very short wait and one long enough to block.
    for (const std::uint32_t Timeout : {0u, 1u, 20u}) {
        EXPECT_EQ(WaitForAnyEvent({&A, &B}, Timeout), WAIT_TIMEOUT);
        EXPECT_EQ(A.Wait(Timeout), WAIT_TIMEOUT);
        EXPECT_EQ(A.WaiterCount(), 0u);
    }
    // With no events in the list nothing can end the wait early, so it answers a timeout.
    EXPECT_EQ(WaitForAnyEvent(std::initializer_list<Event*>{}, 10), WAIT_TIMEOUT);
}

TEST(EventTest, ManyThreadsHandingOverThroughAutomaticEvents)
{
    // A ping-pong between two threads: every set is consumed exactly once.
    Event Ping(EventReset::Automatic);
    Event Pong(EventReset::Automatic);
    constexpr int Rounds = 2000;
    std::thread Other([&] {
        for (int I = 0; I < Rounds; ++I) {
            // A failed ASSERT here leaves just the lambda, not the test function.
            ASSERT_EQ(Ping.Wait(), WAIT_OBJECT_0);
            Pong.Set();
        }
    });
    for (int I = 0; I < Rounds; ++I) {
        // Each side signals and then waits for the other, so an event is not set again before its
        // last signal was consumed. Two sets in a row would merge into one and leave a thread
        // waiting.
        Ping.Set();
        ASSERT_EQ(Pong.Wait(), WAIT_OBJECT_0);
    }
    Other.join();
    // Both threads made 2000 sets and 2000 waits, so neither event may still hold a signal.
    EXPECT_FALSE(Ping.IsSignalled());
    EXPECT_FALSE(Pong.IsSignalled());
}

} // namespace
