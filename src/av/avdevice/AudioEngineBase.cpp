/*
 * Runs one audio manager on behalf of an engine: opens it for a wave format, starts and stops
 * playback, and carries playback volume and mute as numbered 32-bit parameters. Init has to come
 * first, because it stores the callback and creates the manager that the later calls hand to the
 * audio library. From then on sound moves by callback: the library calls a static function with
 * the engine as its user pointer, and that function passes the buffer on. The derived engine
 * supplies StartCapture and StopCapture.
 */
#include "av/avdevice/AudioEngineBase.h"

#include "av/audio/WAudio.h"
#include "av/avdevice/AVDeviceLog.h"

namespace WAVDevice {
namespace {

constexpr int kParamPlayVolume = 4113;
constexpr int kParamPlayMute = 4115;
// Mute is written under 4115 but read back under 4116, whereas volume uses 4113 in both
// directions.
constexpr int kParamGetPlayMute = 4116;
constexpr int kVolumeMax = 100;
constexpr int kVolumeMin = 0;

}  // namespace

HRESULT CAudioEngineBase::Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam&) {
    WLogPrintA("%s::use normal audio module.\n", name_);
    callback_ = callback;
    format_ = format;
    manager_ = WAudio_Create(format);
    if (!manager_) {
        WLogPrintA("%s::WAudio_Create Failed.\n", name_);
        return E_FAIL;
    }
    return S_OK;
}

void CAudioEngineBase::DestroyManager() {
    WAudio_Destroy(manager_);
    // With the handle cleared, a later StartPlay or GetManagerMute stops at its own null check and
    // returns E_FAIL.
    manager_ = nullptr;
}

int CAudioEngineBase::CaptureCallback(void* user, uint64_t, uint8_t* data, uint32_t length) {
    auto* engine = static_cast<CAudioEngineBase*>(user);
    return engine->callback_ ? engine->callback_->HandleCaptureCallback(data, length) : 0;
}

int CAudioEngineBase::PlayCallback(void* user, uint64_t, uint8_t* buffer, uint32_t length) {
    // The user pointer is the `this` that StartPlay registered, so the engine must outlive its
    // playback. Without a callback the buffer is left untouched and 0 is returned.
    auto* engine = static_cast<CAudioEngineBase*>(user);
    return engine->callback_ ? engine->callback_->HandlePlayCallback(buffer, length) : 0;
}

HRESULT CAudioEngineBase::StartPlay(int device) {
    WLogPrintA("%s::Start Audio Play Device %d.\n", name_, device);
    if (manager_ && WAudio_StartPlay(manager_, device, this, &PlayCallback)) {
        WLogPrintA("%s::Start Audio Play Device %d OK.\n", name_, device);
        return S_OK;
    }
    WLogPrintA("%s::Start Audio Play Device %d Failed.\n", name_, device);
    return E_FAIL;
}

HRESULT CAudioEngineBase::StopPlay() {
    WLogPrintA("%s::Stop Play.\n", name_);
    WAudio_StopPlay(manager_);
    return S_OK;
}

HRESULT CAudioEngineBase::SetManagerParam(int id, int32_t value) {
    return WAudio_SetParam(manager_, id, &value, sizeof value) ? S_OK : E_FAIL;
}

HRESULT CAudioEngineBase::GetManagerParam(int id, int32_t* value) {
    return WAudio_GetParam(manager_, id, value, sizeof *value) ? S_OK : E_FAIL;
}

HRESULT CAudioEngineBase::SetPlayVolume(int volume) {
    return SetManagerParam(kParamPlayVolume, volume);
}

HRESULT CAudioEngineBase::GetManagerVolume(int id, int* volume, int* max, int* min) {
    // The limits are written before the manager is asked. If the read then fails, max and min hold
    // 100 and 0 while *volume keeps the caller's old value.
    if (max) *max = kVolumeMax;
    if (min) *min = kVolumeMin;
    int32_t v = 0;
    const HRESULT hr = GetManagerParam(id, &v);
    if (SUCCEEDED(hr) && volume) *volume = v;
    return hr;
}

HRESULT CAudioEngineBase::GetManagerMute(int id, int8_t* mute) {
    if (!mute) return E_POINTER;
    if (!manager_) return E_FAIL;
    int32_t v = 0;
    const HRESULT hr = GetManagerParam(id, &v);
    if (SUCCEEDED(hr)) *mute = int8_t(v);
    return hr;
}

HRESULT CAudioEngineBase::GetPlayVolume(int* volume, int* max, int* min) {
    return GetManagerVolume(kParamPlayVolume, volume, max, min);
}

HRESULT CAudioEngineBase::SetPlayMute(int8_t mute) {
    WLogPrintA("%s::SetPlayMute %d.\n", name_, int(mute));
    return SetManagerParam(kParamPlayMute, mute);
}

HRESULT CAudioEngineBase::GetPlayMute(int8_t* mute) {
    return GetManagerMute(kParamGetPlayMute, mute);
}

HRESULT CAudioEngineBase::StartAudioDevice(int captureDevice, int playDevice) {
    WLogPrintA("%s::Start Audio Device,CapDev = %d,PlayDev = %d.\n", name_, captureDevice, playDevice);
    // An engine that does not capture through the manager passes this check without one:
    // StartCapture still runs, and StartPlay alone logs a failure.
    if (capturesThroughManager_ && !manager_) {
        WLogPrintA("%s::Start Audio Device Failed,CapDev = %d,PlayDev = %d.\n", name_, captureDevice,
                   playDevice);
        return E_FAIL;
    }
    // Each start logs its own result; the device goes on with whichever runs.
    StartCapture(captureDevice);
    StartPlay(playDevice);
    return S_OK;
}

HRESULT CAudioEngineBase::StopAudioDevice() {
    WLogPrintA("%s::Stop Audio Device.\n", name_);
    StopCapture();
    StopPlay();
    return S_OK;
}

}  // namespace WAVDevice
