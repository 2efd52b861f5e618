#include "keystone/sessionmanager/PacketBuffers.h"

#include <cstring>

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
    const int32_t left = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left > 0) return uint32_t(left);
    if (m_pHolder) m_pHolder->Release();
    m_pHolder = nullptr;
    m_pData = nullptr;
    m_pUserData = nullptr;
    m_nCapacity = m_nDataLen = 0;
    m_pPool->Free(this);
    return 0;
}

HRESULT CPacketView::GetUserData(void** out) {
    if (!out) return E_POINTER;
    *out = m_pUserData;
    return S_OK;
}

HRESULT CPacketView::SetUserData(void* value) {
    m_pUserData = value;
    return S_OK;
}

HRESULT CPacketView::GetDataLen(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_nDataLen;
    return S_OK;
}

HRESULT CPacketView::SetDataLen(uint32_t length) {
    m_nDataLen = length;
    return S_OK;
}

HRESULT CPacketView::GetBufferLen(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_nCapacity;
    return S_OK;
}

HRESULT CPacketView::GetBuffer(uint8_t** out) {
    if (!out) return E_POINTER;
    *out = m_pData;
    return S_OK;
}

HRESULT CPacketView::SetData(const void* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (length > m_nCapacity) return E_OUTOFMEMORY;
    std::memmove(m_pData, data, length);
    m_nDataLen = length;
    return S_OK;
}

HRESULT CPacketView::AppendData(const void* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (uint64_t(m_nDataLen) + length > m_nCapacity) return E_OUTOFMEMORY;
    std::memmove(m_pData + m_nDataLen, data, length);
    m_nDataLen += length;
    return S_OK;
}

IWBuffer* CPacketViewPool::Make(WBASELIB::WBuffer* holder, uint8_t* data, uint32_t length) {
    if (!holder || !data) return nullptr;
    CPacketView* view = m_Views.Alloc();
    if (!view) return nullptr;
    holder->AddRef();
    view->m_pPool = this;
    view->m_pHolder = holder;
    view->m_pData = data;
    view->m_nCapacity = view->m_nDataLen = length;
    view->m_pUserData = nullptr;
    view->m_nRef.store(1, std::memory_order_relaxed);
    return view;
}

}  // namespace SESSIONMGR
