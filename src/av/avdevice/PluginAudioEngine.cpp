/*
 * Takes captured sound from stream kStream of a plug-in and hands it to the engine callback
 * without converting it. Init records the expected format, StartCapture gives that record to the
 * plug-in and registers OnPluginSample, and each sample is then checked against the same record.
 * lock_ guards the use of plugin_ when capture starts, stops or is detached. Once plugin_ is null,
 * capture cannot be started again.
 */
#include "av/avdevice/PluginAudioEngine.h"

#include <cstring>

#include "av/audio/WAudio.h"
#include "av/avdevice/AVDeviceLog.h"

namespace WAVDevice {

CPluginAudioEngine::CPluginAudioEngine(IAVPlugin* plugin)
    : CAudioEngineBase("PluginAudioEngine", false), plugin_(plugin) {
    WLogPrintA("PluginAudioEngine::Construction PluginAudioEngine.\n");
}

CPluginAudioEngine::~CPluginAudioEngine() {
    WLogPrintA("PluginAudioEngine::Destruction PluginAudioEngine.\n");
}

HRESULT CPluginAudioEngine::Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format,
                                 AudioParam& settings) {
    // Filled before the base Init runs, because StartCapture offers this record to the plug-in and
    // OnPluginSample compares against it.
    record_ = AVPluginAudioFormat{sizeof(AVPluginAudioFormat), format.wFormatTag, format.nSamplesPerSec,
                                  format.nChannels, format.wBitsPerSample};
    return CAudioEngineBase::Init(callback, format, settings);
}

HRESULT CPluginAudioEngine::StartCapture(int device) {
    WLogPrintA("PluginAudioEngine::Start Audio Capture Device %d.\n", device);
    WBASELIB::WAutoLock guard(&lock_);
    if (!plugin_) return E_NOINTERFACE;
    HRESULT hr = plugin_->SetStreamFormat(kStream, &record_, sizeof record_);
    if (FAILED(hr)) {
        WLogPrintA("PluginAudioEngine::Start Audio Capture Device %d Failed,hr = 0x%08x.\n", device,
                   unsigned(hr));
        return hr;
    }
    // The callback is registered after the format is accepted and before the stream is enabled, so
    // the first sample already has a receiver.
    plugin_->SetStreamCallback(kStream, &OnPluginSample, this);
    hr = plugin_->EnableStream(kStream, 1);
    WLogPrintA("PluginAudioEngine::Start Audio Capture Device %d OK.\n", device);
    return hr;
}

HRESULT CPluginAudioEngine::StopCapture() {
    WLogPrintA("PluginAudioEngine::Stop Capture.\n");
    WBASELIB::WAutoLock guard(&lock_);
    if (plugin_) {
        plugin_->EnableStream(kStream, 0);
        plugin_->SetStreamCallback(kStream, nullptr, nullptr);
    }
    return S_OK;
}

// A sample without a format is taken to be in the agreed one. A format that is given must match
// record_ in size and in every byte: with 16000 Hz recorded, a sample marked 48000 Hz is dropped,
// not resampled.
void CPluginAudioEngine::OnPluginSample(AVPluginSample* sample, void* user) {
    auto* engine = static_cast<CPluginAudioEngine*>(user);
    if (!sample || !engine) return;
    if (sample->format && (sample->formatSize != sizeof(AVPluginAudioFormat) ||
                           std::memcmp(sample->format, &engine->record_, sizeof(AVPluginAudioFormat)) != 0))
        return;
    if (engine->callback_ && sample->data)
        engine->callback_->HandleCaptureCallback(const_cast<uint8_t*>(sample->data), sample->length);
}

HRESULT CPluginAudioEngine::SetParam(int, void* value, int) {
    return value ? E_FAIL : E_POINTER;
}
HRESULT CPluginAudioEngine::GetParam(int, void* value, int) {
    return value ? E_FAIL : E_POINTER;
}
HRESULT CPluginAudioEngine::SetCapVolume(int) {
    return E_NOTIMPL;
}

// Fills in the range 0 to 100 and volume 0 although it answers E_NOTIMPL, and skips null pointers.
HRESULT CPluginAudioEngine::GetCapVolume(int* volume, int* max, int* min) {
    if (volume) *volume = 0;
    if (max) *max = 100;
    if (min) *min = 0;
    return E_NOTIMPL;
}

HRESULT CPluginAudioEngine::SetCapMute(int8_t mute) {
    WLogPrintA("PluginAudioEngine::SetCapMute %d.\n", int(mute));
    return E_NOTIMPL;
}

HRESULT CPluginAudioEngine::GetCapMute(int8_t* mute) {
    return mute ? E_NOTIMPL : E_POINTER;
}
HRESULT CPluginAudioEngine::SetCapInputType(uint32_t) {
    return E_NOTIMPL;
}
HRESULT CPluginAudioEngine::GetCapInputType(uint32_t* type) {
    return type ? E_NOTIMPL : E_POINTER;
}

// StopCapture takes lock_ again on the same thread, so this relies on WLock being re-entrant. A
// second call finds plugin_ null and changes nothing.
void CPluginAudioEngine::DetachAVPlugin() {
    WBASELIB::WAutoLock guard(&lock_);
    StopCapture();
    plugin_ = nullptr;
}

HRESULT CPluginAudioEngine::DeleteSelfObject() {
    DestroyManager();
    // Must come before the delete, because the plug-in holds this object as the user pointer of
    // its callback until StopCapture clears it.
    DetachAVPlugin();
    delete this;
    return S_OK;
}

}  // namespace WAVDevice
