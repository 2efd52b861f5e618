// Bounded FIFO of node pointers with a counting semaphore. Any thread may push; the owner
// pops (waiting up to a time-out). The nodes belong to the pool the owner names.
#pragma once

#include <cstdint>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WSemaphore.h"

namespace WBASELIB {

template <class T>
class WMsgQueue {
public:
    explicit WMsgQueue(uint32_t capacity)
        : capacity_(capacity), slots_(new T*[size_t(capacity) + 1]()), semaphore_(0, int32_t(capacity)) {}

    virtual ~WMsgQueue() {
        WAutoLock guard(&lock_);
        closing_ = true;
        delete[] slots_;
        slots_ = nullptr;
        readIndex_ = writeIndex_ = 0;
    }
    WMsgQueue(const WMsgQueue&) = delete;
    WMsgQueue& operator=(const WMsgQueue&) = delete;

    // Appends `node`; false when the queue is closing or already holds its capacity.
    bool PushMsg(T* node, uint32_t* count = nullptr) {
        {
            WAutoLock guard(&lock_);
            if (closing_ || count_ >= capacity_) return false;
            slots_[writeIndex_] = node;
            writeIndex_ = writeIndex_ == int32_t(capacity_) ? 0 : writeIndex_ + 1;
            ++count_;
            if (count) *count = count_;
        }
        semaphore_.ReleaseSemaphore(1);
        return true;
    }

    // The oldest node, waiting up to `timeoutMs` (kWaitForever: no limit); null on time-out
    // or when the queue is closing.
    T* PopMsg(uint32_t timeoutMs, uint32_t* count = nullptr) {
        {
            WAutoLock guard(&lock_);
            if (closing_) return nullptr;
        }
        if (semaphore_.WaitSemaphore(timeoutMs) != kWaitAcquired) return nullptr;
        WAutoLock guard(&lock_);
        if (closing_) return nullptr;
        T* node = slots_[readIndex_];
        readIndex_ = readIndex_ == int32_t(capacity_) ? 0 : readIndex_ + 1;
        --count_;
        if (count) *count = count_;
        return node;
    }

    void SetAllocator(WElementAllocator<T>* allocator) { allocator_ = allocator; }
    WElementAllocator<T>* GetAllocator() const { return allocator_; }

private:
    bool closing_ = false;
    uint32_t capacity_;
    uint32_t count_ = 0;
    T** slots_;
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    WSemaphore semaphore_;
    WLock lock_;
    WElementAllocator<T>* allocator_ = nullptr;
};

}  // namespace WBASELIB
