// The audio device component: capture and playback devices, echo cancellation and the other
// capture settings, volumes and mutes, and one play-out source per remote stream that the
// media transport writes received packets into. Results are 32-bit codes (0 success) unless
// an operation says otherwise.
#pragma once

#include <cstdint>

#include "keystone/framework/Unknown.h"

struct tWAVEFORMATEX;
class IPlaySyncTime;

inline constexpr _GUID CLSID_AudioDevice = {
    0xF0645FDB, 0xA8E3, 0x45BD, {0x8C, 0x1A, 0x54, 0x23, 0x7A, 0x1F, 0x6E, 0xBF}};
inline constexpr _GUID IID_IAudioDevice = {
    0xDC26810D, 0xD3CC, 0x48BF, {0x94, 0xBB, 0xE5, 0x6B, 0x7F, 0xAE, 0x58, 0xBA}};
inline constexpr _GUID IID_IAudioEncSource = {
    0x557CA888, 0x1602, 0x4CCB, {0xB7, 0x37, 0x1A, 0xFE, 0x31, 0xE6, 0x6F, 0xA9}};

// Parameter ids of SetParam and GetParam: 32-bit values, except AUDIO_PARAM_CAPVOLUME_AUTOADJUST,
// which callers pass as one byte.
enum AudioParamType : int {
    AUDIO_PARAM_AEC = 4097,
    AUDIO_PARAM_ANS = 4098,
    AUDIO_PARAM_VAD = 4099,
    AUDIO_PARAM_AGC = 4100,
    AUDIO_PARAM_ENCODER = 4102,
    AUDIO_PARAM_CAPVOLUME_AUTOADJUST = 4103,
};

// Kinds of play-out source: encoded packets (no format needed) or raw PCM (its input format).
enum _AudioSourceType : int {
    AUDIO_SOURCE_ENCODED = 1,
    AUDIO_SOURCE_RAW = 2,
};

// Receives encoded capture packets, raw capture blocks or the mixed playback, by registration.
class IAudioDataSink {
public:
    virtual void OnAudioData(uint8_t* data, uint32_t length, uint64_t user) = 0;

protected:
    ~IAudioDataSink() = default;
};

class IAudioDevice : public IUnknown {
public:
    virtual int GetCapDevicesCount() = 0;
    // Writes at most `capacity` characters of the name of device `index`.
    virtual HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t capacity) = 0;
    virtual int GetPlayDevicesCount() = 0;
    virtual HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t capacity) = 0;
    virtual int GetEncoderCount() = 0;
    virtual HRESULT GetEncoderInfo(int index, int* id, int* bitRate, wchar_t* name, uint32_t capacity) = 0;
    virtual HRESULT StartCapture(int device) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int device) = 0;
    virtual HRESULT StopPlay() = 0;
    virtual HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemoveCapDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemovePlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) = 0;
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;
    // The new source's id; 0 on failure.
    virtual uint32_t AddSource(_AudioSourceType kind, const tWAVEFORMATEX* format) = 0;
    virtual HRESULT SetSyncTime(uint32_t source, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveSource(uint32_t source) = 0;
    // 1 when the source exists, else 0.
    virtual int SourceIsExist(uint32_t source) = 0;
    virtual HRESULT WriteSource(uint32_t source, uint8_t* data, uint32_t length) = 0;
    virtual HRESULT SetSourceVolume(uint32_t source, int volume) = 0;
    virtual HRESULT GetSourceVolume(uint32_t source, int* volume, int* max, int* min) = 0;
    virtual HRESULT GetSourceEnergy(uint32_t source, int* energy, int* max, int* min) = 0;
    virtual HRESULT GetCapEnergy(int* energy, int* max, int* min) = 0;
    virtual HRESULT GetPlayEnergy(int* energy, int* max, int* min) = 0;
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
    virtual HRESULT SetPlayLocal(int8_t on) = 0;
    virtual HRESULT GetPlayLocal(int8_t* on) = 0;
    // Mutes the playback of received audio in software.
    virtual HRESULT SetPlaySoftMute(int8_t mute) = 0;
    virtual HRESULT GetPlaySoftMute(int8_t* mute) = 0;
    // The engine kind used when the engine is next created.
    virtual HRESULT SetAudioEngine(int kind) = 0;
    virtual HRESULT StartAudioDevice(int captureDevice, int playDevice) = 0;
    virtual HRESULT StopAudioDevice() = 0;
    virtual HRESULT AddRawCapDataSink(IAudioDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemoveRawCapDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetRawDataFormat(tWAVEFORMATEX* format) = 0;

protected:
    ~IAudioDevice() = default;
};

// The audio device as a source of encoded capture packets: the media transport registers
// its senders here. SetParam and GetParam are those of IAudioDevice.
class IAudioEncSource : public IUnknown {
public:
    virtual HRESULT AddDataSink(IAudioDataSink* sink, uint64_t user) = 0;
    virtual HRESULT RemoveDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;
    // 0 stops delivery to the capture and raw-capture sinks (not to play-local); any other
    // value resumes it.
    virtual HRESULT EnableDataOutput(int8_t on) = 0;

protected:
    ~IAudioEncSource() = default;
};
