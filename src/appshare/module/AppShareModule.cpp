/*
 * Connects the sharing host and the viewer to the component framework. PMDll_AppShare hands out
 * the entry functions, and WDllCreateComponent_AppShare creates components from the template
 * table. The "vncmp" log is state shared by creation and unloading: the first creation that
 * manages to open it publishes it, later ones reuse it, and the unload query releases it once the
 * framework agrees. The two print forwarders write to the framework's log instead.
 */
#include "appshare/module/AppShareModule.h"

#include <cstdarg>
#include <mutex>

#include "appshare/host/VncHostMP.h"
#include "appshare/rfb/params/ComponentLogger.h"
#include "appshare/view/VncViewMP.h"
#include "appshare/vncmp/VncMpLog.h"
#include "av/video/WVideo.h"
#include "keystone/framework/FrameLog.h"

namespace {

// Level and output of the "vncmp" log.
constexpr int kVncMpLogLevel = 3;
constexpr int kVncMpLogMode = kWLogModeFile;

// Guards opening and releasing the module log against creations on other threads.
std::mutex g_moduleLogLock;

}  // namespace

const char kAppShareVersionText[] = "03.08.05.00";

const ComponentTemplate g_ComponentTemplates_AppShare[] = {
    {"VncHostMP", &CLSID_VncHostMP, nullptr, &CVncHostMP::CreateInstance},
    {"VncViewMP", &CLSID_VncViewMP, nullptr, &CVncViewMP::CreateInstance},
};
// Derived from the array, so an added row is counted without a change here; the two rows give 2.
const int32_t g_cComponentTemplates_AppShare =
    static_cast<int32_t>(sizeof g_ComponentTemplates_AppShare / sizeof g_ComponentTemplates_AppShare[0]);

HRESULT PMDll_AppShare(ComponentDll* table) {
    if (!table) return E_POINTER;
    // The caller has to set the size before the call. The match is exact, so a larger table is
    // refused as well as a smaller one.
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_AppShare;
    table->GetComponentObject = WDllGetComponentObject_AppShare;
    table->CanUnloadNow = WDllCanUnloadNow_AppShare;
    table->CreateComponent = WDllCreateComponent_AppShare;
    return S_OK;
}

HRESULT WDllGetInfo_AppShare(uint32_t* version, uint32_t* second, uint32_t* third) {
    if (version) *version = kComponentModuleVersion;
    if (second) *second = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_AppShare(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_AppShare;
    if (count) *count = g_cComponentTemplates_AppShare;
    return S_OK;
}

HRESULT WDllCanUnloadNow_AppShare() {
    const HRESULT hr = CPDllCanUnloadNow();
    // Any answer but S_OK is passed on with the log left open, since live components may still
    // write to it.
    if (hr != S_OK) return hr;
    std::lock_guard<std::mutex> guard(g_moduleLogLock);
    // The exchange empties the shared pointer before the release, so a later load finds null and a
    // second query releases nothing. The next creation opens the log afresh.
    if (IWLog* log = g_pVncMpLog.exchange(nullptr)) {
        // This logger was given the same log at creation, so it is detached before the release.
        rfb::vncmpLogger.setLog(nullptr);
        FWReleaseExLogger(log);
    }
    return S_OK;
}

HRESULT WDllCreateComponent_AppShare(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                     IComponentFactory* factory, void** out) {
    {
        // The log is opened once and held until the module may unload; opening it again on
        // every creation would take a reference each time that nobody gives back.
        std::lock_guard<std::mutex> guard(g_moduleLogLock);
        // A failed open leaves the pointer null: this creation goes on without the log and the
        // next one tries again.
        if (!g_pVncMpLog.load()) {
            IWLog* log = nullptr;
            if (FWInitExLogger(factory, L"vncmp", kVncMpLogLevel, kVncMpLogMode, &log) == S_OK && log) {
                g_pVncMpLog.store(log);
                rfb::vncmpLogger.setLog(log);
            }
        }
    }
    // Screen sharing encodes through the video library, which then logs where this module does.
    WVideo_Initialize(nullptr, &WVncLogPrintA);
    VncMpLogPrint("Create WncMP Component,Version = %s.\n", kAppShareVersionText);
    // The log lock is already released here, so a creation that leads to another one in this
    // module does not deadlock on it.
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_AppShare,
                                 g_cComponentTemplates_AppShare);
}

void WVncLogPrintA(const char* format, ...) {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // changes the global in between.
    IWLog* log = g_pFrameLog.load();
    if (!log || !format) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

void WVncLogPrintW(const wchar_t* format, ...) {
    IWLog* log = g_pFrameLog.load();
    if (!log || !format) return;
    va_list args;
    va_start(args, format);
    log->RealPrintW2(format, args);
    va_end(args);
}
