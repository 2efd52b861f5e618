// Process-relative millisecond clock and sleep of the base library.
#pragma once

#include <cstdint>

namespace WBASELIB {

// Milliseconds since the first call in the process, from the monotonic clock of
// platform::clock() (so tests can move it); wraps after about 49.7 days. Compare ticks by
// unsigned difference. A test that installs a clock does so before any wait starts.
uint32_t GetTickCount();
// Same value as GetTickCount().
uint32_t timeGetTime();
// Suspends the calling thread for `ms` milliseconds.
void Sleep(uint32_t ms);

}  // namespace WBASELIB
