// The audio device component ("AudioDevice"): an audio engine made on demand through the
// device manager, a capture processor that encodes captured PCM, a mixing group with one
// play-out source per remote user, three sink lists and a worker thread that encodes away from
// the engine's capture thread. Every stream inside is 16000 Hz, mono, 16-bit PCM.
//
// Threads: the engine's capture and play threads call the two callbacks, the worker encodes
// and delivers to the capture and raw-capture sinks, callers use the interfaces. The engine
// lock (recursive) guards the engine; each sink list has its own lock, held while its sinks
// are called; the flags read by the callbacks and the worker are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "av/audiofilter/AudioGroup.h"
#include "av/audiofilter/AudioProcesser.h"
#include "av/avdevice/IAudioEngine.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/WaveFormat.h"
#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WPoolTemplate.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/FrameUnknown.h"

namespace WAVDevice {

class CGlobalDeviceManager;

// A pooled block: captured PCM (kind 1) or played PCM (kind 2).
class CAudioBuffer : public WBASELIB::WFlexBuffer {
public:
    uint32_t m_dwType = 0;
};

struct AudioSinkItem {
    IAudioDataSink* pSink;
    uint64_t dwUserData;
};

class CAudioDevice final : public IAudioDevice,
                           public IAudioEncSource,
                           public IAudioEngineDataCallback,
                           public FRAMEWORKSDK::CFrameUnknown,
                           public WBASELIB::WThread {
public:
    static constexpr uint32_t kPoolBuffers = 16;
    static constexpr uint32_t kAccumulationBytes = 32000;
    static constexpr uint32_t kChunkBytes = 1280;  // two 20 ms frames
    static constexpr uint32_t kPacketBytes = 512;
    static constexpr uint32_t kFrameBytes = 640;

    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);
    CAudioDevice(IUnknown* outer, IComponentFactory* factory, HRESULT* result);
    ~CAudioDevice() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // IAudioDevice
    int GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t capacity) override;
    int GetPlayDevicesCount() override;
    HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t capacity) override;
    int GetEncoderCount() override;
    HRESULT GetEncoderInfo(int index, int* id, int* bitRate, wchar_t* name, uint32_t capacity) override;
    HRESULT StartCapture(int device) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(int device) override;
    HRESULT StopPlay() override;
    HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t user) override;
    HRESULT RemoveCapDataSink(IAudioDataSink* sink) override;
    HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t user) override;
    HRESULT RemovePlayDataSink(IAudioDataSink* sink) override;
    HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) override;
    HRESULT SetParam(int id, void* value, int size) override;
    HRESULT GetParam(int id, void* value, int size) override;
    uint32_t AddSource(_AudioSourceType kind, const tWAVEFORMATEX* format) override;
    HRESULT SetSyncTime(uint32_t source, IPlaySyncTime* clock) override;
    HRESULT RemoveSource(uint32_t source) override;
    int SourceIsExist(uint32_t source) override;
    HRESULT WriteSource(uint32_t source, uint8_t* data, uint32_t length) override;
    HRESULT SetSourceVolume(uint32_t source, int volume) override;
    HRESULT GetSourceVolume(uint32_t source, int* volume, int* max, int* min) override;
    HRESULT GetSourceEnergy(uint32_t source, int* energy, int* max, int* min) override;
    HRESULT GetCapEnergy(int* energy, int* max, int* min) override;
    HRESULT GetPlayEnergy(int* energy, int* max, int* min) override;
    HRESULT SetCapVolume(int volume) override;
    HRESULT GetCapVolume(int* volume, int* max, int* min) override;
    HRESULT SetPlayVolume(int volume) override;
    HRESULT GetPlayVolume(int* volume, int* max, int* min) override;
    HRESULT SetCapMute(int8_t mute) override;
    HRESULT GetCapMute(int8_t* mute) override;
    HRESULT SetPlayMute(int8_t mute) override;
    HRESULT GetPlayMute(int8_t* mute) override;
    HRESULT SetCapInputType(uint32_t type) override;
    HRESULT GetCapInputType(uint32_t* type) override;
    HRESULT SetPlayLocal(int8_t on) override;
    HRESULT GetPlayLocal(int8_t* on) override;
    HRESULT SetPlaySoftMute(int8_t mute) override;
    HRESULT GetPlaySoftMute(int8_t* mute) override;
    HRESULT SetAudioEngine(int kind) override;
    HRESULT StartAudioDevice(int captureDevice, int playDevice) override;
    HRESULT StopAudioDevice() override;
    HRESULT AddRawCapDataSink(IAudioDataSink* sink, uint64_t user) override;
    HRESULT RemoveRawCapDataSink(IAudioDataSink* sink) override;
    HRESULT GetRawDataFormat(tWAVEFORMATEX* format) override;

    // IAudioEngineDataCallback
    int HandlePlayCallback(uint8_t* buffer, uint32_t length) override;
    int HandleCaptureCallback(uint8_t* data, uint32_t length) override;

    // IAudioEncSource (SetParam and GetParam are shared with IAudioDevice)
    HRESULT AddDataSink(IAudioDataSink* sink, uint64_t user) override;
    HRESULT RemoveDataSink(IAudioDataSink* sink) override;
    HRESULT EnableDataOutput(int8_t on) override;

    uint32_t ThreadProcEx() override;

    // For tests: whether an engine exists now; blocks queued for the worker and not yet done.
    bool HasEngine();
    uint32_t PendingBlocks() const { return m_nPending.load(); }

