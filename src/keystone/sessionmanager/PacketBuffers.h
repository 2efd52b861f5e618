// Buffers of session packets. CPacketAllocator hands out buffers for packets that are written
// whole before anything reads them (built for sending, or assembled from a TCP stream): the
// framework pool's second interface leaves out the zero fill of the whole class. CPacketView
// is a packet that lies whole inside a buffer the socket layer received it in: an IWBuffer
// over those bytes, holding a reference to that buffer, so that it travels on without a copy.
// Views come from a pool (CPacketViewPool) that outlives every event holding one.
#pragma once

#include <atomic>
#include <cstdint>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/WBufferBytes.h"

namespace WBASELIB {
class WBuffer;
}

namespace SESSIONMGR {

class CPacketAllocator {
public:
    CPacketAllocator() = default;
    ~CPacketAllocator() = default;
    CPacketAllocator(const CPacketAllocator&) = delete;
    CPacketAllocator& operator=(const CPacketAllocator&) = delete;

    // Borrows `allocator` and its second interface when it has one. Null forgets it.
    void Init(IMemoryAllocator* allocator);
    void Release();
    IMemoryAllocator* Get() const { return m_pAllocator; }
    // A buffer of at least `size` bytes for a packet the caller writes whole; null when none.
    IWBuffer* AllocWhole(uint32_t size);

private:
    IMemoryAllocator* m_pAllocator = nullptr;
    IMemoryAllocator2* m_pWhole = nullptr;
};

class CPacketViewPool;

// The view's capacity is the packet's length.
class CPacketView final : public CWBufferBytes {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override;
    uint32_t AddRef() override;
    // The last release gives the received buffer back and the view to its pool.
    uint32_t Release() override;

private:
    friend class CPacketViewPool;
    CPacketViewPool* m_pPool = nullptr;
    WBASELIB::WBuffer* m_pHolder = nullptr;
    std::atomic<int32_t> m_nRef{0};
};

class CPacketViewPool {
public:
    static constexpr uint32_t kBatch = 32;
    CPacketViewPool() : m_Views(kBatch) {}
    // A view of `length` bytes at `data` inside `holder` (which gets a reference), with one
    // reference; null when no view could be had.
    IWBuffer* Make(WBASELIB::WBuffer* holder, uint8_t* data, uint32_t length);
    void Free(CPacketView* view) { m_Views.Free(view); }
    // Views still held become invalid: call once none is.
    void Clear() { m_Views.Clear(); }

private:
    WBASELIB::WElementAllocator<CPacketView> m_Views;
};

}  // namespace SESSIONMGR
