/*
 * Recycles frame buffers through per-size free lists, guarded together with the counters by one
 * lock. Alloc pops a list or falls back to the heap, and Free pushes back or deletes; buffers are
 * created and deleted with the lock released. Each successful Alloc is balanced by one Free in the
 * live count, which Clear leaves alone.
 */
#include "av/video/VideoFramePool.h"

#include <new>

namespace WVideo {

CVideoFramePool::~CVideoFramePool() { Clear(); }

// 5,000 bytes gives class 1 (8 KiB); 2 MiB runs off the end and gives 9.
uint32_t CVideoFramePool::ClassFor(uint32_t bytes) {
    uint32_t index = 0;
    while (index < kClasses && ClassBytes(index) < bytes) ++index;
    return index;
}

WBASELIB::WFlexBuffer* CVideoFramePool::Alloc(uint32_t bytes) {
    const uint32_t index = ClassFor(bytes);
    {
        WBASELIB::WAutoLock guard(&lock_);
        if (index < kClasses && !free_[index].empty()) {
            WBASELIB::WFlexBuffer* b = free_[index].back();
            free_[index].pop_back();
            stats_.freeBuffers -= 1;
            stats_.freeBytes -= b->GetCapacity();
            stats_.liveBuffers += 1;
            b->SetDataLen(0);
            return b;
        }
    }
    auto* b = new (std::nothrow) WBASELIB::WFlexBuffer;
    // A size beyond the largest class is requested as it is, not rounded up.
    if (!b || !b->Reserve(index < kClasses ? ClassBytes(index) : bytes)) {
        delete b;
        return nullptr;
    }
    WBASELIB::WAutoLock guard(&lock_);
    stats_.liveBuffers += 1;
    return b;
}

void CVideoFramePool::Free(WBASELIB::WFlexBuffer* buffer) {
    if (!buffer) return;
    const uint32_t capacity = buffer->GetCapacity();
    // A caller that grew the buffer past its class leaves it in the class it still fills.
    uint32_t index = ClassFor(capacity);
    // Rounds down to a class the capacity covers: 12 KiB finds class 2 (16 KiB) and drops to class
    // 1, while less than 4 KiB fits no class and is deleted.
    if (index < kClasses && ClassBytes(index) > capacity) index = index == 0 ? kClasses : index - 1;
    {
        WBASELIB::WAutoLock guard(&lock_);
        stats_.liveBuffers -= 1;
        if (index < kClasses && stats_.freeBuffers < kMaxFreeBuffers &&
            stats_.freeBytes + capacity <= kMaxFreeBytes) {
            try {
                free_[index].push_back(buffer);
                // The counters move after push_back, which may throw; the buffer then falls
                // through to the delete uncounted.
                stats_.freeBuffers += 1;
                stats_.freeBytes += capacity;
                return;
            } catch (...) {
            }
        }
    }
    delete buffer;
}

void CVideoFramePool::Clear() {
    std::array<std::vector<WBASELIB::WFlexBuffer*>, kClasses> kept;
    {
        WBASELIB::WAutoLock guard(&lock_);
        kept.swap(free_);
        stats_.freeBuffers = 0;
        stats_.freeBytes = 0;
    }
    for (auto& list : kept)
        for (WBASELIB::WFlexBuffer* b : list) delete b;
}

CVideoFramePool::Stats CVideoFramePool::GetStats() {
    WBASELIB::WAutoLock guard(&lock_);
    return stats_;
}

}  // namespace WVideo
