// What both audio engines share: the format, the audio manager (WAudio_Create) that plays and
// (for the normal engine) captures, the audio device's callback, and the play side, which is
// the same in both. Each engine's lines begin with its own name.
#pragma once

#include <cstdint>

#include "av/avdevice/IAudioEngine.h"
#include "interfaces/WaveFormat.h"

namespace WAVDevice {

class CAudioEngineBase : public IAudioEngine {
public:
    HRESULT Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam& settings) override;
    HRESULT StartPlay(int device) override;
    HRESULT StopPlay() override;
    HRESULT SetPlayVolume(int volume) override;
    HRESULT GetPlayVolume(int* volume, int* max, int* min) override;
    HRESULT SetPlayMute(int8_t mute) override;
    HRESULT GetPlayMute(int8_t* mute) override;
    // Starts capture and play, each logging its own result; 0.
    HRESULT StartAudioDevice(int captureDevice, int playDevice) override;
    HRESULT StopAudioDevice() override;

protected:
    // `name` begins every line ("NormalSpeexEngine", "PluginAudioEngine"). An engine that
    // captures through the manager refuses to start its devices without one.
    CAudioEngineBase(const char* name, bool capturesThroughManager)
        : name_(name), capturesThroughManager_(capturesThroughManager) {}
    ~CAudioEngineBase() override = default;

    // A manager parameter of 32 bits: 0, or 0x80004005 when refused or without a manager.
    HRESULT SetManagerParam(int id, int32_t value);
    HRESULT GetManagerParam(int id, int32_t* value);
    // A volume parameter: max 100 and min 0 always, the volume when the manager gives it.
    HRESULT GetManagerVolume(int id, int* volume, int* max, int* min);
    // A mute parameter: 0x80004003 for a null pointer, 0x80004005 without a manager.
    HRESULT GetManagerMute(int id, int8_t* mute);
    // The manager's capture callback: to the audio device's HandleCaptureCallback.
    static int CaptureCallback(void* user, uint64_t extra, uint8_t* data, uint32_t length);
    void DestroyManager();

    const char* const name_;
    const bool capturesThroughManager_;
    tWAVEFORMATEX format_{};
    void* manager_ = nullptr;
    // Set by Init before any device starts; read on the manager's and plug-in's threads.
    IAudioEngineDataCallback* callback_ = nullptr;

private:
    static int PlayCallback(void* user, uint64_t extra, uint8_t* buffer, uint32_t length);
};

}  // namespace WAVDevice
