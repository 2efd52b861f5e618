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

CFrameBaseObject::CFrameBaseObject(const CFrameBaseObject&) {
    ++m_cObjects;
}

CFrameBaseObject::~CFrameBaseObject() {
    --m_cObjects;
}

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
        NonDelegatingAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFrameUnknown::NonDelegatingAddRef() {
    int32_t count;
    {
        WBASELIB::WAutoLock lock(&m_Lock);
        count = ++m_cRef;
    }
    return count > 1 ? static_cast<uint32_t>(count) : 1u;
}

uint32_t CFrameUnknown::NonDelegatingRelease() {
    int32_t count;
    {
        WBASELIB::WAutoLock lock(&m_Lock);
        count = --m_cRef;
        // Calls the destructor makes through its own interfaces count from 1 again and so
        // can never reach zero a second time.
        if (count == 0) m_cRef = 1;
    }
    if (count == 0) {
        delete this;
        return 0;
    }
    return count > 1 ? static_cast<uint32_t>(count) : 1u;
}

int32_t CFrameUnknown::DecrementReference() {
    WBASELIB::WAutoLock lock(&m_Lock);
    return --m_cRef;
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
