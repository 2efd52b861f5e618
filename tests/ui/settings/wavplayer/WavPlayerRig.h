// What the player tests share: a receiver that keeps every report with its time and thread,
// sound files written by the tests, and a synthetic device behind a manual clock that the
// tests move in 5 ms steps.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/SyntheticAudio.h"
#include "support/TestSupport.h"
#include "ui/settings/wavplayer/KVPlayWav.h"

namespace wavtest {

// A report as the receiver saw it: a level (done false) or the end, with the time of `clock`.
struct Report {
    bool done = false;
    float level = 0;
    uint64_t atUs = 0;
};

class Reports : public IKVPlayWavProc {
public:
    explicit Reports(std::function<uint64_t()> now) : now_(std::move(now)) {}

    void PowerInfoEvent(float level) override { add(Report{false, level, now_()}); }
    void PlayDoneEvent() override {
        if (onDone) onDone();
        add(Report{true, 0, now_()});
    }

    std::vector<Report> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<Report> levels() const {
        std::vector<Report> out;
        for (const Report& r : all())
            if (!r.done) out.push_back(r);
        return out;
    }
    size_t dones() const {
        size_t n = 0;
        for (const Report& r : all()) n += r.done ? 1 : 0;
        return n;
    }
    // From now on every report is a fault: the player promised none.
    void close() { closed_.store(true); }
    int late() const { return late_.load(); }

    // Runs on the reporting thread before the end is kept.
    std::function<void()> onDone;

private:
    void add(const Report& r) {
        if (closed_.load()) late_.fetch_add(1);
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(r);
    }

    std::function<uint64_t()> now_;
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
    std::atomic<bool> closed_{false};
    std::atomic<int> late_{0};
};

// A file of `header` bytes (42 unless given) followed by `data`.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& data, size_t header = 42) {
    std::ofstream f(path, std::ios::binary);
    const std::vector<char> head(header, 'H');
    f.write(head.data(), std::streamsize(head.size()));
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// `bytes` of a pattern whose samples all differ from their neighbours.
inline std::vector<uint8_t> pattern(size_t bytes) {
    std::vector<uint8_t> d(bytes);
    for (size_t i = 0; i < bytes; ++i) d[i] = uint8_t((i / 2 * 7 + 3) >> ((i & 1) * 8));
    return d;
}

// The samples a sink should have heard of `data`: its whole frames.
inline std::vector<int16_t> samplesOf(const std::vector<uint8_t>& data) {
    std::vector<int16_t> s(data.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(uint16_t(data[2 * i] | data[2 * i + 1] << 8));
    return s;
}

// A synthetic sink on a manual clock, and a player that plays through it.
class SyntheticRig {
public:
    explicit SyntheticRig(platform::SyntheticAudioSettings settings = {}) : device(settings, clock) {}

    platform::AudioDeviceFactory factory() {
        return [this] { return std::make_unique<platform::AudioDeviceRef>(device); };
    }
    std::function<uint64_t()> now() {
        return [this] { return clock.nowUs(); };
    }

    // Waits until the player's threads have done what was due and sleep again: its queue's
    // and its timer's, or none once no queue runs.
    bool settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            const size_t n = clock.sleepers();
            if (n == 2 || (n == 0 && device.queuesRunning() == 0)) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    // Moves the clock `ms` on in 5 ms steps, settling after each; stops early once `until`
    // holds.
    bool play(uint64_t ms, const std::function<bool()>& until = {}) {
        if (!settle()) return false;
        for (uint64_t t = 0; t < ms; t += 5) {
            if (until && until()) return true;
            clock.advanceMs(5);
            if (!settle()) return false;
        }
        return true;
    }

    platform::ManualAudioClock clock;
    platform::SyntheticAudioDevice device;
};

}  // namespace wavtest
