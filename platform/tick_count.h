// The tick counter that timings are taken with (Win32 GetTickCount).
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of a steady clock that never goes backwards. Like the Win32
// counter it is 32 bits wide and wraps after about 49.7 days, so a duration is
// the unsigned difference of two readings.
std::uint32_t GetTickCount();

} // namespace platform
