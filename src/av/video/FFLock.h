// The process-wide lock that serialises opening and closing libavcodec decoders, so that the
// decoders of several renders can be created and destroyed from their threads at once.
#pragma once

#include <pthread.h>

namespace FFMPEG_DEC {

// A recursive mutex; every call retries while it is interrupted.
class FFLock {
public:
    FFLock();
    ~FFLock();
    FFLock(const FFLock&) = delete;
    FFLock& operator=(const FFLock&) = delete;

    void Lock();
    void UnLock();
    // True when the lock was free and is now held.
    bool TryLock();

private:
    pthread_mutex_t mutex_;
};

// Holds `lock` (when not null) for the guard's lifetime.
class FFAutoLock {
public:
    explicit FFAutoLock(FFLock* lock);
    ~FFAutoLock();
    FFAutoLock(const FFAutoLock&) = delete;
    FFAutoLock& operator=(const FFAutoLock&) = delete;

private:
    FFLock* lock_;
};

// The one lock of the decoder plug-in.
FFLock& GlobalFFLock();

}  // namespace FFMPEG_DEC
