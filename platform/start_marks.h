// Marks along a program's way from its start to its first useful screen, for
// the start-up benchmark. With KESTROVA_START_MARKS naming an open file
// descriptor, each mark writes one line "<stage> <nanoseconds> <cpu nanoseconds>"
// to it: the time of the monotonic clock that every process shares, so the
// reader of the lines measures each stage from the moment it started the
// program, and the processor time the process has taken so far.
// Without it a mark tests one flag and does nothing.
#pragma once

namespace platform {

void MarkStart(const char* Stage);

} // namespace platform
