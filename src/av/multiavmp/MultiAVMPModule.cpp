#include "av/multiavmp/MultiAVMPModule.h"

#include <mutex>

#include "av/multiavmp/AVAutoAdjustParam.h"
#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/MultiAVMP_Impl.h"
#include "interfaces/IMultiAVMP.h"
#include "keystone/framework/FrameLog.h"

namespace {

// The registration table of an ordinary module is 40 bytes: its size and four functions.
constexpr uint32_t kModuleTableSize = 40;
static_assert(kModuleTableSize == kComponentDllBasicSize, "the basic registration table is 40 bytes");

// Level and output of the "avnet" log.
constexpr int kAVNetLogLevel = 3;
constexpr int kAVNetLogMode = kWLogModeFile;

// Guards opening and releasing the module log against creations on other threads.
std::mutex g_moduleLogLock;

}  // namespace

const ComponentTemplate g_ComponentTemplates_WMultiAVMP[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, WMultiAVMP::CMultiAVMP_Impl::CreateInstance},
};
const int32_t g_cComponentTemplates_WMultiAVMP =
    static_cast<int32_t>(sizeof g_ComponentTemplates_WMultiAVMP / sizeof g_ComponentTemplates_WMultiAVMP[0]);

HRESULT PMDll_WMultiAVMP(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->size != kModuleTableSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_WMultiAVMP;
    table->GetComponentObject = WDllGetComponentObject_WMultiAVMP;
    table->CanUnloadNow = WDllCanUnloadNow_WMultiAVMP;
    table->CreateComponent = WDllCreateComponent_WMultiAVMP;
    return S_OK;
}

HRESULT WDllGetInfo_WMultiAVMP(uint32_t* version, uint32_t* count, uint32_t* flags) {
    if (version) *version = kComponentModuleVersion;
    if (count) *count = 1;
    if (flags) *flags = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_WMultiAVMP(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_WMultiAVMP;
    if (count) *count = g_cComponentTemplates_WMultiAVMP;
    return S_OK;
}

HRESULT WDllCanUnloadNow_WMultiAVMP() {
    const HRESULT hr = CPDllCanUnloadNow();
    if (hr != S_OK) return hr;
    std::lock_guard<std::mutex> guard(g_moduleLogLock);
    if (IWLog* log = WMultiAVMP::g_pAVNetLog.exchange(nullptr)) FWReleaseExLogger(log);
    return S_OK;
}

HRESULT WDllCreateComponent_WMultiAVMP(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                       IComponentFactory* factory, void** out) {
    {
        // Opened once and held until the module may unload.
        std::lock_guard<std::mutex> guard(g_moduleLogLock);
        if (!WMultiAVMP::g_pAVNetLog.load()) {
            IWLog* log = nullptr;
            if (FWInitExLogger(factory, L"avnet", kAVNetLogLevel, kAVNetLogMode, &log) == S_OK && log)
                WMultiAVMP::g_pAVNetLog.store(log);
        }
    }
    // The adjusters' thresholds follow "qos.data" as it is when a component is made.
    WMultiAVMP::CAVAutoAdjustParam::InitParam();
    WMultiAVMP::CAVAutoAdjustParam::LoadParam();
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_WMultiAVMP,
                                 g_cComponentTemplates_WMultiAVMP);
}
