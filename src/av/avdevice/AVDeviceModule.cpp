/*
 * Connects the device components to the component framework. PMDll_WAVDevice fills the framework's
 * table with the module's entry points, and through these the framework reads the template rows,
 * creates components and asks whether the module may unload. Creation prepares the log, the
 * library printers, the sound backend and the device manager before it turns to the requested
 * class. The unload query undoes the manager and the log in that order, and a later creation can
 * open the log again.
 */
#include "av/avdevice/AVDeviceModule.h"

#include <mutex>

#include "av/audio/AudioLog.h"
#include "av/audiofilter/AudioFilterLog.h"
#include "av/avdevice/AVDeviceLog.h"
#include "av/avdevice/AudioDevice.h"
#include "av/avdevice/AudioGroupWrap.h"
#include "av/avdevice/AudioProcessWrap.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "av/avdevice/IAudioGroup.h"
#include "av/avdevice/IAudioProcessor.h"
#include "av/avdevice/VideoDevice.h"
#include "av/avdevice/VideoRenderManager.h"
#include "av/video/WVideo.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameUnknown.h"
#include "platform/audio/PulseAudioDevice.h"

namespace {

constexpr int kModuleLogLevel = 3;
constexpr int kModuleLogMode = kWLogModeFile;

// Guards opening and releasing the module log against creations on other threads.
std::mutex g_moduleLock;
// Read and changed under g_moduleLock; WLogPrintA and WLogPrintW use the separate atomic pointer
// set by SetModuleLog, so printing does not take this lock.
IWLog* g_pModuleLog = nullptr;
// Always null in this system: nothing is loaded from a file.
void* const g_hModule = nullptr;
// Not reset on unload, so the backend is registered once per process even if the log is closed and
// opened again.
std::once_flag g_soundBackend;

}  // namespace

const char kAVDeviceVersionText[] = "03.10.xx";

// The manager's row uses CreateComponent because its CreateInstance has another signature, the one
// WDllCreateComponent_WAVDevice calls directly.
const ComponentTemplate g_ComponentTemplates_WAVDevice[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &WAVDevice::CVideoRenderManager::CreateInstance},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &WAVDevice::CVideoDevice::CreateInstance},
    {"GlobalDeviceManager", &CLSID_AVDevManager, nullptr, &WAVDevice::CGlobalDeviceManager::CreateComponent},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &WAVDevice::CAudioDevice::CreateInstance},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &WAVDevice::CAudioProcessWrap::CreateInstance},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &WAVDevice::CAudioGroupWrap::CreateInstance},
};
// Computed from the array, so a new row is counted without a change here.
const int32_t g_cComponentTemplates_WAVDevice =
    static_cast<int32_t>(sizeof g_ComponentTemplates_WAVDevice / sizeof g_ComponentTemplates_WAVDevice[0]);

HRESULT PMDll_WAVDevice(ComponentDll* table) {
    if (!table) return E_POINTER;
    // The size must match exactly; otherwise the table is left as it was.
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_WAVDevice;
    table->GetComponentObject = WDllGetComponentObject_WAVDevice;
    table->CanUnloadNow = WDllCanUnloadNow_WAVDevice;
    table->CreateComponent = WDllCreateComponent_WAVDevice;
    return S_OK;
}

HRESULT WDllGetInfo_WAVDevice(uint32_t* version, uint32_t* kind, uint32_t* reserved) {
    // Each output is optional, and a null pointer is skipped.
    if (version) *version = kComponentModuleVersion;
    if (kind) *kind = 1;
    if (reserved) *reserved = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_WAVDevice(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_WAVDevice;
    if (count) *count = g_cComponentTemplates_WAVDevice;
    return S_OK;
}

HRESULT WDllCreateComponent_WAVDevice(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                      IComponentFactory* factory, void** out) {
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        // A failed opening leaves this null, so the next creation tries again, while the current
        // one carries on without a log.
        if (!g_pModuleLog) {
            IWLog* log = nullptr;
            if (FWInitExLogger(factory, L"AVDevice", kModuleLogLevel, kModuleLogMode, &log) == S_OK && log) {
                g_pModuleLog = log;
                WAVDevice::SetModuleLog(log);
            }
        }
    }
    // These hooks are set on each creation, whether or not the log opened; WLogPrintA itself looks
    // up the current log, so they need no change when it is replaced.
    WVideo_Initialize(g_hModule, &WAVDevice::WLogPrintA);
    WAudio_SetLogFunc(&WAVDevice::WLogPrintA);
    WAudioFilter_SetLogFunc(&WAVDevice::WLogPrintA);
    // Sound starts with the module's first component; the synthetic device of the tests
    // registers at a higher priority and still wins.
    std::call_once(g_soundBackend, [] { platform::registerPulseAudioBackend(); });
    WAVDevice::WLogPrintA("WDllCreateComponent,Module Version = %s.\n", kAVDeviceVersionText);

    HRESULT made = E_FAIL;
    // The manager must exist before any component is made. Both the return value and the HRESULT
    // are checked, and on failure the caller's pointer is cleared so that it holds no stale
    // object.
    if (!WAVDevice::CGlobalDeviceManager::CreateInstance(nullptr, factory, &made) || FAILED(made)) {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_WAVDevice,
                                 g_cComponentTemplates_WAVDevice);
}

HRESULT WDllCanUnloadNow_WAVDevice() {
    // The answer is taken before anything is released, so it describes the state with the manager
    // still present, and the release below does not alter it.
    const HRESULT answer = CPDllCanUnloadNow();
    const int32_t live = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive();
    WAVDevice::WLogPrintA("ObjectsActive:%d.\n", int(live));
    // A single live object is taken to be the device manager, which the module itself holds; with
    // more than one, components are still in use and nothing is torn down.
    if (live == 1) {
        WAVDevice::WLogPrintA("Unload Module.\n");
        std::lock_guard<std::mutex> guard(g_moduleLock);
        // The manager's last lines still reach the log; then the log goes.
        WAVDevice::CGlobalDeviceManager::ReleaseInstance();
        // The printers lose the log before it is released, so later lines are dropped instead of
        // reaching a released object.
        WAVDevice::SetModuleLog(nullptr);
        if (IWLog* log = g_pModuleLog) {
            // Clearing the pointer lets the next creation open a new log.
            g_pModuleLog = nullptr;
            FWReleaseExLogger(log);
        }
    }
    return answer;
}
