// The framework root object: registers the linked modules when it starts and acts as the
// component factory of the process. It is created and destroyed only by the framework
// module's start and release functions, never through a factory, and no Release destroys it.
//
// Threads: created, started, released and destroyed on the application's main thread;
// CreateComponent, EnumCategory and the IUnknown operations may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/framework/ComponentDll.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/IPConfig.h"
#include "keystone/framework/LogCenter.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/framework/WLogAllocator.h"

class CFrameWorkObject : public FRAMEWORKSDK::CFrameUnknown, public IComponentFactory {
public:
    explicit CFrameWorkObject(IUnknown* outer);
    ~CFrameWorkObject() override;
    CFrameWorkObject(const CFrameWorkObject&) = delete;
    CFrameWorkObject& operator=(const CFrameWorkObject&) = delete;

    // The template row's creation function: always null, the object is never made by a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    // Counts down but never destroys the object.
    uint32_t NonDelegatingRelease() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    // Serialised with module registration: a component may create other components from
    // its constructor on the same thread.
    HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) override;
    // Classes without a category are never enumerated.
    HRESULT EnumCategory(const _GUID& catid, EnumCategoryCallback callback, uint64_t user) override;

    // Starts the framework once; a second call after a success returns 0 at once, a call
    // after a failed start undoes what that start did and runs it again. A null component
    // path gives 0x80070057 (the modules themselves come from the installed entries).
    HRESULT InitFrameWork(int8_t runserver, const wchar_t* componentPath, const wchar_t* logPath);
    // Stops what InitFrameWork started; safe to call again. Returns 0.
    HRESULT ReleaseFrameWork();

private:
    struct CompnentGuid {
        _GUID clsid;
        _GUID catid;  // all zero: no category
    };
    struct ComponentDllObject {
        ComponentDll table;
        std::vector<CompnentGuid> classes;
    };

    void LoadComponentEntrys();
    HRESULT StartServices(int8_t runserver, const wchar_t* logPath);

    std::vector<std::unique_ptr<ComponentDllObject>> m_Components;
    WBASELIB::WLock m_ComponentLock;
    // The shared services, handed out through QueryInterface; their references count on
    // this object. Started in InitFrameWork, stopped network first in ReleaseFrameWork.
    CIPConfig m_IPConfig;
    CTimerAllocator m_TimerAllocator;
    CMemoryAllocator m_MemoryAllocator;
    LogCenter m_LogCenter;
    WLogAllocator m_LogAllocator;
    std::unique_ptr<INetworkService> m_pNetwork;  // null when the program installed none
    int64_t m_nNetworkLoggerId = 0;
    bool m_bInitialized = false;
    bool m_bStartBegun = false;  // set by a start that did not finish
    int8_t m_bRunServer = 0;
};
