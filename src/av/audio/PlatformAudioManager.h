// The audio manager over the platform's sound device (in place of the macOS manager, with its
// contract): the device's capture thread cuts what it hands over into 10 ms blocks and queues
// them in a pool of 40; the pacing thread hands them on, through the echo-cancelling
// processor, to the engine's capture callback at a steady 100 blocks per second on the
// device's clock, catching up when it falls 6 ms or more behind and starting the schedule
// again when that does not make the lag up, and dropping what is queued before the newest
// delivery when it runs ahead with a whole delivery still queued (it lags the sound then); the
// device's play thread asks the engine's play callback for 10 ms buffers, which also go to the processor as
// the far end. Both device streams run while either direction is started.
// Threads: the engine's callers (start, stop, parameters, names), the device's capture
// thread (OnAudioCaptureData), its play thread (OnAudioPlayData) and the pacing thread.
// Created and destroyed by one caller thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "av/audio/AECBufferPool.h"
#include "av/audio/AudioLog.h"
#include "av/audio/AudioManagerBase.h"
#include "keystone/baselib/WThread.h"
#include "platform/audio/AudioDevice.h"

namespace WAudio {

// Lifetime counters (never reset) and the state when read.
struct AudioManagerStats {
    uint32_t stagedBytes = 0;         // bytes waiting for the rest of their block
    uint32_t queuedBlocks = 0;        // blocks waiting for the pacing thread
    uint32_t maxQueuedBlocks = 0;     // the largest backlog seen
    int32_t captureJitterMs = 0;      // largest backlog x 10 - 20, as last set
    uint64_t capturedBlocks = 0;      // blocks queued from the device
    uint64_t lostBlocks = 0;          // blocks lost to a full pool
    uint64_t pacedBlocks = 0;         // blocks the pacing thread handed on
    uint64_t staleBlocks = 0;         // blocks dropped, the schedule lagging the sound
    uint64_t restartedSchedules = 0;  // the device late: the schedule began again
};

// The device streams: both run while either direction is started.
class CAudioDeviceWrap {
public:
    explicit CAudioDeviceWrap(std::unique_ptr<platform::AudioDevice> device) : device_(std::move(device)) {}
    ~CAudioDeviceWrap() { Stop(); }
    // Starts the streams not running yet; true when the one the caller needs runs.
    bool Start(platform::AudioCaptureHandler& capture, platform::AudioPlayHandler& play, bool needCapture);
    void Stop();
    platform::AudioDevice* Device() { return device_.get(); }

private:
    std::unique_ptr<platform::AudioDevice> device_;
    bool running_ = false;
};

class CPlatformAudioManager final : public CAudioManagerBase,
                                    private platform::AudioCaptureHandler,
                                    private platform::AudioPlayHandler,
                                    private WBASELIB::WThread {
public:
    static constexpr uint32_t kPoolBlocks = 40;  // 400 ms of capture
    // Room for ten blocks, the most a capture delivery was ever meant to leave staged; only
    // the bytes short of one block are ever kept here, since deliveries are cut as they come.
    static constexpr uint32_t kStagingBytes = 3200;
    // Behind the schedule by this many ms or more, the next block goes as soon as it is there;
    // kStallMs more behind (a stall the other side cannot ride out, which it meets by buffering
    // afresh), or behind for kBehindBlocks blocks in a row, the schedule starts again.
    static constexpr int kBehindMs = 6;
    static constexpr int kStallMs = 40;
    static constexpr uint32_t kBehindBlocks = 10;
    // Ahead of the schedule, this many blocks queued beyond a delivery are a backlog the
    // schedule lags by; fewer are a device's jitter.
    static constexpr uint32_t kBacklogBlocks = 2;

    // `device` (null: no sound device; every start fails) and `processor` (null: a
    // CWebRTCAECProcessor) become the manager's.
    CPlatformAudioManager(int sampleRate, std::unique_ptr<platform::AudioDevice> device,
                          std::unique_ptr<IAECProcessor> processor = nullptr);
    ~CPlatformAudioManager() override;

    // One device each way, named "Mac Audio Capture" and "Mac Audio Player": 0 for a buffer
    // that is null or holds fewer than 32 characters, else the name's length.
    int GetCapDevicesCount() override { return 1; }
    int GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity) override;
    int GetPlayDevicesCount() override { return 1; }
    int GetPlayDeviceInfo(uint32_t index, wchar_t* name, uint32_t capacity) override;
    // False when the device stream of that direction cannot run.
    bool StartCapture(int device, void* user, AudioDataCallback callback) override;
    void StopCapture() override;
    bool StartPlay(int device, void* user, AudioDataCallback callback) override;
    void StopPlay() override;
    void SetPlayCallback(void* user, AudioDataCallback callback) override {
        StorePlayCallback(user, callback);
    }
    void GetPlayFormat(tWAVEFORMATEX& format) override { format = playFormat_; }

    // The device's capture thread: appends a delivery of any size, a 10 ms block at a time.
    void OnAudioCaptureData(const uint8_t* data, uint32_t length);
    // The device's play thread: fills one buffer.
    void OnAudioPlayData(uint8_t* buffer, uint32_t length);

    AudioManagerStats GetStats() const;

private:
    void onAudioCaptured(const uint8_t* data, size_t length) override {
        OnAudioCaptureData(data, uint32_t(length));
    }
    void onAudioPlay(uint8_t* buffer, size_t length) override { OnAudioPlayData(buffer, uint32_t(length)); }
    // The pacing thread.
    uint32_t ThreadProcEx() override;
    // Starts one direction: its flag and callback first, then the device's streams.
    bool Start(bool capture, int device, void* user, AudioDataCallback callback);

    // The device's capture thread's.
    struct CaptureSide {
        std::vector<uint8_t> staging = std::vector<uint8_t>(kStagingBytes);
        uint32_t fill = 0;
        uint32_t epoch = 0;
    };
    // The pacing thread's.
    struct PacerSide {
        bool started = false;
        uint32_t epoch = 0;
        uint64_t startMs = 0;
        uint64_t blocks = 0;
        uint32_t behindRun = 0;  // blocks in a row handed on behind the schedule
    };
    // The device's play thread's.
    struct PlaySide {
        LogOnce idle;
    };
    // Counters and state published for GetStats; each written by one thread.
    struct Published {
        std::atomic<uint32_t> stagedBytes{0}, maxQueued{0};
        std::atomic<int32_t> jitterMs{0};
        std::atomic<uint64_t> captured{0}, lost{0}, paced{0}, stale{0}, restarted{0};
    };

    std::mutex controlMutex_;  // start and stop
    CAudioDeviceWrap wrap_;
    platform::AudioClock& clock_;
    mutable CAECBufferPool pool_;
    // Raised by each start of capture: the capture thread drops what it had staged and the
    // pacing thread starts its schedule afresh.
    std::atomic<uint32_t> captureEpoch_{0};
    // Whole blocks the device's last capture delivery completed.
    std::atomic<uint32_t> lastDeliveryBlocks_{0};
    std::atomic<bool> pacerStop_{false};
    CaptureSide capture_;
    PacerSide pacer_;
    PlaySide play_;
    mutable Published published_;
    int probeSection_ = 0;
};

}  // namespace WAudio
