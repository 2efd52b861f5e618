// The far-end reference on its way from the play thread (the only producer) to the echo
// canceller's worker (the only consumer): a lock-free ring of blocks made at construction, so
// that neither side ever waits on the other. A full ring refuses the new block (the caller
// counts it). Any other thread empties it with RequestClear: the blocks queued at that moment
// count as gone at once, and the consumer frees their slots at its next look.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace WAudio {

class CFarEndQueue {
public:
    CFarEndQueue(uint32_t capacity, uint32_t blockSamples);
    CFarEndQueue(const CFarEndQueue&) = delete;
    CFarEndQueue& operator=(const CFarEndQueue&) = delete;

    uint32_t Capacity() const { return capacity_; }
    // Blocks queued, as seen from any thread (the other side may change it at once).
    uint32_t Size() const;

    // Producer: copies one block in (null: a silent block); false when the ring is full.
    bool Push(const int16_t* block);
    // Producer: slots that a Push can fill now.
    uint32_t Free() const;

    // Consumer: copies the oldest block out; false when none is queued.
    bool Pop(int16_t* out);
    // Consumer: drops every queued block.
    void Clear();

    // Any thread that does not run concurrently with the producer.
    void RequestClear();

private:
    static constexpr uint64_t kNoClear = ~uint64_t(0);
    void ApplyClear();

    const uint32_t capacity_;
    const uint32_t blockSamples_;
    std::vector<int16_t> slots_;
    std::atomic<uint64_t> head_{0};  // blocks ever pushed; written by the producer
    std::atomic<uint64_t> tail_{0};  // blocks ever popped or dropped; written by the consumer
    std::atomic<uint64_t> clearTo_{kNoClear};
};

}  // namespace WAudio
