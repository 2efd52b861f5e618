// A fixed set of buffers moving between a free list and a busy list: a producer takes a free
// buffer, fills it and queues it as busy; the consumer takes the oldest busy one and gives it
// back. Each list has its own lock and counting semaphore, so neither side waits on the other's
// lock. Any thread may call any method; the pool owns every buffer it made.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WSemaphore.h"

namespace WBASELIB {

// T is WFlexBuffer or a class derived from it (anything default-constructible with Reserve).
template <class T>
class WPoolTemplate {
public:
    // `count` buffers of `bytes` capacity each, all free. A buffer that cannot be allocated
    // stays in the pool with no storage; its user's Reserve finds out.
    WPoolTemplate(uint32_t count, uint32_t bytes) : free_(count), busy_(count) {
        owned_.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            owned_.emplace_back(new T);
            owned_.back()->Reserve(bytes);
            free_.Push(owned_.back().get());
        }
    }
    // Sets the stop flag; the buffers are deleted, so every user must have stopped.
    virtual ~WPoolTemplate() { SetStop(true); }
    WPoolTemplate(const WPoolTemplate&) = delete;
    WPoolTemplate& operator=(const WPoolTemplate&) = delete;

    // The oldest free (busy) buffer, waiting up to `timeoutMs` (kWaitForever: no limit; 0: no
    // wait); null on time-out or once the stop flag is set (noticed within 50 ms).
    T* GetFreeBuffer(uint32_t timeoutMs) { return Take(free_, timeoutMs); }
    T* GetBusyBuffer(uint32_t timeoutMs) { return Take(busy_, timeoutMs); }
    // Appends `buffer` (null is ignored); false only when the list is already full, which
    // happens only for a buffer that did not come from this pool.
    bool AddFreeBuffer(T* buffer) { return buffer ? free_.Push(buffer) : true; }
    bool AddBusyBuffer(T* buffer) { return buffer ? busy_.Push(buffer) : true; }

    // Moves up to `count` busy buffers to the free list, the oldest first (fromBack false) or
    // the newest first; stops early when the stop flag is set.
    void ClearBusyBuffer(uint32_t count, bool fromBack) {
        WAutoLock busyGuard(&busy_.lock);
        WAutoLock freeGuard(&free_.lock);
        for (uint32_t i = 0; i < count && !stop_.load(); ++i) {
            if (busy_.semaphore.WaitSemaphore(0) != kWaitAcquired) break;
            T* b = fromBack ? busy_.PopBackLocked() : busy_.PopFrontLocked();
            if (!b) break;  // the unit a stop left behind
            free_.PushLocked(b);
            free_.semaphore.ReleaseSemaphore(1);
        }
    }

    // Sets or clears the stop flag; waiting takers return null while it is set. Setting it
    // wakes them at once: each passes the wake-up unit on to the next.
    void SetStop(bool stop) {
        stop_.store(stop);
        if (!stop) return;
        free_.semaphore.ReleaseSemaphore(1);
        busy_.semaphore.ReleaseSemaphore(1);
    }
    bool IsStopped() const { return stop_.load(); }
    uint32_t GetFreeCount() { return free_.Count(); }
    uint32_t GetBusyCount() { return busy_.Count(); }
    // Takers waiting now (for either list).
    uint32_t GetWaiters() const { return waiters_.load(); }

private:
    // Waits are cut into slices of at most this many milliseconds, so a stop is seen promptly.
    static constexpr uint32_t kWaitSliceMs = 50;

    // One list: a ring of pointers sized for every buffer of the pool, never reallocated.
    struct List {
        explicit List(uint32_t capacity)
            : slots(std::max<uint32_t>(capacity, 1)), semaphore(0, int32_t(capacity)) {}
        bool Push(T* b) {
            {
                WAutoLock guard(&lock);
                if (!PushLocked(b)) return false;
            }
            semaphore.ReleaseSemaphore(1);
            return true;
        }
        bool PushLocked(T* b) {
            if (count == slots.size()) return false;
            slots[(head + count) % slots.size()] = b;
            ++count;
            return true;
        }
        T* PopFrontLocked() {
            if (count == 0) return nullptr;
            T* b = slots[head];
            head = (head + 1) % slots.size();
            --count;
            return b;
        }
        T* PopBackLocked() {
            if (count == 0) return nullptr;
            --count;
            return slots[(head + count) % slots.size()];
        }
        uint32_t Count() {
            WAutoLock guard(&lock);
            return uint32_t(count);
        }
        std::vector<T*> slots;
        size_t head = 0;
        size_t count = 0;
        WLock lock;
        WSemaphore semaphore;
    };

    T* Take(List& list, uint32_t timeoutMs) {
        if (timeoutMs == 0) return TakeWaiting(list, 0);
        waiters_.fetch_add(1);
        T* b = TakeWaiting(list, timeoutMs);
        waiters_.fetch_sub(1);
        return b;
    }

    T* TakeWaiting(List& list, uint32_t timeoutMs) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (stop_.load()) return nullptr;
            uint32_t slice = kWaitSliceMs;
            if (timeoutMs != kWaitForever) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                slice = uint32_t(std::clamp<int64_t>(left.count(), 0, kWaitSliceMs));
            }
            if (list.semaphore.WaitSemaphore(slice) == kWaitAcquired) {
                if (stop_.load()) {
                    list.semaphore.ReleaseSemaphore(1);
                    return nullptr;
                }
                WAutoLock guard(&list.lock);
                // Null only for the unit a stop left behind once the flag is cleared again.
                if (T* b = list.PopFrontLocked()) return b;
                continue;
            }
            if (timeoutMs != kWaitForever && Clock::now() >= deadline) return nullptr;
        }
    }

    std::vector<std::unique_ptr<T>> owned_;
    List free_;
    List busy_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> waiters_{0};
};

}  // namespace WBASELIB
