/*
 * Builds a counting semaphore from a mutex and a condition variable. Waiters sleep while the count
 * is zero or below and take one unit under the mutex; releasers add units one by one, signalling
 * for each. A finite time-out becomes an absolute deadline before the mutex is taken.
 */
#include "keystone/baselib/WSemaphore.h"

#include <cerrno>

namespace WBASELIB {

namespace {
int lockRetrying(pthread_mutex_t* m) {
    int rc;
    do {
        rc = pthread_mutex_lock(m);
    } while (rc == EINTR);
    return rc;
}

int unlockRetrying(pthread_mutex_t* m) {
    int rc;
    do {
        rc = pthread_mutex_unlock(m);
    } while (rc == EINTR);
    return rc;
}
}  // namespace

WSemaphore::WSemaphore(int32_t initial, int32_t maximum) : count_(initial), maximum_(maximum) {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock WaitSemaphore reads for its deadline; the condition's default is the
    // realtime clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

WSemaphore::~WSemaphore() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

timespec WSemaphore::DeadlineAfter(const timespec& now, uint32_t timeoutMs) {
    timespec t{};
    t.tv_sec = now.tv_sec + time_t(timeoutMs / 1000);
    // Both parts are under a second, so one carry is enough: 1.8 s plus 2300 ms gives 3 s and
    // 1100000000 ns, then 4 s and 100000000 ns.
    long ns = now.tv_nsec + long(timeoutMs % 1000) * 1000000L;
    if (ns >= 1000000000L) {
        ns -= 1000000000L;
        t.tv_sec += 1;
    }
    t.tv_nsec = ns;
    return t;
}

uint32_t WSemaphore::WaitSemaphore(uint32_t timeoutMs) {
    timespec deadline{};
    if (timeoutMs != kWaitForever) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        deadline = DeadlineAfter(now, timeoutMs);
    }
    if (lockRetrying(&mutex_) != 0) return kWaitTimedOut;
    // Checked again after each wake-up, which may be spurious or find the unit already taken. A
    // zero time-out still takes a unit that is available.
    while (count_ <= 0) {
        int rc = timeoutMs == kWaitForever ? pthread_cond_wait(&cond_, &mutex_)
                                           : pthread_cond_timedwait(&cond_, &mutex_, &deadline);
        if (rc != 0 && rc != EINTR) {
            unlockRetrying(&mutex_);
            return kWaitTimedOut;
        }
    }
    --count_;
    unlockRetrying(&mutex_);
    return kWaitAcquired;
}

bool WSemaphore::ReleaseSemaphore(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (lockRetrying(&mutex_) != 0) break;
        // Units beyond the maximum are dropped: count 4, maximum 5 and n 3 add just one.
        if (count_ >= maximum_) {
            unlockRetrying(&mutex_);
            break;
        }
        ++count_;
        pthread_cond_signal(&cond_);
        unlockRetrying(&mutex_);
    }
    return true;
}

int WSemaphore::Lock() {
    return lockRetrying(&mutex_);
}

int WSemaphore::UnLock() {
    return unlockRetrying(&mutex_);
}

}  // namespace WBASELIB
