/*
 * Lends out reference-counted byte buffers and takes them back for reuse. A request is mapped to a
 * size class, and the pool gives a buffer of that class, calling back here when a new batch has to
 * be made. The buffer gets its first reference on the way out, and its last release returns it to
 * the same pool. Init2 must set up the classes before the first request, and the allocator must
 * outlive the buffers it has lent.
 */
#include "keystone/framework/MemoryAllocator.h"

#include <cstring>

#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/FrameworkLog.h"

using FRAMEWORKSDK::FrameworkLog;
using FRAMEWORKSDK::kFrameworkLogLevel;

CWBuffer::CWBuffer(CMemoryAllocator* owner, uint8_t* data, uint32_t capacity)
    : CWBufferBytes(data, capacity), CFrameUnknown("WBuffer", nullptr, nullptr), m_pAllocator(owner) {}

HRESULT CWBuffer::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IWBuffer) return GetComponentInterface(static_cast<IWBuffer*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CWBuffer::NonDelegatingRelease() {
    const int32_t count = DecrementReference();
    if (count == 0) {
        // The use data is cleared before Free, because once in the pool the buffer may at once be
        // given to another thread. For the same reason nothing here reads the buffer afterwards.
        ClearUse();
        m_pAllocator->Free(this);
        return 0;
    }
    return count > 1 ? uint32_t(count) : 1u;
}

CMemoryAllocator::CMemoryAllocator(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MemoryAllocator", outer, factory), m_Pool(this) {}

CMemoryAllocator::~CMemoryAllocator() {
    m_Pool.Clear();
}

HRESULT CMemoryAllocator::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IMemoryAllocator)
        return GetComponentInterface(static_cast<IMemoryAllocator*>(this), out);
    if (out && iid == IID_IMemoryAllocator2)
        return GetComponentInterface(static_cast<IMemoryAllocator2*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CMemoryAllocator::Init2(uint32_t alignment, uint32_t maximum, uint32_t batch) {
    Clear();
    m_Pool.Setup(alignment, maximum, batch);
    FrameworkLog(kFrameworkLogLevel,
                 "Int memory allocator,cbAlign = %d,MaxSize = %d,IncCount = %d,ArraySize = %d,Shift = %d.\n",
                 int(m_Pool.Alignment()), int(maximum), int(batch), int(m_Pool.ClassCount()),
                 int(m_Pool.Shift()));
    return true;
}

bool CMemoryAllocator::Init(uint32_t count, uint32_t size, uint32_t alignment, uint32_t maximum,
                            uint32_t batch) {
    return Init2(alignment, maximum, batch) && BatchAlloc(size, count);
}

HRESULT CMemoryAllocator::Alloc(uint32_t size, IWBuffer** out) {
    return Take(size, true, out);
}

HRESULT CMemoryAllocator::AllocUninitialized(uint32_t size, IWBuffer** out) {
    return Take(size, false, out);
}

HRESULT CMemoryAllocator::Take(uint32_t size, bool zeroed, IWBuffer** out) {
    // The size is tested before `out`, so an oversized request with a null `out` returns
    // E_OUTOFMEMORY, and *out is not cleared on this path.
    if (size > m_Pool.Maximum()) {
        FrameworkLog(kFrameworkLogLevel, "Alloc memory failed,size %d out of maxsize %d.\n", int(size),
                     int(m_Pool.Maximum()));
        return E_OUTOFMEMORY;
    }
    if (!out) return E_POINTER;
    *out = nullptr;
    const uint32_t index = m_Pool.ClassIndex(size);
    if (index >= m_Pool.ClassCount()) {
        FrameworkLog(kFrameworkLogLevel, "Alloc memory failed,array index %d out of array size %d.\n",
                     int(index), int(m_Pool.ClassCount()));
        return E_OUTOFMEMORY;
    }
    // The refill passes one new buffer straight to this caller through `keep`, so other threads
    // emptying the class cannot leave it without one. The count follows the requested size, not
    // the class: 786432 bytes is below kSingleBufferSize and makes a full batch, while 1048576
    // makes one buffer.
    CWBuffer* b = m_Pool.Take(index, [&]() -> CWBuffer* {
        CWBuffer* kept = nullptr;
        return BatchAlloc(size, size < kSingleBufferSize ? m_Pool.Batch() : 1, &kept) ? kept : nullptr;
    });
    if (!b) return E_OUTOFMEMORY;
    // The buffer is ours alone now, so the fill needs no lock.
    if (zeroed) {
        // The whole class is cleared, not just `size`: a request for 200 bytes served from a
        // 256-byte class clears 256, so no bytes of an earlier user remain.
        uint8_t* data = nullptr;
        b->GetBuffer(&data);
        std::memset(data, 0, b->PoolCapacity());
    }
    b->TakeFirstReference();
    *out = b;
    return S_OK;
}

bool CMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count) {
    return BatchAlloc(size, count, nullptr);
}

bool CMemoryAllocator::BatchAlloc(uint32_t size, uint32_t count, CWBuffer** keep) {
    WBASELIB::WPoolStats s;
    if (!m_Pool.BatchAlloc(size, count, &s, keep)) return false;
    // Reached only after success, which means `size` has a class and ClassIndex(size) is a valid
    // index.
    FrameworkLog(
        kFrameworkLogLevel,
        "Memory Allocator batch alloc,request size = %d,allocate size = %d,count = %d,total batch count = "
        "%u,total memory size = %u,total buffer count = %u,free memory size = %u,free buffer count = %u.\n",
        int(size), int(m_Pool.ClassCapacity(m_Pool.ClassIndex(size))), int(count), s.batchCount, s.totalBytes,
        s.totalBuffers, s.freeBytes, s.freeBuffers);
    return true;
}

void CMemoryAllocator::Free(CWBuffer* buffer) {
    m_Pool.Give(buffer);
}

void CMemoryAllocator::Clear() {
    // The figures are read before the pool is emptied. With 10 buffers in total and 8 free, the
    // line shows that 2 are still held.
    const WBASELIB::WPoolStats s = m_Pool.Stats();
    FrameworkLog(
        kFrameworkLogLevel,
        "Memory Allocator Clear,total memory size = %u,total buffer count = %u,free memory size = %u,free "
        "buffer count = %u.\n",
        s.totalBytes, s.totalBuffers, s.freeBytes, s.freeBuffers);
    m_Pool.Clear();
}
