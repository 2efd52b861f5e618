// The coded frames the remote renders queue, from one pool the renders share. A buffer is taken
// for the size it must hold, from the free buffers of that size's class (powers of two from
// kMinClassBytes to kMaxClassBytes): a small frame never takes a buffer a key frame grew, and a
// key frame never grows a small one, so what the pool keeps follows the frames in flight, not
// the largest frame each buffer ever held. Given-back buffers are kept up to kMaxFreeBytes and
// kMaxFreeBuffers; beyond that, and for frames larger than the largest class, they are freed.
// Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WLock.h"

namespace WVideo {

class CVideoFramePool {
public:
    static constexpr uint32_t kMinClassBytes = 4u << 10;
    // A 1080p key frame at a meeting's bit rates stays well under this.
    static constexpr uint32_t kMaxClassBytes = 1u << 20;
    static constexpr uint32_t kClasses = 9;  // 4 KiB, 8 KiB, ... 1 MiB
    static constexpr uint64_t kMaxFreeBytes = 8ull << 20;
    static constexpr uint32_t kMaxFreeBuffers = 512;

    struct Stats {
        uint32_t freeBuffers = 0;  // kept for reuse
        uint64_t freeBytes = 0;    // their capacity
        uint32_t liveBuffers = 0;  // taken and not given back
    };

    CVideoFramePool() = default;
    ~CVideoFramePool();
    CVideoFramePool(const CVideoFramePool&) = delete;
    CVideoFramePool& operator=(const CVideoFramePool&) = delete;

    // A buffer with room for `bytes` (its data length 0), or null when memory is short.
    WBASELIB::WFlexBuffer* Alloc(uint32_t bytes);
    // Gives a buffer of Alloc back; null is accepted.
    void Free(WBASELIB::WFlexBuffer* buffer);
    // Frees every kept buffer; those still taken stay valid and are freed when given back.
    void Clear();
    Stats GetStats();

private:
    // The smallest class holding `bytes`; kClasses when none does.
    static uint32_t ClassFor(uint32_t bytes);
    static uint32_t ClassBytes(uint32_t index) { return kMinClassBytes << index; }

    WBASELIB::WLock lock_;
    std::array<std::vector<WBASELIB::WFlexBuffer*>, kClasses> free_;
    Stats stats_;
};

using FramePool = CVideoFramePool;

}  // namespace WVideo
