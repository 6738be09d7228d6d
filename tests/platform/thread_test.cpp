/*
 * Checks how a Thread starts, ends, reports its result and takes a priority. Each test gives a
 * Thread a lambda as its body, waits for it and then reads what it left behind. The Ran flag and
 * the events are shared between a body and its test by reference, so they are declared before the
 * Thread and outlive it.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <stdexcept>

namespace {

using platform::Event;
using platform::EventReset;
using platform::Thread;
using platform::ThreadPriority;
using platform::WAIT_OBJECT_0;
using platform::WAIT_TIMEOUT;

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume)
{
    std::atomic<bool> Ran{false};
    Thread T(
        [&] {
            Ran = true;
            return 7u;
        },
        true);
    EXPECT_NE(T.Id(), 0);
    EXPECT_TRUE(T.IsSuspended());
    // Zero only polls, while the second call really waits; both must time out because the body is
    // still held back.
    EXPECT_EQ(T.WaitFor(0), WAIT_TIMEOUT);
    EXPECT_EQ(T.WaitFor(5), WAIT_TIMEOUT);
    EXPECT_FALSE(Ran);
    EXPECT_TRUE(T.Resume());
    // The first Resume has already released the thread, so a second one finds nothing suspended
    // and answers false.
    EXPECT_FALSE(T.Resume());
    EXPECT_EQ(T.WaitFor(), WAIT_OBJECT_0);
    EXPECT_TRUE(Ran);
    EXPECT_TRUE(T.IsFinished());
    EXPECT_EQ(T.ExitCode(), 7u);
    EXPECT_FALSE(T.EndedWithException());
}

TEST(ThreadTest, ThreadNotSuspendedRunsAtOnce)
{
    Thread T([] { return 3u; }, false);
    EXPECT_EQ(T.WaitFor(), WAIT_OBJECT_0);
    EXPECT_EQ(T.ExitCode(), 3u);
}

TEST(ThreadTest, ExceptionEndsTheThreadWithItsMark)
{
    Thread T([]() -> std::uint32_t { throw std::runtime_error("body failed"); }, false);
    EXPECT_EQ(T.WaitFor(), WAIT_OBJECT_0);
    // A body could also return 1, so this flag is what tells an exception from an ordinary exit
    // code.
    EXPECT_TRUE(T.EndedWithException());
    EXPECT_EQ(T.ExitCode(), 1u);
}

TEST(ThreadTest, DestroyingASuspendedThreadRunsItsBodyToTheEnd)
{
    std::atomic<bool> Ran{false};
    {
        // Nobody calls Resume here, so the destructor has to release the body and wait for it
        // before Ran is read.
        Thread T(
            [&] {
                Ran = true;
                return 0u;
            },
            true);
    }
    EXPECT_TRUE(Ran);
}

TEST(ThreadTest, FinishedEventJoinsAWaitForSeveralEvents)
{
    Event Terminate(EventReset::Manual);
    Thread Worker([&] { return Terminate.Wait() == WAIT_OBJECT_0 ? 0u : 1u; }, false);
    Event Unused(EventReset::Automatic);
    EXPECT_EQ(platform::WaitForAnyEvent({&Unused, &Worker.FinishedEvent()}, 0), WAIT_TIMEOUT);
    Terminate.Set();
    // The finished event stands at index 1 of the list, hence WAIT_OBJECT_0 + 1.
    EXPECT_EQ(platform::WaitForAnyEvent({&Unused, &Worker.FinishedEvent()}), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(Worker.ExitCode(), 0u);
}

TEST(ThreadTest, PriorityIsAHintThatLowersTheNiceValue)
{
    Event Stop(EventReset::Manual);
    Thread Worker(
        [&] {
            Stop.Wait();
            return 0u;
        },
        true);
    EXPECT_EQ(Worker.Priority(), ThreadPriority::Normal);
    EXPECT_TRUE(Worker.SetPriority(ThreadPriority::Lowest));
    EXPECT_EQ(Worker.Priority(), ThreadPriority::Lowest);
    errno = 0;
    // A larger nice value means a lower priority; the kernel accepts a thread's id here.
    EXPECT_GE(::getpriority(PRIO_PROCESS, static_cast<id_t>(Worker.Id())), 10);
    // Raising may be refused by the system; the hint is still kept.
    EXPECT_TRUE(Worker.SetPriority(ThreadPriority::TimeCritical));
    EXPECT_EQ(Worker.Priority(), ThreadPriority::TimeCritical);
    Worker.Resume();
    Stop.Set();
    EXPECT_EQ(Worker.WaitFor(), WAIT_OBJECT_0);
}

} // namespace
