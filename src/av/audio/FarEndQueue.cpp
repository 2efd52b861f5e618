/*
 * A ring addressed by two counters that only grow: a block's slot is its counter modulo the
 * capacity, and head minus tail is the fill. The producer writes only head and the consumer only
 * tail; another thread leaves a mark in clearTo_, which the consumer turns into a tail move.
 */
#include "av/audio/FarEndQueue.h"

#include <algorithm>
#include <cstring>

namespace WAudio {

// Zero capacity becomes 1, since slots are found modulo it.
CFarEndQueue::CFarEndQueue(uint32_t capacity, uint32_t blockSamples)
    : capacity_(capacity ? capacity : 1),
      blockSamples_(blockSamples),
      slots_(size_t(capacity_) * blockSamples) {}

uint32_t CFarEndQueue::Size() const {
    // Tail first: the head read after it is never behind it.
    uint64_t tail = tail_.load(std::memory_order_acquire);
    const uint64_t mark = clearTo_.load(std::memory_order_acquire);
    const uint64_t head = head_.load(std::memory_order_acquire);
    // Marked blocks no longer count: tail 4, mark 7, head 9 gives 2.
    if (mark != kNoClear) tail = std::max(tail, std::min(mark, head));
    return uint32_t(head - tail);
}

uint32_t CFarEndQueue::Free() const {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    // Ignores a pending mark, as those slots stay taken until the consumer moves the tail.
    return capacity_ - uint32_t(head - tail_.load(std::memory_order_acquire));
}

bool CFarEndQueue::Push(const int16_t* block) {
    const uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tail_.load(std::memory_order_acquire) >= capacity_) return false;
    int16_t* slot = &slots_[size_t(head % capacity_) * blockSamples_];
    if (block)
        std::memcpy(slot, block, blockSamples_ * sizeof(int16_t));
    else
        std::memset(slot, 0, blockSamples_ * sizeof(int16_t));
    // Published after the copy, so the consumer never sees a half-written block.
    head_.store(head + 1, std::memory_order_release);
    return true;
}

void CFarEndQueue::ApplyClear() {
    const uint64_t mark = clearTo_.exchange(kNoClear, std::memory_order_acq_rel);
    // A mark at or behind the tail is ignored; moving back would replay old blocks.
    if (mark != kNoClear && mark > tail_.load(std::memory_order_relaxed))
        tail_.store(mark, std::memory_order_release);
}

bool CFarEndQueue::Pop(int16_t* out) {
    ApplyClear();
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return false;
    std::memcpy(out, &slots_[size_t(tail % capacity_) * blockSamples_], blockSamples_ * sizeof(int16_t));
    // Frees the slot only once it is copied out.
    tail_.store(tail + 1, std::memory_order_release);
    return true;
}

void CFarEndQueue::Clear() {
    clearTo_.store(kNoClear, std::memory_order_release);
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
}

void CFarEndQueue::RequestClear() {
    clearTo_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace WAudio
