/*
 * Runs the framework's shared services and creates components from the registered modules.
 * InitFrameWork brings the services up through StartServices, which also has LoadComponentEntrys
 * fill m_Components; CreateComponent and EnumCategory then search that list, and
 * NonDelegatingQueryInterface hands out the services. m_ComponentLock guards the list, while
 * m_bInitialized and m_bStartBegun record how far a start came, so that ReleaseFrameWork can take
 * down a complete or a broken-off one.
 */
#include "keystone/framework/FrameWorkObject.h"

#include <new>
#include <string>

#include "keystone/baselib/WDirectory.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/FrameworkLog.h"
#include "keystone/framework/PNLogGlobals.h"

using FRAMEWORKSDK::FrameworkLog;
using FRAMEWORKSDK::kFrameworkLogLevel;

namespace {

constexpr _GUID kNoCategory = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The framework's memory pool: 128 bytes to 8 MiB, grown 10 buffers at a time.
constexpr uint32_t kPoolAlignment = 128;
constexpr uint32_t kPoolMaximum = 0x800000;
constexpr uint32_t kPoolBatch = 10;
// Socket counts of the network layer, as a server and as the client.
constexpr uint32_t kServerSockets = 10000;
constexpr uint32_t kClientSockets = 1000;
// Bytes of the 8-bit log path, terminator included.
constexpr int kLogPathMax = 256;
// Mode of the framework's levelled loggers: a file writer.
constexpr int kLoggerModeFile = 1;

std::string toUtf8(const wchar_t* text) {
    if (!text) return std::string();
    char out[kLogPathMax] = {};
    if (WBASELIB::ConvertUnicodeToUtf8(text, out, kLogPathMax) == 0) return std::string();
    out[kLogPathMax - 1] = '\0';
    return out;
}

}  // namespace

CFrameWorkObject::CFrameWorkObject(IUnknown* outer)
    : CFrameUnknown("FrameWorkObject", outer, nullptr),
      m_IPConfig(static_cast<IComponentFactory*>(this), this),
      m_TimerAllocator(static_cast<IComponentFactory*>(this), CTimerAllocator::kFinestMs,
                       CTimerAllocator::kCoarsestMs),
      m_MemoryAllocator(static_cast<IComponentFactory*>(this), this),
      m_LogCenter(static_cast<IComponentFactory*>(this), this),
      m_LogAllocator(static_cast<IComponentFactory*>(this), this) {
    // The network service is asked for only here, so one installed after this object was built is
    // not picked up. Without one, m_pNetwork stays null and start and release skip their network
    // steps.
    if (NetworkServiceFactory make = FWGetNetworkService())
        m_pNetwork.reset(make(static_cast<IComponentFactory*>(this)));
}

// The member services still exist while this body runs, so a framework that was never released is
// stopped in the proper order before they are destroyed.
CFrameWorkObject::~CFrameWorkObject() {
    ReleaseFrameWork();
}

FRAMEWORKSDK::INonDelegatingUnknown* CFrameWorkObject::CreateInstance(IUnknown* /*outer*/,
                                                                      IComponentFactory* /*factory*/,
                                                                      HRESULT* /*result*/) {
    return nullptr;
}

