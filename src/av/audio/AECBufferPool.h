// The 10 ms blocks of the audio manager and the echo canceller, in the base library's pool:
// the queue of captured blocks before the pacing thread, and the near-end and processed
// queues of the echo canceller. Every block is made at construction; nothing is allocated
// afterwards. Producers take free blocks without waiting (a full pool drops the new block, and
// the caller counts it); only the consumer waits, for a busy block.
#pragma once

#include <cstdint>

#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WPoolTemplate.h"

namespace WAudio {

// One block of the pool's block size.
class CAECBuffer : public WBASELIB::WFlexBuffer {
public:
    uint8_t* Data() const { return GetData(); }
    int16_t* Samples() const { return reinterpret_cast<int16_t*>(GetData()); }
    uint32_t Size() const { return GetCapacity(); }
};

using CAECBufferPool = WBASELIB::WPoolTemplate<CAECBuffer>;

}  // namespace WAudio
