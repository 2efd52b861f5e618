/*
 * Wraps a recursive pthread mutex with a scoped guard and one process-wide instance, created on
 * first use.
 */
#include "av/video/FFLock.h"

#include <cerrno>

namespace FFMPEG_DEC {

FFLock::FFLock() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // The plug-in needs recursion: OpenWmv9 holds the global lock while NewCodecContext reaches
    // LookUpDecoders, which locks it again.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

FFLock::~FFLock() {
    pthread_mutex_destroy(&mutex_);
}

void FFLock::Lock() {
    while (pthread_mutex_lock(&mutex_) == EINTR) {
    }
}

void FFLock::UnLock() {
    while (pthread_mutex_unlock(&mutex_) == EINTR) {
    }
}

bool FFLock::TryLock() {
    int rc;
    while ((rc = pthread_mutex_trylock(&mutex_)) == EINTR) {
    }
    // EBUSY, when another thread holds the mutex, gives false; the holding thread itself succeeds
    // and owes one more UnLock.
    return rc == 0;
}

FFAutoLock::FFAutoLock(FFLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
}

FFAutoLock::~FFAutoLock() {
    if (lock_) lock_->UnLock();
}

FFLock& GlobalFFLock() {
    static FFLock lock;
    return lock;
}

}  // namespace FFMPEG_DEC
