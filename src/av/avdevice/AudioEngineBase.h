// What both audio engines share: the format, the audio manager (WAudio_Create) that plays and
// (for the normal engine) captures, the audio device's callback, and the play side, which is
// the same in both. Each engine's lines begin with its own name.
#pragma once

#include <cstdint>

#include "av/avdevice/IAudioEngine.h"
#include "av/avdevice/WaveFormat.h"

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

protected:
    // `name` begins every line ("NormalSpeexEngine", "PluginAudioEngine").
    explicit CAudioEngineBase(const char* name) : name_(name) {}
    ~CAudioEngineBase() override = default;

    // A manager parameter of 32 bits: 0, or 0x80004005 when refused or without a manager.
    HRESULT SetManagerParam(int id, int32_t value);
    HRESULT GetManagerParam(int id, int32_t* value);
    // The manager's capture callback: to the audio device's HandleCaptureCallback.
    static int CaptureCallback(void* user, uint64_t extra, uint8_t* data, uint32_t length);
    void DestroyManager();

    const char* const name_;
    tWAVEFORMATEX format_{};
    void* manager_ = nullptr;
    // Set by Init before any device starts; read on the manager's and plug-in's threads.
    IAudioEngineDataCallback* callback_ = nullptr;

private:
    static int PlayCallback(void* user, uint64_t extra, uint8_t* buffer, uint32_t length);
};

}  // namespace WAVDevice