// Each service is cast to the requested interface before it is handed on, because a class with
// several bases has a different address for each; m_MemoryAllocator answers two ids this way.
HRESULT CFrameWorkObject::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IComponentFactory)
        return GetComponentInterface(static_cast<IComponentFactory*>(this), out);
    if (iid == IID_ITimerAllocator)
        return GetComponentInterface(static_cast<ITimerAllocator*>(&m_TimerAllocator), out);
    if (iid == IID_IMemoryAllocator)
        return GetComponentInterface(static_cast<IMemoryAllocator*>(&m_MemoryAllocator), out);
    if (iid == IID_IMemoryAllocator2)
        return GetComponentInterface(static_cast<IMemoryAllocator2*>(&m_MemoryAllocator), out);
    // With no network service installed the test fails and the id goes on to the base class like
    // an unknown one.
    if (iid == IID_IWNetwork && m_pNetwork) return GetComponentInterface(m_pNetwork->NetworkInterface(), out);
    if (iid == IID_ILogCenter) return GetComponentInterface(static_cast<ILogCenter*>(&m_LogCenter), out);
    if (iid == IID_IWLogAllocator)
        return GetComponentInterface(static_cast<IWLogAllocator*>(&m_LogAllocator), out);
    if (iid == IID_IIPConfig) return GetComponentInterface(static_cast<IIPConfig*>(&m_IPConfig), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CFrameWorkObject::NonDelegatingRelease() {
    int32_t count = DecrementReference();
    // The result is never 0, which a caller could read as "destroyed": a count of 2 gives 2, while
    // 1, 0 or less gives 1.
    return count > 1 ? static_cast<uint32_t>(count) : 1u;
}

HRESULT CFrameWorkObject::CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) {
    if (!out) return E_POINTER;
    // Held until the module has finished creating, so ReleaseFrameWork cannot clear the list
    // meanwhile. A constructor that creates further components takes this lock again on the same
    // thread, so it must stay re-entrant.
    WBASELIB::WAutoLock lock(&m_ComponentLock);
    for (const std::unique_ptr<ComponentDllObject>& module : m_Components) {
        for (const CompnentGuid& cls : module->classes) {
            // The first module in registration order that lists the class decides: its failure is
            // returned and later modules are not tried.
            if (cls.clsid == clsid) return module->table.CreateComponent(clsid, iid, outer, this, out);
        }
    }
    *out = nullptr;
    return E_FAIL;
}

HRESULT CFrameWorkObject::EnumCategory(const _GUID& catid, EnumCategoryCallback callback, uint64_t user) {
    if (!callback) return E_POINTER;
    // The callback runs with the lock held, so it must not wait for another thread that creates
    // components or enumerates.
    WBASELIB::WAutoLock lock(&m_ComponentLock);
    for (const std::unique_ptr<ComponentDllObject>& module : m_Components) {
        for (const CompnentGuid& cls : module->classes) {
            // Without the first test, a caller passing kNoCategory would be given the classes
            // registered without a category.
            if (cls.catid != kNoCategory && cls.catid == catid) callback(cls.catid, cls.clsid, user);
        }
    }
    return S_OK;
}

HRESULT CFrameWorkObject::InitFrameWork(int8_t runserver, const wchar_t* componentPath,
                                        const wchar_t* logPath) {
    if (m_bInitialized) return S_OK;
    if (!componentPath) return E_INVALIDARG;
    // A start that failed half-way would otherwise be reported as started on the next call.
    if (m_bStartBegun) ReleaseFrameWork();
    // Set before the first service starts, so that after a failure ReleaseFrameWork gets past its
    // opening check and cleans up; success clears it again below.
    m_bStartBegun = true;

    HRESULT hr = StartServices(runserver, logPath);
    if (FAILED(hr)) return hr;

    m_bRunServer = runserver;
    m_bInitialized = true;
    m_bStartBegun = false;
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Framework init success.\n");
    return S_OK;
}

