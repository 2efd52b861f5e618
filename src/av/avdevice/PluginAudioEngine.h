// The engine that captures from an outside plug-in (stream 1 of an IAVPlugin, registered with
// the device manager) and plays through the audio manager. It offers no parameters and no
// capture volume or mute. The lock keeps the plug-in from being detached while capture starts
// or stops; samples arrive on the plug-in's thread.
#pragma once

#include "av/avdevice/AudioEngineBase.h"
#include "interfaces/IAVPlugin.h"
#include "keystone/baselib/WLock.h"

namespace WAVDevice {

class CPluginAudioEngine final : public CAudioEngineBase {
public:
    // The stream of the plug-in that carries sound.
    static constexpr uint32_t kStream = 1;

    // `plugin` is borrowed until DetachAVPlugin or destruction.
    explicit CPluginAudioEngine(IAVPlugin* plugin);
    ~CPluginAudioEngine() override;

    HRESULT Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam& settings) override;
    HRESULT StartCapture(int device) override;
    HRESULT StopCapture() override;
    HRESULT SetParam(int id, void* value, int size) override;
    HRESULT GetParam(int id, void* value, int size) override;
    HRESULT SetCapVolume(int volume) override;
    HRESULT GetCapVolume(int* volume, int* max, int* min) override;
    HRESULT SetCapMute(int8_t mute) override;
    HRESULT GetCapMute(int8_t* mute) override;
    HRESULT SetCapInputType(uint32_t type) override;
    HRESULT GetCapInputType(uint32_t* type) override;
    bool SupportParam(int) override { return false; }
    HRESULT DeleteSelfObject() override;

    // Stops capture and forgets the plug-in (the device manager removes it).
    void DetachAVPlugin();

private:
    // The function the plug-in calls with each sample (`user` is the engine).
    static void OnPluginSample(AVPluginSample* sample, void* user);

    WBASELIB::WLock lock_;
    IAVPlugin* plugin_;
    // Filled from the format at Init, before the plug-in sees it; read on its thread.
    AVPluginAudioFormat record_{};
};

}  // namespace WAVDevice