private:
    // The engine's `op` under the engine lock; 0x80004002 without an engine.
    template <class... Params, class... Args>
    HRESULT OnEngine(HRESULT (IAudioEngine::*op)(Params...), Args... args) {
        WBASELIB::WAutoLock guard(&m_EngineLock);
        return m_pEngine ? (m_pEngine->*op)(args...) : HRESULT(E_NOINTERFACE);
    }
    HRESULT CreateAudioEngine();
    void DestroyAudioEngine();
    // Destroys the engine when the manager says the new capture device needs another one.
    void RecreateForCaptureDevice(int device);
    void ProcessCaptureData(const uint8_t* block, uint32_t length);
    void EncodeAccumulated();
    void DeliverPacket(uint8_t* packet, uint32_t length);

    CGlobalDeviceManager* m_pManager;
    WBASELIB::WLock m_EngineLock;
    int m_nEngineType = -1;
    IAudioEngine* m_pEngine = nullptr;
    AudioParam m_Param;
    std::atomic<bool> m_bCapMute{false};
    std::atomic<bool> m_bSoftMute{false};

    WBASELIB::WLock m_CapSinkLock;
    std::vector<AudioSinkItem> m_CapSinks;
    std::atomic<bool> m_bHaveCapSink{false};
    WBASELIB::WLock m_RawSinkLock;
    std::vector<AudioSinkItem> m_RawSinks;
    WBASELIB::WLock m_PlaySinkLock;
    std::vector<AudioSinkItem> m_PlaySinks;
    std::atomic<bool> m_bOutputEnabled{true};

    // Worker-owned; the capture callback asks for a reset through m_bDropPartial.
    uint32_t m_nAccumulated = 0;
    std::unique_ptr<uint8_t[]> m_pAccumulation;
    std::atomic<bool> m_bDropPartial{false};
    uint8_t m_Packet[kPacketBytes] = {};

    std::atomic<bool> m_bPlayLocal{false};
    std::atomic<uint32_t> m_dwPlayLocalSource{0};
    WBASELIB::WLock m_PlayLocalLock;

    tWAVEFORMATEX m_Format{};
    uint32_t m_dwFrameSize = kFrameBytes;
    HAUDIOGROUP m_hGroup = nullptr;
    int m_nProbeSection = 0;
    HAUDIOPROCESSER m_hProcesser = nullptr;

    WBASELIB::WPoolTemplate<CAudioBuffer> m_Pool;
    std::atomic<uint32_t> m_nPending{0};
};

}  // namespace WAVDevice