// The log services start before the modules register, so that registration is logged; the
// memory pool, timers, network and address list start after it, in that order, and the
// first of them to fail returns its code with m_bStartBegun still set.
HRESULT CFrameWorkObject::StartServices(int8_t runserver, const wchar_t* logPath) {
    const std::string logPath8 = toUtf8(logPath);
    // No separator is inserted, so the module path has to end with its own.
    const std::string configFile = std::string(WBASELIB::GetModulePath()) + "LogConfig.xml";
    m_LogCenter.Init(configFile.c_str(), logPath8.c_str(), runserver != 0);
    FWInitPNLogger(static_cast<IComponentFactory*>(this), "Keystone", kLoggerModeFile);
    m_LogAllocator.InitAllocator(runserver != 0);
    m_LogAllocator.SetLogPath(logPath ? logPath : L"");
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish init log allocator.\n");

    LoadComponentEntrys();
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish load components.\n");

    if (!m_MemoryAllocator.Init2(kPoolAlignment, kPoolMaximum, kPoolBatch)) return E_OUTOFMEMORY;
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish init memory allocator.\n");
    if (!m_TimerAllocator.StartTimer()) return E_UNEXPECTED;
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish start timer allocator.\n");
    if (m_pNetwork) {
        // One figure serves both socket arguments: a non-zero runserver passes 10000 twice, zero
        // passes 1000 twice.
        const uint32_t sockets = runserver ? kServerSockets : kClientSockets;
        if (!m_pNetwork->InitNetwork(1, 1, sockets, sockets, logPath8.c_str())) return E_UNEXPECTED;
        // The id is kept for ReleaseFrameWork. A failed registration leaves 0, and the release
        // then skips the unregister step.
        m_nNetworkLoggerId =
            m_LogCenter.RegisterLogger("Network", kLoggerModeFile, Plenova::LEVEL_TRACE, nullptr);
        m_pNetwork->SetLogLevel(Plenova::LEVEL_TRACE);
        m_pNetwork->SetLogInfo(m_LogCenter.GetLogMgr(), m_nNetworkLoggerId);
        FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish init network,runserver = %d.\n",
                     static_cast<int>(runserver));
    }
    if (!m_IPConfig.InitIPList()) return E_UNEXPECTED;
    FrameworkLog(kFrameworkLogLevel, "InitFrameWork::Finish init IPList.\n");
    return S_OK;
}

// Network, timers and memory stop before the modules are freed, the log services after.
// A second call (the destructor releases again) finds nothing started and does nothing.
HRESULT CFrameWorkObject::ReleaseFrameWork() {
    // Either flag lets the release run. After a broken-off start it also reaches services that
    // never started, so their stop functions must tolerate that.
    if (!m_bInitialized && !m_bStartBegun) return S_OK;
    m_bInitialized = false;
    m_bStartBegun = false;
    const int64_t networkLogger = m_nNetworkLoggerId;
    m_nNetworkLoggerId = 0;
    if (m_pNetwork) {
        // The network is detached from the log manager before its logger is unregistered, so it no
        // longer holds an id that is about to vanish.
        m_pNetwork->SetLogInfo(nullptr, 0);
        if (networkLogger) m_LogCenter.UnregisterLogger(networkLogger);
        m_pNetwork->ReleaseNetwork();
        FrameworkLog(kFrameworkLogLevel, "ReleaseFrameWork::Released network.\n");
    }
    m_TimerAllocator.StopTimer();
    FrameworkLog(kFrameworkLogLevel, "ReleaseFrameWork::stoped timer allocator.\n");
    m_MemoryAllocator.Clear();
    FrameworkLog(kFrameworkLogLevel, "ReleaseFrameWork::cleared memory.\n");
    {
        // Locked because other threads may be searching the list. From here on CreateComponent
        // finds no class and returns E_FAIL.
        WBASELIB::WAutoLock lock(&m_ComponentLock);
        m_Components.clear();
    }
    FrameworkLog(kFrameworkLogLevel, "ReleaseFrameWork::freed all components.\n");
    // Written ahead of the Uninit call below, so the line does not prove that the log center has
    // already stopped.
    FrameworkLog(kFrameworkLogLevel, "ReleaseFrameWork::released log center.\n");
    // The log clean-up thread logs through the log center's manager: it stops first, so that
    // no line of it is in flight when the manager is destroyed.
    m_LogAllocator.ReleaseAllocator();
    m_LogCenter.Uninit();
    FWReleasePNLogger();
    FWReleaseLogger();
    return S_OK;
}

void CFrameWorkObject::LoadComponentEntrys() {
    const ComponentEntryTable entries = FWGetComponentEntrys();
    for (int32_t i = 0; i < entries.count; ++i) {
        // Each entry gets its own record, and every continue below destroys it, so one bad module
        // is left out without stopping the others or the start.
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
            // Rows without a class id are skipped. The ids are copied by value, so later searches
            // do not read the module's rows.
            if (!rows[r].clsid) continue;
            module->classes.push_back({*rows[r].clsid, rows[r].category ? *rows[r].category : kNoCategory});
        }
        // Taken only for the append; the module's own functions above run without it. Entry order
        // becomes search order in CreateComponent.
        WBASELIB::WAutoLock lock(&m_ComponentLock);
        m_Components.push_back(std::move(module));
    }
}
