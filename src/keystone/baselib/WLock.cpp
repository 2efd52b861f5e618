#include "keystone/baselib/WLock.h"

#include <cerrno>

namespace WBASELIB {

WLock::WLock() {
    pthread_mutexattr_init(&attr_);
    pthread_mutexattr_settype(&attr_, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr_);
}

WLock::~WLock() {
    pthread_mutex_destroy(&mutex_);
    pthread_mutexattr_destroy(&attr_);
}

int WLock::Lock() {
    int rc;
    do {
        rc = pthread_mutex_lock(&mutex_);
    } while (rc == EINTR);
    return rc;
}

int WLock::UnLock() {
    int rc;
    do {
        rc = pthread_mutex_unlock(&mutex_);
    } while (rc == EINTR);
    return rc;
}

bool WLock::TryLock() {
    int rc;
    do {
        rc = pthread_mutex_trylock(&mutex_);
    } while (rc == EINTR);
    return rc == 0;
}

WAutoLock::WAutoLock(WLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
}

WAutoLock::~WAutoLock() {
    if (lock_) lock_->UnLock();
}

}  // namespace WBASELIB
