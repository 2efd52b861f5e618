// Counting semaphore with a maximum count and a time-out, safe from any thread.
// Time-outs run on the monotonic clock, so a wall-clock step never stretches or cuts a wait.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <ctime>

namespace WBASELIB {

// Time-out value that waits without limit, for every waiting primitive of the framework.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
// Results of waiting: acquired, or timed out (also any failure of the wait itself).
constexpr uint32_t kWaitAcquired = 0;
constexpr uint32_t kWaitTimedOut = 258;

class WSemaphore {
public:
    WSemaphore(int32_t initial, int32_t maximum);
    virtual ~WSemaphore();
    WSemaphore(const WSemaphore&) = delete;
    WSemaphore& operator=(const WSemaphore&) = delete;

    // Takes one unit, waiting up to `timeoutMs` (kWaitForever: no limit); kWaitAcquired or kWaitTimedOut.
    uint32_t WaitSemaphore(uint32_t timeoutMs);
    // Adds up to `n` units, one waiter woken per unit; stops at the maximum count. Always true.
    bool ReleaseSemaphore(int32_t n);
    // The internal mutex; 0 or the system error code.
    int Lock();
    int UnLock();

    // Absolute time `timeoutMs` after `now` on the same clock, nanoseconds carried into seconds.
    static timespec DeadlineAfter(const timespec& now, uint32_t timeoutMs);

private:
    int32_t count_;
    int32_t maximum_;
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
};

}  // namespace WBASELIB
