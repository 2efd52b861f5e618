// The framework's buffer pool (component "MemoryAllocator") and its buffers ("WBuffer").
// Buffers come in power-of-two classes from the alignment to the maximum (the framework uses
// 128 bytes to 8 MiB in batches of 10), are zero-filled when handed out and go back to their
// class when their last reference is released. Alloc and a buffer's last Release may run on
// any thread; Init2, Init and Clear run while no buffer is held (start-up and release).
#pragma once

#include <cstdint>

#include "keystone/baselib/WSizeClassPool.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/WBufferBytes.h"

class CMemoryAllocator;

class CWBuffer final : public CWBufferBytes, public FRAMEWORKSDK::CFrameUnknown {
public:
    CWBuffer(CMemoryAllocator* owner, uint8_t* data, uint32_t capacity);

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    // The last release clears the data length and user value and hands the buffer back to its
    // pool instead of destroying it.
    uint32_t NonDelegatingRelease() override;

    // For the pool.
    CWBuffer*& PoolLink() { return m_pNext; }
    uint32_t PoolCapacity() const { return Capacity(); }
    // A free buffer handed out gets its one reference.
    void TakeFirstReference() { SetFirstReference(); }

private:
    CWBuffer* m_pNext = nullptr;
    CMemoryAllocator* m_pAllocator;
};

class CMemoryAllocator final : public IMemoryAllocator2, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Sizes of 1 MiB and more are made one buffer at a time rather than in a batch.
    static constexpr uint32_t kSingleBufferSize = 0x100000;

    CMemoryAllocator(IUnknown* outer, IComponentFactory* factory);
    ~CMemoryAllocator() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    HRESULT Alloc(uint32_t size, IWBuffer** out) override;
    HRESULT AllocUninitialized(uint32_t size, IWBuffer** out) override;

    // Clears the pool and builds the classes for `alignment` (rounded down to a power of two)
    // up to `maximum`; true.
    bool Init2(uint32_t alignment, uint32_t maximum, uint32_t batch);
    // Init2, then one batch of `count` buffers for `size`; false when either fails.
    bool Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t maximum, uint32_t batch);
    // Adds `count` buffers to the class of `size`; false when the size has no class.
    bool BatchAlloc(uint32_t size, uint32_t count);
    // Takes back a buffer whose last reference was released.
    void Free(CWBuffer* buffer);
    // Frees every buffer and block; buffers still held become invalid.
    void Clear();

    WBASELIB::WPoolStats GetStats() const { return m_Pool.Stats(); }
    uint32_t GetClassCount() const { return m_Pool.ClassCount(); }

private:
    HRESULT Take(uint32_t size, bool zeroed, IWBuffer** out);
    // BatchAlloc that hands the batch's first buffer to the caller in `keep` (when given).
    bool BatchAlloc(uint32_t size, uint32_t count, CWBuffer** keep);

    WBASELIB::WSizeClassPool<CWBuffer, CMemoryAllocator> m_Pool;
};
