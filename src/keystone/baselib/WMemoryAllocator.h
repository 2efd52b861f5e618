// The base library's buffer pool: reference-counted byte buffers in power-of-two size classes,
// used inside the socket layer and the media transport. Buffers are not zero-filled.
// Alloc, a buffer's last Release and Free may run on any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WSizeClassPool.h"

namespace WBASELIB {

// A reference-counted object with an atomic count; it starts at 1. The holder of the only
// reference releases it without an atomic read-modify-write: nobody else can change the count.
class WBaseObject {
public:
    WBaseObject() = default;
    virtual ~WBaseObject() = default;
    WBaseObject(const WBaseObject&) = delete;
    WBaseObject& operator=(const WBaseObject&) = delete;

    // Drops one reference; the last one deletes the object. Returns the new count.
    virtual int32_t Release();
    virtual int32_t AddRef();

protected:
    // Lowers the count and returns the new value, destroying nothing.
    int32_t Decrement() {
        if (m_nRef.load(std::memory_order_acquire) == 1) {
            m_nRef.store(0, std::memory_order_relaxed);
            return 0;
        }
        return m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    // For pools: the object is theirs alone again, with `count` references.
    void ResetCount(int32_t count) { m_nRef.store(count, std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_nRef{1};
};

class WMemoryAllocator;

// A pooled byte buffer. Its last Release returns it to its pool instead of deleting it.
class WBuffer : public WBaseObject {
public:
    WBuffer(WMemoryAllocator* owner, uint8_t* data, uint32_t capacity);

    // At 0 the data length and user value are cleared and the buffer goes back to its pool.
    int32_t Release() override;

    uint8_t* GetBuffer() const { return m_pData; }
    uint32_t GetBufferLen() const { return m_nCapacity; }
    uint32_t GetDataLen() const { return m_nDataLen; }
    // Stored as given; callers keep it within GetBufferLen().
    void SetDataLen(uint32_t length) { m_nDataLen = length; }
    uint64_t GetUserData() const { return m_nUser; }
    void SetUserData(uint64_t value) { m_nUser = value; }

    WBuffer*& PoolLink() { return m_pNext; }
    uint32_t PoolCapacity() const { return m_nCapacity; }
    // For its pool: the count goes back to 1 before the buffer is handed out again.
    void TakeBack() { ResetCount(1); }

private:
    uint8_t* m_pData;
    uint32_t m_nCapacity;
    uint32_t m_nDataLen = 0;
    uint64_t m_nUser = 0;
    WBuffer* m_pNext = nullptr;
    WMemoryAllocator* m_pOwner;
};

class WMemoryAllocator {
public:
    WMemoryAllocator();
    ~WMemoryAllocator();
    WMemoryAllocator(const WMemoryAllocator&) = delete;
    WMemoryAllocator& operator=(const WMemoryAllocator&) = delete;

    // Clears the pool and builds the classes from `alignment` up to `maximum`; true.
    bool Init2(uint32_t alignment, uint32_t maximum, uint32_t batch);
    // Init2, then one batch of `count` buffers for `size`; false when either fails.
    bool Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t maximum, uint32_t batch);
    // A buffer of at least `size` bytes holding one reference, or null above the maximum or
    // when memory is short. An empty class is refilled with one batch.
    WBuffer* Alloc(uint32_t size);
    // Adds `count` buffers to the class of `size`; false when the size has no class.
    bool BatchAlloc(uint32_t size, uint32_t count);
    // Takes back a buffer whose count reached 0 and gives it its reference again.
    void Free(WBuffer* buffer);
    // Frees everything; buffers still held become invalid, so users release them first.
    void Clear();

    WPoolStats GetStats() const { return m_Pool.Stats(); }
    uint32_t GetClassCount() const { return m_Pool.ClassCount(); }

private:
    WSizeClassPool<WBuffer, WMemoryAllocator> m_Pool;
};

}  // namespace WBASELIB
