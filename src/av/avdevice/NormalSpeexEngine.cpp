/*
 * Captures through the audio manager held in manager_ and translates the engine interface into
 * WAudio_* calls. Settings reach the manager by two routes: SetParam and GetParam forward
 * caller-chosen ids that pass isEngineParam, while capture volume, mute and input type have
 * methods of their own that use fixed ids. Both routes need the manager to exist, so StartCapture,
 * SetParam and GetParam answer E_FAIL without one.
 */
#include "av/avdevice/NormalSpeexEngine.h"

#include "av/audio/WAudio.h"
#include "av/avdevice/AVDeviceLog.h"

namespace WAVDevice {
namespace {

constexpr int kParamCapVolumeAutoAdjust = 4103;
constexpr int kParamCapVolume = 4112;
constexpr int kParamCapMute = 4114;
constexpr int kParamCapInputType = 4117;

// The filter for caller-chosen ids, shared by SupportParam, SetParam and GetParam so that they
// agree. For example, 4100 and 4103 pass, but 4112 is refused with E_FAIL and can be set only
// through SetCapVolume.
bool isEngineParam(int id) {
    return (id >= 4097 && id <= 4100) || id == kParamCapVolumeAutoAdjust;
}

}  // namespace

CNormalSpeexEngine::CNormalSpeexEngine() : CAudioEngineBase("NormalSpeexEngine", true) {
    WLogPrintA("NormalSpeexEngine::Construction NormalSpeexEngine.\n");
}

CNormalSpeexEngine::~CNormalSpeexEngine() {
    WLogPrintA("NormalSpeexEngine::Destruction NormalSpeexEngine.\n");
}

HRESULT CNormalSpeexEngine::StartCapture(int device) {
    WLogPrintA("NormalSpeexEngine::Start Audio Capture Device %d.\n", device);
    if (manager_ &&
        WAudio_StartCapture(manager_, device, static_cast<CAudioEngineBase*>(this), &CaptureCallback)) {
        WLogPrintA("NormalSpeexEngine::Start Audio Capture Device %d OK.\n", device);
        return S_OK;
    }
    WLogPrintA("NormalSpeexEngine::Start Audio Capture Device %d Failed.\n", device);
    return E_FAIL;
}

HRESULT CNormalSpeexEngine::StopCapture() {
    WLogPrintA("NormalSpeexEngine::Stop Capture.\n");
    WAudio_StopCapture(manager_);
    return S_OK;
}

bool CNormalSpeexEngine::SupportParam(int id) {
    return isEngineParam(id);
}

HRESULT CNormalSpeexEngine::SetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    if (!manager_ || !isEngineParam(id)) return E_FAIL;
    return WAudio_SetParam(manager_, id, value, size) ? S_OK : E_FAIL;
}

HRESULT CNormalSpeexEngine::GetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    if (!manager_ || !isEngineParam(id)) return E_FAIL;
    return WAudio_GetParam(manager_, id, value, size) ? S_OK : E_FAIL;
}

HRESULT CNormalSpeexEngine::SetCapVolume(int volume) {
    return SetManagerParam(kParamCapVolume, volume);
}

HRESULT CNormalSpeexEngine::GetCapVolume(int* volume, int* max, int* min) {
    return GetManagerVolume(kParamCapVolume, volume, max, min);
}

HRESULT CNormalSpeexEngine::SetCapMute(int8_t mute) {
    WLogPrintA("NormalSpeexEngine::SetCapMute %d.\n", int(mute));
    return SetManagerParam(kParamCapMute, mute);
}

HRESULT CNormalSpeexEngine::GetCapMute(int8_t* mute) {
    return GetManagerMute(kParamCapMute, mute);
}

HRESULT CNormalSpeexEngine::SetCapInputType(uint32_t type) {
    return SetManagerParam(kParamCapInputType, int32_t(type));
}

// Reads into a signed local first, so *type keeps its old value when the manager call fails.
HRESULT CNormalSpeexEngine::GetCapInputType(uint32_t* type) {
    if (!type) return E_POINTER;
    int32_t v = 0;
    const HRESULT hr = GetManagerParam(kParamCapInputType, &v);
    if (SUCCEEDED(hr)) *type = uint32_t(v);
    return hr;
}

// Ends the manager while the object is still whole, then frees it. The engine must come from new,
// and the caller must not use the pointer afterwards.
HRESULT CNormalSpeexEngine::DeleteSelfObject() {
    DestroyManager();
    delete this;
    return S_OK;
}

}  // namespace WAVDevice
