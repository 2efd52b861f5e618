/*
 * Passes a fixed set of blocks between a free and a busy queue under one mutex. A producer takes a
 * free block, fills it and adds it as busy; a consumer takes it, waiting if it asks to, and must
 * give it back as free or the pool loses it.
 */
#include "av/audio/AECBufferPool.h"

#include <chrono>

namespace WAudio {

// Each queue has room for every block, since all may be free or busy at once; a count of 0 gives
// one-slot queues and no blocks.
CAECBufferPool::CAECBufferPool(uint32_t count, uint32_t bytes)
    : free_(count ? count : 1), busy_(count ? count : 1) {
    blocks_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) blocks_.emplace_back(bytes);
    for (auto& b : blocks_) free_.Push(&b);
}

CAECBuffer* CAECBufferPool::GetFreeBuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.Empty() ? nullptr : free_.Pop();
}

CAECBuffer* CAECBufferPool::GetBusyBuffer(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return stopped_ || !busy_.Empty(); };
    if (!ready() && timeoutMs > 0) {
        ++waiters_;
        if (timeoutMs == kWaitForever)
            busyReady_.wait(lock, ready);
        else
            busyReady_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        --waiters_;
    }
    // Stop wins over queued blocks: they stay queued but are not handed out until Open.
    if (stopped_ || busy_.Empty()) return nullptr;
    return busy_.Pop();
}

void CAECBufferPool::AddBusyBuffer(CAECBuffer* buffer) {
    if (!buffer) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_.Push(buffer);
    }
    busyReady_.notify_one();
}

void CAECBufferPool::AddFreeBuffer(CAECBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    free_.Push(buffer);
}

void CAECBufferPool::ClearBusyBuffer() {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!busy_.Empty()) free_.Push(busy_.Pop());
}

uint32_t CAECBufferPool::BusyCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uint32_t(busy_.Size());
}

uint32_t CAECBufferPool::Waiters() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiters_;
}

uint32_t CAECBufferPool::FreeCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return uint32_t(free_.Size());
}

void CAECBufferPool::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so a consumer between its test and its sleep cannot miss the
        // wake-up.
        stopped_ = true;
    }
    busyReady_.notify_all();
}

void CAECBufferPool::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = false;
}

}  // namespace WAudio
