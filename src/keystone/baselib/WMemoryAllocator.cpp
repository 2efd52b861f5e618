/*
 * Implements counted objects and the pool that recycles counted buffers. Alloc takes a buffer from
 * its size class, and the last Release sends it back through Free, so a buffer must not outlive
 * its allocator.
 */
#include "keystone/baselib/WMemoryAllocator.h"

namespace WBASELIB {

int32_t WBaseObject::Release() {
    const int32_t n = Decrement();
    if (n == 0) delete this;
    // `n` is a local copy, because the object may be gone by now.
    return n;
}

int32_t WBaseObject::AddRef() {
    // Relaxed order is enough: the caller already holds a reference, so the count cannot reach 0
    // meanwhile.
    return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

WBuffer::WBuffer(WMemoryAllocator* owner, uint8_t* data, uint32_t capacity)
    : m_pData(data), m_nCapacity(capacity), m_pOwner(owner) {}

int32_t WBuffer::Release() {
    const int32_t n = Decrement();
    if (n == 0) {
        // Cleared before Free, after which another thread may already own the buffer.
        m_nDataLen = 0;
        m_nUser = 0;
        m_pOwner->Free(this);
    }
    return n;
}

WMemoryAllocator::WMemoryAllocator() : m_Pool(this) {}

WMemoryAllocator::~WMemoryAllocator() {
    Clear();
}

bool WMemoryAllocator::Init2(uint32_t alignment, uint32_t maximum, uint32_t batch) {
    m_Pool.Setup(alignment, maximum, batch);
    return true;
}

bool WMemoryAllocator::Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t maximum,
                            uint32_t batch) {
    // Setup must come first, as BatchAlloc needs the size classes it builds.
    return Init2(alignment, maximum, batch) && BatchAlloc(size, count);
}

WBuffer* WMemoryAllocator::Alloc(uint32_t size) {
    if (size > m_Pool.Maximum()) return nullptr;
    // The lambda is the refill step; it yields null when the batch fails.
    return m_Pool.Take(m_Pool.ClassIndex(size), [&]() -> WBuffer* {
        WBuffer* kept = nullptr;
        return m_Pool.BatchAlloc(size, m_Pool.Batch(), nullptr, &kept) ? kept : nullptr;
    });
}

bool WMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    return m_Pool.BatchAlloc(size, count);
}

void WMemoryAllocator::Free(WBuffer* buffer) {
    if (!buffer) return;
    // The reference comes back before the buffer is visible to other takers.
    buffer->TakeBack();
    m_Pool.Give(buffer);
}

void WMemoryAllocator::Clear() {
    m_Pool.Clear();
}

}  // namespace WBASELIB
