// A plain (non-recursive) mutex with one condition variable on the monotonic clock: the lock
// of the framework's message queues, where a post and a pop each take it once and a waiter is
// woken only when one is waiting. The signal follows the unlock, so the woken thread does not
// wait for the poster to leave the lock; the destructor waits for signals still under way, so
// a consumer may free its queue as soon as it has its message. Safe from any thread.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace WBASELIB {

class WWaitLock {
public:
    WWaitLock() {
        // Held for a few instructions at a time: a taker that finds it held spins a little
        // before it sleeps.
        pthread_mutexattr_t mutexAttr;
        pthread_mutexattr_init(&mutexAttr);
        pthread_mutexattr_settype(&mutexAttr, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex_, &mutexAttr);
        pthread_mutexattr_destroy(&mutexAttr);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        pthread_cond_init(&cond_, &attr);
        pthread_condattr_destroy(&attr);
    }
    ~WWaitLock() {
        while (signalers_.load(std::memory_order_acquire) != 0) sched_yield();
        pthread_cond_destroy(&cond_);
        pthread_mutex_destroy(&mutex_);
    }
    WWaitLock(const WWaitLock&) = delete;
    WWaitLock& operator=(const WWaitLock&) = delete;

    void Lock() { pthread_mutex_lock(&mutex_); }
    void UnLock() { pthread_mutex_unlock(&mutex_); }

    // With the lock held: waits up to `timeoutMs` for a signal (spurious wake-ups included);
    // false once the time is up. The caller re-checks its condition either way.
    bool WaitLocked(uint32_t timeoutMs) {
        ++waiters_;
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += time_t(timeoutMs / 1000);
        deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            deadline.tv_sec += 1;
        }
        const int rc = pthread_cond_timedwait(&cond_, &mutex_, &deadline);
        --waiters_;
        return rc != ETIMEDOUT;
    }
    // With the lock held: true when a thread waits; the caller then calls Signal once it
    // has released the lock.
    bool WakeNeededLocked() {
        if (waiters_ == 0) return false;
        signalers_.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // Wakes one waiter, after WakeNeededLocked answered true.
    void Signal() {
        pthread_cond_signal(&cond_);
        signalers_.fetch_sub(1, std::memory_order_release);
    }

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    int waiters_ = 0;  // under the lock
    std::atomic<int> signalers_{0};
};

// Holds a WWaitLock for its scope.
class WWaitLockGuard {
public:
    explicit WWaitLockGuard(WWaitLock& lock) : lock_(lock) { lock_.Lock(); }
    ~WWaitLockGuard() { lock_.UnLock(); }
    WWaitLockGuard(const WWaitLockGuard&) = delete;
    WWaitLockGuard& operator=(const WWaitLockGuard&) = delete;

private:
    WWaitLock& lock_;
};

}  // namespace WBASELIB
