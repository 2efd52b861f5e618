// The engine that captures and plays through the audio manager (WAudio_*), with echo
// cancellation, noise suppression, gain control and voice detection in its processor.
#pragma once

#include "av/avdevice/AudioEngineBase.h"

namespace WAVDevice {

class CNormalSpeexEngine final : public CAudioEngineBase {
public:
    CNormalSpeexEngine();
    ~CNormalSpeexEngine() override;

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
    // AEC, ANS, VAD, AGC (4097-4100) and the capture-volume auto-adjust flag (4103).
    bool SupportParam(int id) override;
    HRESULT DeleteSelfObject() override;
};

}  // namespace WAVDevice
