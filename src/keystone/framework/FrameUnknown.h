// The aggregatable base of every component. A component derives first from its public
// interfaces, then from FRAMEWORKSDK::CFrameUnknown; its interfaces' QueryInterface, AddRef
// and Release forward to GetOwner(), which is the outer object when the component is
// aggregated and the component's own non-delegating identity otherwise:
//
//   class CFoo : public IFoo, public FRAMEWORKSDK::CFrameUnknown {
//       HRESULT QueryInterface(const _GUID& iid, void** out) override { return
//       GetOwner()->QueryInterface(iid, out); } uint32_t AddRef() override { return GetOwner()->AddRef(); }
//       uint32_t Release() override { return GetOwner()->Release(); }
//       HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override {
//           if (out && iid == IID_IFoo) return GetComponentInterface(static_cast<IFoo*>(this), out);
//           return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
//       }
//   };
//
// Reference counts may change on any thread; they are atomic, and the holder of the only
// reference releases it without a read-modify-write (nobody else can change the count then).
#pragma once

#include <atomic>
#include <cstdint>

#include "keystone/baselib/WLock.h"
#include "keystone/framework/Guid.h"
#include "keystone/framework/ResultCodes.h"
#include "keystone/framework/Unknown.h"

class IComponentFactory;

// Stores `p` in `*out` and takes one reference through `p` (which reaches the outer object).
HRESULT GetComponentInterface(IUnknown* p, void** out);

namespace FRAMEWORKSDK {

// The inner identity of an aggregatable object: the outer object holds it to control the
// inner object's lifetime, while the inner object's interfaces count on the outer object.
class INonDelegatingUnknown {
public:
    virtual HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) = 0;
    virtual uint32_t NonDelegatingAddRef() = 0;
    virtual uint32_t NonDelegatingRelease() = 0;
    // A creation function hands out a new object as INonDelegatingUnknown*; one whose creation
    // failed is destroyed through it.
    virtual ~INonDelegatingUnknown() = default;
};

// Counts the framework objects alive in the process; the modules' unload check reads it.
class CFrameBaseObject {
public:
    explicit CFrameBaseObject(const char* name);
    CFrameBaseObject(const CFrameBaseObject&);
    CFrameBaseObject& operator=(const CFrameBaseObject&) = default;
    ~CFrameBaseObject();

    static int32_t ObjectsActive() { return m_cObjects.load(); }

private:
    // Objects are created and destroyed on many threads at once.
    static std::atomic<int32_t> m_cObjects;
};

class CFrameUnknown : public INonDelegatingUnknown, public CFrameBaseObject {
public:
    // `outer` null: the object is not aggregated and counts its own references.
    // `factory` is kept without a reference for the component's own use.
    CFrameUnknown(const char* name, IUnknown* outer, IComponentFactory* factory);
    CFrameUnknown(const CFrameUnknown&) = delete;
    CFrameUnknown& operator=(const CFrameUnknown&) = delete;

    // Answers IID_IUnknown with the non-delegating identity; a derived component answers its
    // own interfaces first and passes the rest here.
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    uint32_t NonDelegatingAddRef() override;
    // The release that brings the count to zero destroys the object.
    uint32_t NonDelegatingRelease() override;
    ~CFrameUnknown() override;

    // Where the public interfaces' QueryInterface, AddRef and Release go.
    IUnknown* GetOwner() const { return m_pUnknown; }

protected:
    IComponentFactory* GetComponentFactory() const { return m_pFactory; }
    // Lowers the count without destroying anything, for objects that outlive their last
    // reference (the framework object, pooled buffers); returns the new count.
    int32_t DecrementReference() {
        if (m_cRef.load(std::memory_order_acquire) == 1) {
            m_cRef.store(0, std::memory_order_relaxed);
            return 0;
        }
        return m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }
    // For pools handing out an object that nobody else holds: its count becomes 1.
    void SetFirstReference() { m_cRef.store(1, std::memory_order_relaxed); }

private:
    // The non-delegating identity seen as an IUnknown: what QueryInterface(IID_IUnknown)
    // hands out and where a non-aggregated object's public calls land.
    class NonDelegatingIdentity final : public IUnknown {
    public:
        explicit NonDelegatingIdentity(CFrameUnknown* owner) : m_pOwner(owner) {}
        HRESULT QueryInterface(const _GUID& iid, void** out) override;
        uint32_t AddRef() override;
        uint32_t Release() override;

    private:
        CFrameUnknown* m_pOwner;
    };

    IUnknown* m_pUnknown;
    std::atomic<int32_t> m_cRef;
    IComponentFactory* m_pFactory;
    NonDelegatingIdentity m_Identity;
};

}  // namespace FRAMEWORKSDK
