// The pipeline around an echo canceller: the near-end blocks of the pacing thread, the
// far-end blocks of the play thread and the processed blocks go through three queues of 10 ms
// blocks; a worker thread pairs each near-end block with the oldest far-end block and hands
// both to DoProcess. The rules that keep the far end in bounds:
// - far-end blocks are taken only after the first near-end block since construction, a reset
//   or switching AEC off, and the first one is preceded by five silent blocks;
// - with nine far-end blocks queued a new one is dropped, and the next five are taken
//   whatever the count;
// - the worker resets the pipeline when more than ten far-end blocks are queued, or when the
//   far end stalls: the queue falls below three after blocks came since the last reset; with
//   fewer than three queued (the far end not yet started) it processes the near end alone.
// Threads: Init, Release, Reset, the settings and UpdateDelay from the audio manager's
// callers; ProcessCaptureData from its pacing thread; ProcessSoundData from its play thread;
// DoProcess on the worker. The manager serialises its own calls with its lock; the worker
// takes only the processing lock, which the settings take too, so that an instance is
// switched off only between two blocks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "av/audio/AECBufferPool.h"
#include "av/audio/AudioLog.h"
#include "av/audio/FarEndQueue.h"
#include "av/audio/IAECProcessor.h"
#include "keystone/baselib/WThread.h"

namespace WAudio {

// The four functions, applied as one value (0 off, anything else on).
struct AECSettings {
    int aec = 0;
    int agc = 0;
    int ans = 0;
    int vad = 0;
};

// Lifetime counters of the pipeline (never reset) and the queue depths when read.
struct AECPipelineStats {
    uint64_t nearAccepted = 0;  // near-end blocks queued for the worker
    uint64_t nearDropped = 0;   // near-end queue full
    uint64_t processed = 0;     // blocks the worker finished
    uint64_t passedRaw = 0;     // capture blocks handed back unprocessed (none ready)
    uint64_t farAccepted = 0;   // far-end blocks queued, silent prefill included
    uint64_t farSkipped = 0;    // dropped by the nine-block rule
    uint64_t farDropped = 0;    // far-end ring full
    uint64_t processedFlushed = 0;
    uint64_t resets = 0;
    uint64_t trimmed = 0;       // processed blocks dropped to give back lag no longer needed
    uint32_t nearQueued = 0;
    uint32_t farQueued = 0;
    uint32_t processedQueued = 0;
    int32_t echoDelayMs = 0;
    bool drop = false;           // the flag of the last processed block
    bool workerWaiting = false;  // the worker waits for a near-end block
};

class CAECProcessor : public IAECProcessor, protected WBASELIB::WThread {
public:
    // Silent blocks queued before the first far-end block.
    static constexpr int kPrefillBlocks = 5;
    // With this many far-end blocks queued a new one is dropped ...
    static constexpr uint32_t kFarSkipAt = 9;
    // ... and this many after it are taken whatever the count.
    static constexpr int kFarTakeAfterSkip = 5;
    // Fewer queued: the near end is processed without far end.
    static constexpr uint32_t kFarMinToPair = 3;
    // More queued: the worker resets.
    static constexpr uint32_t kFarResetAbove = 10;
    // The echo delay before the first UpdateDelay.
    static constexpr int kInitialDelayMs = 10;

    // Capture calls over which the processed queue's spare depth is watched: blocks that
    // stayed queued through all of them are lag no longer needed and are dropped.
    static constexpr uint32_t kTrimWindow = 100;
    // Three queues of `poolBlocks` blocks of `blockBytes` each.
    explicit CAECProcessor(uint32_t poolBlocks, uint32_t blockBytes = 320);
    ~CAECProcessor() override;

