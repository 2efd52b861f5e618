/*
 * Counts milliseconds from an origin fixed by the first call; Sleep uses nanosleep directly and
 * does not follow platform::clock().
 */
#include "keystone/baselib/WTime.h"

#include <cerrno>
#include <ctime>

#include "platform/Clock.h"

namespace WBASELIB {

uint32_t GetTickCount() {
    static const uint64_t origin = platform::clock().monotonicMs();
    return uint32_t(platform::clock().monotonicMs() - origin);
}

uint32_t timeGetTime() {
    return GetTickCount();
}

void Sleep(uint32_t ms) {
    timespec left{};
    left.tv_sec = time_t(ms / 1000);
    left.tv_nsec = long(ms % 1000) * 1000000L;
    // A signal leaves the unslept time in `left`, so the loop resumes with the remainder.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace WBASELIB
