// Waiting on a descriptor for the two descriptor streams (private to rdr).
#pragma once

namespace rdr {

// Waits until `fd` reports `events` (poll bits) or `timeoutMs` milliseconds pass on the
// monotonic clock (-1: no limit, 0: no wait at all). A wait interrupted by a signal goes on
// with the time that is left. True when ready, false on time-out; a failing poll throws
// SystemException "poll".
bool waitForDescriptor(int fd, short events, int timeoutMs);

}  // namespace rdr
