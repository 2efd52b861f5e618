/*
 * Supplies packet memory in two ways: fresh buffers from the framework's pool, and views that
 * expose part of a received buffer without copying it. A view keeps its holder alive through one
 * counted reference, and its last Release undoes what Make set up.
 */
#include "keystone/sessionmanager/PacketBuffers.h"

#include "keystone/baselib/WMemoryAllocator.h"
#include "keystone/framework/FrameworkIds.h"

namespace SESSIONMGR {

void CPacketAllocator::Init(IMemoryAllocator* allocator) {
    m_pAllocator = allocator;
    // Borrowed like the allocator itself, so no reference is taken: a pool that its owner
    // keeps without counted references (a member, a test's local) must not be counted here.
    m_pWhole = dynamic_cast<IMemoryAllocator2*>(allocator);
}

void CPacketAllocator::Release() {
    m_pWhole = nullptr;
    m_pAllocator = nullptr;
}

// Prefers the allocation without zero fill and falls back to the plain one. With no allocator at
// all the result is null, as for a failed allocation.
IWBuffer* CPacketAllocator::AllocWhole(uint32_t size) {
    IWBuffer* buffer = nullptr;
    const HRESULT hr = m_pWhole       ? m_pWhole->AllocUninitialized(size, &buffer)
                       : m_pAllocator ? m_pAllocator->Alloc(size, &buffer)
                                      : E_POINTER;
    return SUCCEEDED(hr) ? buffer : nullptr;
}

HRESULT CPacketView::QueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IWBuffer || iid == IID_IUnknown) {
        *out = static_cast<IWBuffer*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CPacketView::AddRef() {
    return uint32_t(m_nRef.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t CPacketView::Release() {
    // The acquire-release order makes other threads' writes through the view visible to the thread
    // that tears it down.
    const int32_t left = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left > 0) return uint32_t(left);
    if (m_pHolder) m_pHolder->Release();
    m_pHolder = nullptr;
    Attach(nullptr, 0);
    ClearUse();
    // Must come last: once freed, the view may be handed out again by Make on another thread.
    m_pPool->Free(this);
    return 0;
}

IWBuffer* CPacketViewPool::Make(WBASELIB::WBuffer* holder, uint8_t* data, uint32_t length) {
    if (!holder || !data) return nullptr;
    CPacketView* view = m_Views.Alloc();
    if (!view) return nullptr;
    // Taken only after a view was obtained, so a failed Make leaves the holder's count unchanged.
    holder->AddRef();
    view->m_pPool = this;
    view->m_pHolder = holder;
    view->ClearUse();
    view->Attach(data, length);
    view->m_nRef.store(1, std::memory_order_relaxed);
    return view;
}

}  // namespace SESSIONMGR
