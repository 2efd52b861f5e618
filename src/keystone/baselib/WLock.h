// Recursive lock and its scope guard, the mutual exclusion of all non-UI code.
// Any thread may use them; each Lock() by the owning thread needs its own UnLock().
#pragma once

#include <pthread.h>

#include <cerrno>

namespace WBASELIB {

class WLock {
public:
    WLock();
    virtual ~WLock();
    WLock(const WLock&) = delete;
    WLock& operator=(const WLock&) = delete;

    // Blocks until the calling thread owns the lock; 0 or the system error code.
    int Lock() {
        int rc;
        do {
            rc = pthread_mutex_lock(&mutex_);
        } while (rc == EINTR);
        return rc;
    }
    // Gives back one level of ownership; 0 or the system error code (EPERM when not the owner).
    int UnLock() {
        int rc;
        do {
            rc = pthread_mutex_unlock(&mutex_);
        } while (rc == EINTR);
        return rc;
    }
    // Takes the lock only when that needs no waiting.
    bool TryLock();

private:
    pthread_mutexattr_t attr_;
    pthread_mutex_t mutex_;
};

// Holds `lock` (when not null) for the lifetime of the guard.
class WAutoLock {
public:
    explicit WAutoLock(WLock* lock) : lock_(lock) {
        if (lock_) lock_->Lock();
    }
    virtual ~WAutoLock() {
        if (lock_) lock_->UnLock();
    }
    WAutoLock(const WAutoLock&) = delete;
    WAutoLock& operator=(const WAutoLock&) = delete;

private:
    WLock* lock_;
};

}  // namespace WBASELIB
