// Bounded FIFO of node pointers. Any thread may push; the owner pops (waiting up to a
// time-out). The nodes belong to the pool the owner names. A push and a pop each take the
// queue's one lock once; a push wakes the owner only when it waits for an empty queue.
#pragma once

#include <cstdint>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WSemaphore.h"
#include "keystone/baselib/WWaitLock.h"

namespace WBASELIB {

template <class T>
class WMsgQueue {
public:
    explicit WMsgQueue(uint32_t capacity) : capacity_(capacity), slots_(new T*[size_t(capacity) + 1]()) {}

    virtual ~WMsgQueue() {
        WWaitLockGuard guard(lock_);
        closing_ = true;
        delete[] slots_;
        slots_ = nullptr;
        readIndex_ = writeIndex_ = 0;
    }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    // Appends `node`; false when the queue is closing or already holds its capacity.
    bool PushMsg(T* node, uint32_t* count = nullptr) {
        bool wake;
        {
            WWaitLockGuard guard(lock_);
            if (closing_ || count_ >= capacity_) return false;
            slots_[writeIndex_] = node;
            writeIndex_ = writeIndex_ == int32_t(capacity_) ? 0 : writeIndex_ + 1;
            // The owner takes what is queued once it runs: only the first node wakes it.
            wake = count_ == 0 && lock_.WakeNeededLocked();
            ++count_;
            if (count) *count = count_;
        }
        if (wake) lock_.Signal();
        return true;
    }

    // The oldest node, waiting up to `timeoutMs` (kWaitForever: no limit); null on time-out
    // or when the queue is closing.
    T* PopMsg(uint32_t timeoutMs, uint32_t* count = nullptr) {
        WWaitLockGuard guard(lock_);
        if (count_ == 0 && timeoutMs != 0 && !closing_) {
            timespec start{};
            clock_gettime(CLOCK_MONOTONIC, &start);
            while (count_ == 0 && !closing_) {
                uint32_t left = kWaitForever;
                if (timeoutMs != kWaitForever) {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    const int64_t spent = (int64_t(now.tv_sec) - start.tv_sec) * 1000 +
                                          (int64_t(now.tv_nsec) - start.tv_nsec) / 1000000;
                    if (spent >= int64_t(timeoutMs)) break;
                    left = timeoutMs - uint32_t(spent);
                }
                // An unlimited wait is made of long slices; each one re-checks the queue.
                lock_.WaitLocked(left == kWaitForever ? kForeverSliceMs : left);
            }
        }
        if (closing_ || count_ == 0) return nullptr;
        T* node = slots_[readIndex_];
        readIndex_ = readIndex_ == int32_t(capacity_) ? 0 : readIndex_ + 1;
        --count_;
        if (count) *count = count_;
        return node;
    }

    void SetAllocator(WElementAllocator<T>* allocator) { allocator_ = allocator; }
    WElementAllocator<T>* GetAllocator() const { return allocator_; }

private:
    static constexpr uint32_t kForeverSliceMs = 3600000;

    bool closing_ = false;
    uint32_t capacity_;
    uint32_t count_ = 0;
    T** slots_;
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    WWaitLock lock_;
    WElementAllocator<T>* allocator_ = nullptr;
};

}  // namespace WBASELIB
