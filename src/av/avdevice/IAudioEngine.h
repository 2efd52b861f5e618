// An audio engine runs the capture and play devices for the audio device component and calls
// it back with captured PCM and for PCM to play. Results are 32-bit codes (0 success) except
// SupportParam. Calls come from the audio device under its engine lock; callbacks arrive on
// the engine's (the audio manager's or the plug-in's) threads.
#pragma once

#include <cstdint>

#include "keystone/framework/ResultCodes.h"

struct tWAVEFORMATEX;

namespace WAVDevice {

// Implemented by the audio device for its engine.
class IAudioEngineDataCallback {
public:
    // Fills `buffer`; the bytes filled.
    virtual int HandlePlayCallback(uint8_t* buffer, uint32_t length) = 0;
    // Takes a captured block; the bytes taken.
    virtual int HandleCaptureCallback(uint8_t* data, uint32_t length) = 0;

protected:
    ~IAudioEngineDataCallback() = default;
};

// The audio device's settings, handed to Init (the engines do not read it).
struct AudioParam {
    int8_t playRequested = 0;
    int32_t playDevice = -1;
    int8_t captureRequested = 0;
    int32_t captureDevice = -1;
    int32_t agc = 1;
    int32_t ans = 1;
    int32_t aec = 1;
    int32_t vad = 1;
    int32_t capVolumeAutoAdjust = 0;
    int8_t capMute = 0;
    int8_t playMute = 0;
};

class IAudioEngine {
public:
    virtual HRESULT StartCapture(int device) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int device) = 0;
    virtual HRESULT StopPlay() = 0;
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;
    virtual HRESULT SetCapVolume(int volume) = 0;
    virtual HRESULT GetCapVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT SetPlayVolume(int volume) = 0;
    virtual HRESULT GetPlayVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT SetCapMute(int8_t mute) = 0;
    virtual HRESULT GetCapMute(int8_t* mute) = 0;
    virtual HRESULT SetPlayMute(int8_t mute) = 0;
    virtual HRESULT GetPlayMute(int8_t* mute) = 0;
    virtual HRESULT SetCapInputType(uint32_t type) = 0;
    virtual HRESULT GetCapInputType(uint32_t* type) = 0;
    virtual bool SupportParam(int id) = 0;
    virtual HRESULT Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam& settings) = 0;
    virtual HRESULT StartAudioDevice(int captureDevice, int playDevice) = 0;
    virtual HRESULT StopAudioDevice() = 0;
    // Destroys the engine (the way the device manager ends it).
    virtual HRESULT DeleteSelfObject() = 0;
    virtual ~IAudioEngine() = default;
};

}  // namespace WAVDevice