    bool Init(int sampleRate, int blockSamples) override;
    void Release() override;
    void Reset() override;
    int GetAEC() override { return shared_.aec.load(); }
    void SetAEC(int on) override;
    int GetAGC() override { return shared_.agc.load(); }
    void SetAGC(int on) override;
    int GetANS() override { return shared_.ans.load(); }
    void SetANS(int on) override;
    int GetVAD() override { return shared_.vad.load(); }
    void SetVAD(int on) override;
    void ProcessCaptureData(int16_t* samples, int count, bool& drop) override;
    void ProcessSoundData(const int16_t* samples, int count) override;
    void UpdateDelay(int ms) override;

    AECSettings GetSettings() const;
    // Switches every function whose on/off state differs, under the processing lock.
    void ApplySettings(const AECSettings& settings);
    AECPipelineStats GetStats();

protected:
    uint32_t ThreadProcEx() override;

    // Called under the processing lock. False: the instance could not be made.
    virtual bool CreateAECHandle() = 0;
    virtual void DestroyAECHandle() = 0;
    virtual void ResetAECHandle() = 0;
    virtual bool SwitchAGC(bool /*on*/) { return true; }
    virtual bool SwitchANS(bool /*on*/) { return true; }
    virtual bool SwitchVAD(bool /*on*/) { return true; }
    // One block on the worker, under the processing lock: `farEnd` is null when none is
    // paired; `drop` carries the flag of the previous block in and this block's out. False:
    // `out` is not filled (the near end goes on unprocessed).
    virtual bool DoProcess(const int16_t* nearEnd, const int16_t* farEnd, int16_t* out, int count, bool& drop,
                           int delayMs) = 0;

    // Stops the worker; a subclass calls it first in its destructor, before what DoProcess
    // uses goes away.
    void StopWorker();
    int SampleRate() const { return format_.sampleRate; }
    int BlockSamples() const { return format_.blockSamples; }

private:
    // Under the processing lock.
    void ApplyOne(int AECSettings::*function, int on);
    void ApplyLocked(const AECSettings& settings);
    bool IsResetAec();
    // `onWorker`: the far-end ring is emptied directly, else through its consumer.
    void ResetAEC(bool onWorker);
    void FillSilenceSoundBuffer(int blocks);

    // Set by Init before the worker starts; read-only while it runs.
    struct Format {
        int sampleRate = 16000;
        int blockSamples = 160;
        int blockMs = 10;
        bool ready = false;
    };
    // Written by the settings calls, resets and UpdateDelay; read by every thread.
    struct Shared {
        std::atomic<int> aec{0}, agc{0}, ans{0}, vad{0};
        std::atomic<bool> aecInstance{false};
        std::atomic<int> echoDelayMs{kInitialDelayMs};
        std::atomic<bool> captureStarted{false};
        std::atomic<int> prefill{kPrefillBlocks};
        std::atomic<bool> lastDrop{false};
        // Three or more far-end blocks were seen since the last reset (fewer is then a stall).
        std::atomic<bool> farSeen{false};
    };
    // The play thread's (ProcessSoundData).
    struct PlaySide {
        int skip = 0;
    };
    // The pacing thread's (ProcessCaptureData).
    struct CaptureSide {
        LogOnce empty;
        // The fewest processed blocks left queued after a call, over the calls of this window.
        uint32_t leastLeft = UINT32_MAX;
        uint32_t calls = 0;
    };
    // The worker's.
    struct WorkerSide {
        std::vector<int16_t> far;
        LogOnce unpaired;
    };
    struct Counters {
        std::atomic<uint64_t> nearAccepted{0}, nearDropped{0}, processed{0}, passedRaw{0}, farAccepted{0},
            farSkipped{0}, farDropped{0}, processedFlushed{0}, resets{0}, trimmed{0};
    };

    const uint32_t blockBytes_;
    Format format_;
    Shared shared_;
    PlaySide play_;
    CaptureSide capture_;
    WorkerSide worker_;
    Counters counters_;
    // Held for each DoProcess and while a function is switched.
    std::mutex processLock_;
    CAECBufferPool near_;
    CFarEndQueue far_;
    CAECBufferPool processed_;
};

}  // namespace WAudio
