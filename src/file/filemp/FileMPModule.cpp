#include "file/filemp/FileMPModule.h"

#include <mutex>

#include "file/filemp/FileMP.h"
#include "file/filemp/FileMPLog.h"
#include "keystone/framework/FrameLog.h"

namespace {

// Level and output of the "fileMP" log.
constexpr int kFileMPLogLevel = 3;
constexpr int kFileMPLogMode = kWLogModeFile;

// Guards opening and releasing the module log against creations on other threads.
std::mutex g_moduleLogLock;

}  // namespace

const ComponentTemplate g_ComponentTemplates_FileMP[] = {
    {"FileMP", &CLSID_FileMP2, nullptr, &CFileMP::CreateInstance},
};
const int32_t g_cComponentTemplates_FileMP =
    static_cast<int32_t>(sizeof g_ComponentTemplates_FileMP / sizeof g_ComponentTemplates_FileMP[0]);

HRESULT PMDll_FileMP(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_FileMP;
    table->GetComponentObject = WDllGetComponentObject_FileMP;
    table->CanUnloadNow = WDllCanUnloadNow_FileMP;
    table->CreateComponent = WDllCreateComponent_FileMP;
    return S_OK;
}

HRESULT WDllGetInfo_FileMP(uint32_t* version, uint32_t* componentCount, uint32_t* third) {
    if (version) *version = kComponentModuleVersion;
    if (componentCount) *componentCount = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_FileMP(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_FileMP;
    if (count) *count = g_cComponentTemplates_FileMP;
    return S_OK;
}

HRESULT WDllCanUnloadNow_FileMP() {
    const HRESULT hr = CPDllCanUnloadNow();
    if (hr != S_OK) return hr;
    std::lock_guard<std::mutex> guard(g_moduleLogLock);
    if (IWLog* log = g_pFileMPLog.exchange(nullptr)) FWReleaseExLogger(log);
    return S_OK;
}

HRESULT WDllCreateComponent_FileMP(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                   IComponentFactory* factory, void** out) {
    {
        // Opened once and held until the module may unload; the first opening of the name in
        // the process wins.
        std::lock_guard<std::mutex> guard(g_moduleLogLock);
        if (!g_pFileMPLog.load()) {
            IWLog* log = nullptr;
            if (FWInitExLogger(factory, L"fileMP", kFileMPLogLevel, kFileMPLogMode, &log) == S_OK && log)
                g_pFileMPLog.store(log);
        }
    }
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_FileMP,
                                 g_cComponentTemplates_FileMP);
}
