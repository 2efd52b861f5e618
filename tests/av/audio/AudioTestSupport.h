// What the audio manager's tests share: a rig of a manual clock, a synthetic sound device and
// a manager over it that a test steps through time; capture and play callbacks that record
// and feed; a processor that records what the manager hands it; and a pipeline whose
// DoProcess records each pairing. The test main sends the library's lines to the framework
// log, where a kvtest::RecordingLog collects them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "av/audio/AECProcessor.h"
#include "av/audio/PlatformAudioManager.h"
#include "platform/audio/AudioClock.h"
#include "platform/audio/SyntheticAudio.h"
#include "support/VoicedSound.h"

namespace audiotest {

// Polls `pred` every 20 us for at most `limit`.
inline bool spinUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
}

// Lines of `lines` containing `text`.
inline int countLines(const std::vector<std::string>& lines, const std::string& text) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// The manager's capture callback: keeps every block (and the clock's time of each, when a
// clock is attached); can hold the pacing thread inside the callback.
class CaptureSink {
public:
    static int callback(void* user, uint64_t, uint8_t* data, uint32_t length) {
        return static_cast<CaptureSink*>(user)->take(data, length);
    }
    void attachClock(const platform::AudioClock* clock) { clock_ = clock; }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        cv_.notify_all();
    }
    size_t blocks() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }
    // Calls that have begun (also those held).
    size_t entered() const { return entered_.load(); }
    std::vector<std::vector<int16_t>> blockList() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_;
    }
    std::vector<int16_t> samples() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<int16_t> all;
        for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
        return all;
    }
    std::vector<uint64_t> timesUs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return times_;
    }

private:
    int take(const uint8_t* data, uint32_t length) {
        entered_.fetch_add(1);
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return !held_; });
        std::vector<int16_t> b(length / 2);
        std::memcpy(b.data(), data, b.size() * 2);
        blocks_.push_back(std::move(b));
        if (clock_) times_.push_back(clock_->nowUs());
        return int(length);
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    std::atomic<size_t> entered_{0};
    const platform::AudioClock* clock_ = nullptr;
    std::vector<std::vector<int16_t>> blocks_;
    std::vector<uint64_t> times_;
};

// The manager's play callback: hands out `samples` in order (then silence), or a constant.
class PlaySource {
public:
    static int callback(void* user, uint64_t, uint8_t* buffer, uint32_t length) {
        return static_cast<PlaySource*>(user)->fill(reinterpret_cast<int16_t*>(buffer), length / 2);
    }
    std::vector<int16_t> samples;
    int16_t constant = 0;

private:
    int fill(int16_t* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i, ++position_)
            out[i] = samples.empty()              ? constant
                     : position_ < samples.size() ? samples[position_]
                                                  : int16_t(0);
        return int(n * 2);
    }
    size_t position_ = 0;
};

// A processor that only records: capture blocks pass unchanged (with a drop flag the test
// sets), far-end blocks and delays are kept.
class RecordingProcessor final : public WAudio::IAECProcessor {
public:
    bool Init(int, int blockSamples) override {
        blockSamples_ = blockSamples;
        return true;
    }
    void Release() override {}
    void Reset() override { resets.fetch_add(1); }
    int GetAEC() override { return aec.load(); }
    void SetAEC(int on) override { aec.store(on); }
    int GetAGC() override { return agc.load(); }
    void SetAGC(int on) override { agc.store(on); }
    int GetANS() override { return ans.load(); }
    void SetANS(int on) override { ans.store(on); }
    int GetVAD() override { return vad.load(); }
    void SetVAD(int on) override { vad.store(on); }
    void ProcessCaptureData(int16_t*, int, bool& drop) override {
        captureCalls.fetch_add(1);
        drop = dropFlag.load();
    }
    void ProcessSoundData(const int16_t* samples, int count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        far_.insert(far_.end(), samples, samples + count);
    }
    void UpdateDelay(int ms) override {
        std::lock_guard<std::mutex> lock(mutex_);
        delays_.push_back(ms);
    }
    std::vector<int16_t> far() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return far_;
    }
    std::vector<int> delays() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return delays_;
    }

    std::atomic<int> aec{0}, agc{0}, ans{0}, vad{0};
    std::atomic<int> resets{0};
    std::atomic<int> captureCalls{0};
    std::atomic<bool> dropFlag{false};

