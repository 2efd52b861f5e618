/*
 * Implements reference counting and identity for components that can be aggregated. Public
 * interface calls go to the owner, which is either the outer object or m_Identity; m_Identity
 * passes them to the NonDelegating methods, which work on this object's own count. A separate
 * process-wide counter follows construction and destruction.
 */
#include "keystone/framework/FrameUnknown.h"

#include "keystone/framework/FrameworkIds.h"

HRESULT GetComponentInterface(IUnknown* p, void** out) {
    if (!out) return E_POINTER;
    *out = p;
    p->AddRef();
    return S_OK;
}

namespace FRAMEWORKSDK {

std::atomic<int32_t> CFrameBaseObject::m_cObjects{0};

CFrameBaseObject::CFrameBaseObject(const char* /*name*/) {
    ++m_cObjects;
}

// A copy is destroyed like any other object, so it must be counted for the total to balance.
CFrameBaseObject::CFrameBaseObject(const CFrameBaseObject&) {
    ++m_cObjects;
}

CFrameBaseObject::~CFrameBaseObject() {
    --m_cObjects;
}

// The count starts at 0, so the creator must take the first reference. Only the address of
// m_Identity is used before that member is constructed.
CFrameUnknown::CFrameUnknown(const char* name, IUnknown* outer, IComponentFactory* factory)
    : CFrameBaseObject(name),
      m_pUnknown(outer ? outer : &m_Identity),
      m_cRef(0),
      m_pFactory(factory),
      m_Identity(this) {}

CFrameUnknown::~CFrameUnknown() = default;

HRESULT CFrameUnknown::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(&m_Identity);
        // Counts on this object even when aggregated, so the outer object can control its
        // lifetime.
        NonDelegatingAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFrameUnknown::NonDelegatingAddRef() {
    const int32_t count = m_cRef.fetch_add(1, std::memory_order_relaxed) + 1;
    return count > 1 ? static_cast<uint32_t>(count) : 1u;
}

uint32_t CFrameUnknown::NonDelegatingRelease() {
    const int32_t count = DecrementReference();
    if (count == 0) {
        // Calls the destructor makes through its own interfaces count from 1 again and so
        // can never reach zero a second time.
        m_cRef.store(1, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    return count > 1 ? static_cast<uint32_t>(count) : 1u;
}

HRESULT CFrameUnknown::NonDelegatingIdentity::QueryInterface(const _GUID& iid, void** out) {
    return m_pOwner->NonDelegatingQueryInterface(iid, out);
}

uint32_t CFrameUnknown::NonDelegatingIdentity::AddRef() {
    return m_pOwner->NonDelegatingAddRef();
}

uint32_t CFrameUnknown::NonDelegatingIdentity::Release() {
    return m_pOwner->NonDelegatingRelease();
}

}  // namespace FRAMEWORKSDK
