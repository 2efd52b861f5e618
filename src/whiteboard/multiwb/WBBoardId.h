// Board ids of the local user's new boards: the low 16 bits of the Unix time in seconds in the
// high half, a process-wide counter (1 to 10000, then 1 again) in the low half, so that two
// participants opening boards at once get different ids.
#pragma once

#include <cstdint>

namespace wbmulti {

constexpr uint32_t kBoardCounterLast = 10000;

// The id of `counter` at `unixSeconds`, computed unsigned and then taken as 32-bit signed:
// an id made after second 0x8000 of a 65536-second period is negative.
int32_t MakeBoardId(uint64_t unixSeconds, uint32_t counter);

// The next id from the process-wide counter and the current time. Any thread.
int32_t NextBoardId();

}  // namespace wbmulti
