/*
 * Waits in poll for one descriptor and maps the outcome to true, false or an exception, measuring
 * the limit against a fixed deadline.
 */
#include "appshare/rdr/FdWait.h"

#include "appshare/rdr/Exception.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

namespace rdr {

namespace {

int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

bool waitForDescriptor(int fd, short events, int timeoutMs) {
    const int64_t deadline = timeoutMs > 0 ? monotonicMs() + timeoutMs : 0;
    int wait = timeoutMs;
    for (;;) {
        pollfd pfd{fd, events, 0};
        const int n = poll(&pfd, 1, wait);
        // revents is not inspected, so an error or hang-up that poll reports also counts as ready.
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) throw SystemException("poll", errno);
        if (timeoutMs > 0) {
            // With a limit of 1000 and a signal after 300 ms, the next wait is 700.
            const int64_t left = deadline - monotonicMs();
            if (left <= 0) return false;
            wait = int(left);
        }
    }
}

}  // namespace rdr