private:
    int blockSamples_ = 0;
    mutable std::mutex mutex_;
    std::vector<int16_t> far_;
    std::vector<int> delays_;
};

// A manual clock, a synthetic device on it and a manager over the device. Each step moves
// the clock and waits until every thread has done what was due: the device's threads wait
// for a later time, the pacing thread holds no block (it sleeps or waits for one), and the
// extra condition holds.
class Rig {
public:
    explicit Rig(platform::SyntheticAudioSettings settings, std::unique_ptr<WAudio::IAECProcessor> processor)
        : device(std::move(settings), clock) {
        manager = std::make_unique<WAudio::CPlatformAudioManager>(
            16000, std::make_unique<platform::AudioDeviceRef>(device), std::move(processor));
    }
    ~Rig() { manager.reset(); }

    bool settled(const std::function<bool()>& extra = {}) {
        if (!device.idle()) return false;
        const WAudio::AudioManagerStats s = manager->GetStats();
        const size_t deviceThreads = size_t(device.capturing()) + size_t(device.playing());
        const bool pacerQuiet = (s.queuedBlocks == 0 && s.pacedBlocks + s.staleBlocks == s.capturedBlocks) ||
                                clock.sleepers() == deviceThreads + 1;
        return pacerQuiet && (!extra || extra());
    }
    bool step(uint64_t us, const std::function<bool()>& extra = {}) {
        clock.advanceUs(us);
        return spinUntil([&] { return settled(extra); });
    }
    bool stepMs(uint64_t ms, const std::function<bool()>& extra = {}) { return step(ms * 1000, extra); }

    platform::ManualAudioClock clock;
    platform::SyntheticAudioDevice device;
    std::unique_ptr<WAudio::CPlatformAudioManager> manager;
};

// A pipeline whose DoProcess records the pairing it was given and marks its output (each
// near-end sample + 1); each call can be made to wait for a permit.
class ScriptedProcessor final : public WAudio::CAECProcessor {
public:
    struct Call {
        int16_t nearFirst;
        bool hasFar;
        int16_t farFirst;
        bool farSilent;
        int delayMs;
    };

    ScriptedProcessor() : CAECProcessor(40) {}
    ~ScriptedProcessor() override { StopWorker(); }

    std::vector<Call> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::atomic<bool> createFails{false};
    // Held by a test, it keeps the worker inside DoProcess: a worker that falls behind.
    std::mutex gate;

protected:
    bool CreateAECHandle() override { return !createFails.load(); }
    void DestroyAECHandle() override {}
    void ResetAECHandle() override {}
    bool DoProcess(const int16_t* nearEnd, const int16_t* farEnd, int16_t* out, int count, bool&,
                   int delayMs) override {
        std::lock_guard<std::mutex> held(gate);
        Call c{nearEnd[0], farEnd != nullptr, farEnd ? farEnd[0] : int16_t(0), true, delayMs};
        if (farEnd) c.farSilent = std::all_of(farEnd, farEnd + count, [](int16_t v) { return v == 0; });
        for (int i = 0; i < count; ++i) out[i] = int16_t(nearEnd[i] + 1);
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(c);
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// A 10 ms block of one value.
inline std::vector<int16_t> block(int16_t value, size_t n = 160) {
    return std::vector<int16_t>(n, value);
}

// One step of a pipeline: once its worker waits, the far-end block (when given) and then the
// near-end block go in, and the step ends when the worker has processed it and waits again.
// `near` comes back as ProcessCaptureData left it; `drop` as it answered.
inline bool feed(WAudio::CAECProcessor& p, std::vector<int16_t>& near,
                 const std::vector<int16_t>* far = nullptr, bool* drop = nullptr) {
    if (!spinUntil([&] { return p.GetStats().workerWaiting; })) return false;
    const uint64_t before = p.GetStats().processed;
    if (far) p.ProcessSoundData(far->data(), int(far->size()));
    bool d = false;
    p.ProcessCaptureData(near.data(), int(near.size()), d);
    if (drop) *drop = d;
    return spinUntil([&] {
        const WAudio::AECPipelineStats s = p.GetStats();
        return s.processed == before + 1 && s.workerWaiting;
    });
}

using kvtest::voiced;

}  // namespace audiotest
