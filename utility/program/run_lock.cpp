#include "utility/program/run_lock.h"

#include "utility/folder_walker.h"
#include "utility/outcome_report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

namespace utility {

namespace {

using Clock = std::chrono::steady_clock;

void Interrupt(int) {}

// Waits for the lock until Deadline. A timer interrupts the wait at the deadline, and
// again every few milliseconds after it, should its first signal come just before the
// wait began.
bool LockBefore(int Folder, Clock::time_point Deadline)
{
    struct sigaction Quiet {
    }, Previous{};
    Quiet.sa_handler = Interrupt;
    ::sigemptyset(&Quiet.sa_mask);
    ::sigaction(SIGALRM, &Quiet, &Previous);
    sigset_t Alarm, Mask;
    ::sigemptyset(&Alarm);
    ::sigaddset(&Alarm, SIGALRM);
    ::pthread_sigmask(SIG_UNBLOCK, &Alarm, &Mask);
    sigevent Event{};
    Event.sigev_notify = SIGEV_SIGNAL;
    Event.sigev_signo = SIGALRM;
    timer_t Timer{};
    bool Locked = false;
    if (::timer_create(CLOCK_MONOTONIC, &Event, &Timer) == 0) {
        const auto Left = std::chrono::duration_cast<std::chrono::nanoseconds>(Deadline - Clock::now()).count();
        itimerspec Times{};
        Times.it_value.tv_sec = Left > 0 ? Left / 1000000000 : 0;
        Times.it_value.tv_nsec = Left > 0 ? Left % 1000000000 : 1;
        Times.it_interval.tv_nsec = 10000000;
        ::timer_settime(Timer, 0, &Times, nullptr);
        while (!(Locked = ::flock(Folder, LOCK_EX) == 0) && errno == EINTR && Clock::now() < Deadline) {
        }
        ::timer_delete(Timer);
    }
    ::pthread_sigmask(SIG_SETMASK, &Mask, nullptr);
    ::sigaction(SIGALRM, &Previous, nullptr);
    return Locked;
}

} // namespace

RunLock RunLock::Take(const std::string& Folder, std::chrono::milliseconds Wait, std::string& Refusal)
{
    const Clock::time_point Deadline = Clock::now() + Wait;
    const std::string Seconds = std::to_string((Wait.count() + 999) / 1000) + " s";
    bool Told = false;
    for (;;) {
        RunLock Lock;
        ::mkdir(Folder.c_str(), 0755);
        Lock.Locked_ = OpenFolderPath(Folder, &Refusal);
        if (!Lock.Held()) {
            Refusal = "no run lock: " + Refusal;
            return {};
        }
        if (::flock(Lock.Locked_.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                Refusal = "the run lock on " + Folder + " cannot be taken";
                return {};
            }
            if (!Told)
                ReportOutcome("another run holds the run lock on " + Folder + "; waiting up to " + Seconds);
            Told = true;
            if (Wait.count() <= 0 || !LockBefore(Lock.Locked_.Get(), Deadline)) {
                Refusal = "another run still holds the run lock on " + Folder + " after " + Seconds;
                return {};
            }
        }
        // The lock counts only while the folder is still the one of that name: a run that
        // removed it had the lock, and the next one locks the new folder.
        std::string Name;
        const FolderHandle Parent = OpenParentOf(Folder, Name);
        struct stat Held {
        }, Named{};
        if (Parent.Valid() && ::fstat(Lock.Locked_.Get(), &Held) == 0 &&
            ::fstatat(Parent.Get(), Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) == 0 && Held.st_dev == Named.st_dev &&
            Held.st_ino == Named.st_ino)
            return Lock;
    }
}

} // namespace utility
