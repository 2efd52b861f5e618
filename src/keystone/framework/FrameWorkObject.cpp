#include "keystone/framework/FrameWorkObject.h"

#include <new>

#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/FrameworkLog.h"

using FRAMEWORKSDK::FrameworkLog;
using FRAMEWORKSDK::kFrameworkLogLevel;

namespace {

constexpr _GUID kNoCategory = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

}  // namespace

CFrameWorkObject::CFrameWorkObject(IUnknown* outer) : CFrameUnknown("FrameWorkObject", outer, nullptr) {}

CFrameWorkObject::~CFrameWorkObject() {
    ReleaseFrameWork();
}

FRAMEWORKSDK::INonDelegatingUnknown* CFrameWorkObject::CreateInstance(IUnknown* /*outer*/,
                                                                      IComponentFactory* /*factory*/,
                                                                      HRESULT* /*result*/) {
    return nullptr;
}

HRESULT CFrameWorkObject::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IComponentFactory)
        return GetComponentInterface(static_cast<IComponentFactory*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CFrameWorkObject::NonDelegatingRelease() {
    int32_t count = DecrementReference();
    return count > 1 ? static_cast<uint32_t>(count) : 1u;
}

HRESULT CFrameWorkObject::CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) {
    if (!out) return E_POINTER;
    WBASELIB::WAutoLock lock(&m_ComponentLock);
    for (const std::unique_ptr<ComponentDllObject>& module : m_Components) {
        for (const CompnentGuid& cls : module->classes) {
            if (cls.clsid == clsid) return module->table.CreateComponent(clsid, iid, outer, this, out);
        }
    }
    *out = nullptr;
    return E_FAIL;
}

HRESULT CFrameWorkObject::EnumCategory(const _GUID& catid, EnumCategoryCallback callback, uint64_t user) {
    if (!callback) return E_POINTER;
    WBASELIB::WAutoLock lock(&m_ComponentLock);
    for (const std::unique_ptr<ComponentDllObject>& module : m_Components) {
        for (const CompnentGuid& cls : module->classes) {
            if (cls.catid != kNoCategory && cls.catid == catid) callback(cls.catid, cls.clsid, user);
        }
    }
    return S_OK;
}

HRESULT CFrameWorkObject::InitFrameWork(int8_t runserver, const wchar_t* componentPath,
                                        const wchar_t* /*logPath*/) {
    if (m_bInitialized) return S_OK;
    if (!componentPath) return E_INVALIDARG;
    // A start that failed half-way would otherwise be reported as started on the next call.
    if (m_bStartBegun) ReleaseFrameWork();
    m_bStartBegun = true;

    // The log services start before the modules register, so that registration is logged;
    // the memory pool, timers, network and address list start after it, in that order, and
    // the first of them to fail returns its code with m_bStartBegun still set.
    LoadComponentEntrys();
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish load components.\n");

    m_bRunServer = runserver;
    m_bInitialized = true;
    m_bStartBegun = false;
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Framework init success.\n");
    return S_OK;
}

HRESULT CFrameWorkObject::ReleaseFrameWork() {
    m_bInitialized = false;
    m_bStartBegun = false;
    // Network, timers and memory stop before the modules are freed, the log services after.
    {
        WBASELIB::WAutoLock lock(&m_ComponentLock);
        m_Components.clear();
    }
    FrameworkLog(kFrameworkLogLevel, "ReleaseFrameWork::freed all components.\n");
    return S_OK;
}

void CFrameWorkObject::LoadComponentEntrys() {
    const ComponentEntryTable entries = FWGetComponentEntrys();
    for (int32_t i = 0; i < entries.count; ++i) {
        std::unique_ptr<ComponentDllObject> module(new (std::nothrow) ComponentDllObject());
        if (!module) continue;
        module->table.size = kComponentDllBasicSize;
        ComponentDll& table = module->table;
        // The framework module refuses the basic table, so it never joins the registry.
        if (FAILED(entries.entries[i](&table)) || !table.GetInfo || !table.GetComponentObject ||
            !table.CreateComponent) {
            FrameworkLog(kFrameworkLogLevel, "TryLoadComponentDll,Call function failed.\n");
            continue;
        }
        uint32_t version = 0, second = 0, third = 0;
        table.GetInfo(&version, &second, &third);
        if (version != kComponentModuleVersion) {
            FrameworkLog(kFrameworkLogLevel, "TryLoadComponentDll,Version mismatch,Version = %u.\n", version);
            continue;
        }
        const ComponentTemplate* rows = nullptr;
        int32_t count = 0;
        if (FAILED(table.GetComponentObject(&rows, &count))) continue;
        for (int32_t r = 0; rows && r < count; ++r) {
            if (!rows[r].clsid) continue;
            module->classes.push_back({*rows[r].clsid, rows[r].category ? *rows[r].category : kNoCategory});
        }
        WBASELIB::WAutoLock lock(&m_ComponentLock);
        m_Components.push_back(std::move(module));
    }
}
