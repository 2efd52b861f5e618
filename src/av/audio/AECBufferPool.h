// A fixed set of 10 ms blocks that move between a free list and a queue of busy blocks in
// arrival order: the queue of captured blocks before the pacing thread, and the near-end and
// processed queues of the echo canceller. Every block is made at construction; nothing is
// allocated afterwards. Producers take free blocks without waiting (a full pool drops the new
// block, and the caller counts it); only the consumer waits, for a busy block. Safe from any
// thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace WAudio {

class CAECBuffer {
public:
    explicit CAECBuffer(uint32_t bytes) : data_(bytes) {}
    uint8_t* Data() { return data_.data(); }
    int16_t* Samples() { return reinterpret_cast<int16_t*>(data_.data()); }
    uint32_t Size() const { return uint32_t(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

class CAECBufferPool {
public:
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

    CAECBufferPool(uint32_t count, uint32_t bytes);
    CAECBufferPool(const CAECBufferPool&) = delete;
    CAECBufferPool& operator=(const CAECBufferPool&) = delete;

    // The oldest free block, or null when all are queued or held.
    CAECBuffer* GetFreeBuffer();
    // The oldest busy block, waiting up to `timeoutMs` (0: not at all); null on time-out or
    // once the pool is stopped.
    CAECBuffer* GetBusyBuffer(uint32_t timeoutMs);
    void AddBusyBuffer(CAECBuffer* buffer);
    void AddFreeBuffer(CAECBuffer* buffer);
    // Moves every queued block back to the free list.
    void ClearBusyBuffer();
    uint32_t BusyCount();
    uint32_t FreeCount();
    // Threads waiting in GetBusyBuffer now.
    uint32_t Waiters();
    // Stop wakes every waiter and makes GetBusyBuffer answer null; Open undoes it.
    void Stop();
    void Open();

private:
    // A list in order of arrival, sized for every block of the pool at construction.
    class List {
    public:
        explicit List(size_t capacity) : slots_(capacity) {}
        bool Empty() const { return size_ == 0; }
        size_t Size() const { return size_; }
        void Push(CAECBuffer* b) {
            slots_[(head_ + size_) % slots_.size()] = b;
            ++size_;
        }
        CAECBuffer* Pop() {
            CAECBuffer* b = slots_[head_];
            head_ = (head_ + 1) % slots_.size();
            --size_;
            return b;
        }

    private:
        std::vector<CAECBuffer*> slots_;
        size_t head_ = 0;
        size_t size_ = 0;
    };

    std::mutex mutex_;
    std::condition_variable busyReady_;
    bool stopped_ = false;
    uint32_t waiters_ = 0;
    std::vector<CAECBuffer> blocks_;
    List free_;
    List busy_;
};

}  // namespace WAudio
