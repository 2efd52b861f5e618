// What every audio manager shares: the echo-cancelling processor and the lock that guards
// every call into it, the mutes and running flags, the engine's capture and play callbacks,
// the parameters, and the two paths a block takes (processed capture to the capture
// callback; play callback to the speaker and, as far end, to the processor).
// Threads: start, stop and parameters from the engine's callers; HandleCapAudioData from the
// pacing thread; HandlePlayAudioData from the device's play thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "av/audio/IAECProcessor.h"
#include "interfaces/WaveFormat.h"
#include "keystone/baselib/WLock.h"

namespace WAudio {

// int callback(user, extra, data, length): the capture path passes 0 as extra, the play
// path the manager; the answer is the bytes taken or filled.
using AudioDataCallback = int (*)(void* user, uint64_t extra, uint8_t* data, uint32_t length);

// Parameter ids of SetParam and GetParam (32-bit values, size 4).
enum AudioManagerParam : int {
    kAudioParamAEC = 4097,
    kAudioParamANS = 4098,
    kAudioParamVAD = 4099,
    kAudioParamAGC = 4100,
    kAudioParamCapMute = 4114,
    kAudioParamPlayMute = 4115,
    kAudioParamGetPlayMute = 4116,
};

class CAudioManagerBase {
public:
    // Starts `processor` for `sampleRate` and 10 ms blocks.
    CAudioManagerBase(int sampleRate, std::unique_ptr<IAECProcessor> processor);
    virtual ~CAudioManagerBase();
    CAudioManagerBase(const CAudioManagerBase&) = delete;
    CAudioManagerBase& operator=(const CAudioManagerBase&) = delete;

    virtual int GetCapDevicesCount() = 0;
    virtual int GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity) = 0;
    virtual int GetPlayDevicesCount() = 0;
    virtual int GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity) = 0;
    // The device index is not used: there is one input and one output.
    virtual bool StartCapture(int device, void* user, AudioDataCallback callback);
    virtual void StopCapture();
    virtual bool StartPlay(int device, void* user, AudioDataCallback callback);
    virtual void StopPlay();
    virtual void SetPlayCallback(void* user, AudioDataCallback callback) = 0;
    virtual void GetPlayFormat(tWAVEFORMATEX& format) = 0;
    // Size 4 only; ids of AudioManagerParam; false for any other.
    virtual bool GetParam(int id, void* value, int size);
    virtual bool SetParam(int id, void* value, int size);
    // One 10 ms capture block: processed in place, then to the capture callback unless the
    // processor flagged a long silence or the capture is muted.
    virtual int HandleCapAudioData(uint8_t* data, uint32_t length);
    // Fills a play buffer through the play callback, zeroes it when play is muted, and hands
    // what goes to the speaker to the processor as far end.
    virtual int HandlePlayAudioData(uint8_t* buffer, uint32_t length);

    uint32_t BlockBytes() const { return blockBytes_; }

protected:
    bool Capturing() const { return flags_.capturing.load(); }
    bool Playing() const { return flags_.playing.load(); }
    // Under the lock, when AEC is on: the processor's echo delay.
    void SetCapJitter(int ms);
    void StorePlayCallback(void* user, AudioDataCallback callback);
    // For statistics: the processor lives as long as the manager.
    IAECProcessor* Processor() const { return processor_.get(); }

    const tWAVEFORMATEX capFormat_;
    const tWAVEFORMATEX playFormat_;
    const uint32_t blockBytes_;

private:
    // Stores the direction's callback, resets the processor when AEC is on, raises the flag.
    void StartDirection(bool capture, void* user, AudioDataCallback callback);

    struct Flags {
        std::atomic<int8_t> capMute{0}, playMute{0};
        std::atomic<bool> capturing{false}, playing{false};
    };
    // Written by start and play-callback changes, read by the pacing and play threads; all
    // under lock_.
    struct Callbacks {
        void* capUser = nullptr;
        AudioDataCallback capture = nullptr;
        void* playUser = nullptr;
        AudioDataCallback play = nullptr;
    };

    WBASELIB::WLock lock_;
    std::unique_ptr<IAECProcessor> processor_;
    Flags flags_;
    Callbacks callbacks_;
};

}  // namespace WAudio
