#include "platform/start_marks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace platform {

namespace {

// The descriptor the marks go to, -1 for none; read once per copy of this unit.
int MarkDescriptor()
{
    static const int Descriptor = [] {
        const char* Value = std::getenv("KESTROVA_START_MARKS");
        if (!Value || !*Value)
            return -1;
        char* End = nullptr;
        const long Number = std::strtol(Value, &End, 10);
        return *End == '\0' && Number > STDERR_FILENO && Number < 1024 ? static_cast<int>(Number) : -1;
    }();
    return Descriptor;
}

} // namespace

void MarkStart(const char* Stage)
{
    const int Descriptor = MarkDescriptor();
    if (Descriptor < 0)
        return;
    timespec Now{};
    timespec Cpu{};
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Cpu);
    char Line[192];
    const int Length = std::snprintf(Line, sizeof Line, "%s %lld %lld\n", Stage,
                                     static_cast<long long>(Now.tv_sec) * 1000000000LL + Now.tv_nsec,
                                     static_cast<long long>(Cpu.tv_sec) * 1000000000LL + Cpu.tv_nsec);
    if (Length <= 0 || static_cast<size_t>(Length) >= sizeof Line)
        return;
    // One write per line: lines of several threads never interleave.
    while (::write(Descriptor, Line, static_cast<size_t>(Length)) < 0 && errno == EINTR) {
    }
}

} // namespace platform
