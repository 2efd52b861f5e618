/*
 * Builds a recursive pthread mutex, so its owner may lock it again without deadlock, and destroys
 * it.
 */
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

bool WLock::TryLock() {
    int rc;
    do {
        rc = pthread_mutex_trylock(&mutex_);
    } while (rc == EINTR);
    // False when another thread holds it (EBUSY).
    return rc == 0;
}

}  // namespace WBASELIB
