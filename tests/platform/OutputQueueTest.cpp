// Output queues without a sound server: the synthetic device's queue under a manual clock
// (buffers back in order once heard to their end, what enqueue refuses, stop dropping the
// queue and waiting out a running handler) and the shared core's level of what was heard.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioQueueCore.h"
#include "platform/audio/SyntheticAudio.h"
#include "support/TestSupport.h"

namespace {

using platform::AudioOutputQueue;
using platform::AudioQueueFormat;
using platform::ManualAudioClock;
using platform::SyntheticAudioDevice;
using platform::SyntheticAudioSettings;

bool spinUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

AudioQueueFormat smallFormat() {
    AudioQueueFormat f;
    f.bufferCount = 3;
    f.bufferBytes = 4000;
    return f;
}

// Keeps the order and the clock time of every buffer handed back.
struct Returns : platform::AudioQueueHandler {
    explicit Returns(platform::AudioClock& c) : clock(c) {}
    void onBufferPlayed(AudioOutputQueue& queue, size_t index) override {
        std::lock_guard<std::mutex> lock(mutex);
        back.push_back({index, clock.nowUs()});
        if (onBack) onBack(queue, index);
    }
    std::vector<std::pair<size_t, uint64_t>> got() {
        std::lock_guard<std::mutex> lock(mutex);
        return back;
    }
    platform::AudioClock& clock;
    std::mutex mutex;
    std::vector<std::pair<size_t, uint64_t>> back;
    std::function<void(AudioOutputQueue&, size_t)> onBack;
};

// Fills buffer `index` with `bytes` of a ramp starting at sample `first`; the samples.
std::vector<int16_t> fill(AudioOutputQueue& q, size_t index, size_t bytes, int16_t first) {
    std::vector<int16_t> s(bytes / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(first + int16_t(i));
    std::memcpy(q.buffer(index), s.data(), bytes);
    return s;
}

struct ReturnCase {
    const char* name;
    std::vector<size_t> bytes;
    // Clock ms after start at which each buffer comes back (10 ms periods of 480 frames).
    std::vector<uint64_t> backMs;
};

class SyntheticQueueReturns : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(SyntheticQueueReturns, EachBufferComesBackInOrderOnceHeardToItsEnd) {
    const ReturnCase& c = GetParam();
    ManualAudioClock clock;
    SyntheticAudioDevice device({}, clock);
    Returns r(clock);
    std::string why;
    std::unique_ptr<AudioOutputQueue> q = device.openOutputQueue(smallFormat(), r, why);
    ASSERT_TRUE(q) << why;
    std::vector<int16_t> sent;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
        const std::vector<int16_t> s = fill(*q, i, c.bytes[i], int16_t(sent.size()));
        sent.insert(sent.end(), s.begin(), s.end());
        ASSERT_TRUE(q->enqueue(i, c.bytes[i]));
    }
    const uint64_t t0 = clock.nowUs();
    ASSERT_TRUE(q->start());
    ASSERT_TRUE(clock.waitForSleepers(1));
    for (int step = 0; step < 20; ++step) {
        clock.advanceMs(10);
        ASSERT_TRUE(clock.waitForSleepers(1));
    }
    std::vector<std::pair<size_t, uint64_t>> expected;
    for (size_t i = 0; i < c.backMs.size(); ++i) expected.push_back({i, t0 + c.backMs[i] * 1000});
    EXPECT_EQ(expected, r.got());
    EXPECT_EQ(sent, device.queuePlayed());
    // What the periods lacked after the sound ran out.
    EXPECT_EQ(20u * 480 - sent.size(), device.queueSilentFrames());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SyntheticQueueReturns,
    ::testing::Values(
        // 960 bytes are one period; a buffer ending inside a period comes back at its end.
        ReturnCase{"OnePeriodEach", {960, 960, 960}, {10, 20, 30}},
        ReturnCase{"EndsInsidePeriods", {480, 1000, 4000}, {10, 20, 60}},
        ReturnCase{"TwoInOnePeriod", {200, 200, 2000}, {10, 10, 30}}, ReturnCase{"OneFrame", {2}, {10}}),
    [](const ::testing::TestParamInfo<ReturnCase>& i) { return std::string(i.param.name); });

TEST(SyntheticQueue, EnqueueRefusesWhatCannotBePlayed) {
    ManualAudioClock clock;
    SyntheticAudioDevice device({}, clock);
    Returns r(clock);
    std::string why;
    auto q = device.openOutputQueue(smallFormat(), r, why);
    ASSERT_TRUE(q);
    struct Row {
        const char* what;
        size_t index, bytes;
        bool taken;
    } rows[] = {
        {"a buffer's whole", 0, 4000, true}, {"the same buffer again", 0, 100, false},
        {"no bytes", 1, 0, false},           {"more than the buffer", 1, 4002, false},
        {"half a frame", 1, 101, false},     {"a buffer that does not exist", 3, 100, false},
        {"part of another", 1, 100, true},
    };
    for (const Row& row : rows) EXPECT_EQ(row.taken, q->enqueue(row.index, row.bytes)) << row.what;
    q->stop();
    EXPECT_FALSE(q->enqueue(2, 100)) << "after stop";
    EXPECT_FALSE(q->start()) << "after stop";
    float db = 0;
    EXPECT_FALSE(q->levelDb(125, db)) << "after stop";
}

TEST(SyntheticQueue, StopDropsTheQueueAndWaitsOutARunningHandler) {
    ManualAudioClock clock;
    SyntheticAudioDevice device({}, clock);
    Returns r(clock);
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    r.onBack = [&](AudioOutputQueue&, size_t) {
        std::unique_lock<std::mutex> lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    std::string why;
    auto q = device.openOutputQueue(smallFormat(), r, why);
    ASSERT_TRUE(q);
    for (size_t i = 0; i < 3; ++i) {
        fill(*q, i, 960, 1);
        ASSERT_TRUE(q->enqueue(i, 960));
    }
    ASSERT_TRUE(q->start());
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advanceMs(10);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return inside; }));
    }
    std::atomic<bool> stopped{false};
    std::atomic<int> stopperTid{0};
    std::thread stopper([&] {
        stopperTid = kvtest::currentThreadId();
        q->stop();
        stopped = true;
    });
    ASSERT_TRUE(spinUntil([&] { return stopperTid.load() != 0; }));
    // The stop waits for the handler that runs.
    EXPECT_TRUE(kvtest::waitUntilBlocked(stopperTid.load()));
    EXPECT_FALSE(stopped.load());
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    stopper.join();
    EXPECT_TRUE(stopped.load());
    clock.advanceMs(100);
    // The two buffers still queued never come back and are never heard.
    EXPECT_EQ(1u, r.got().size());
    EXPECT_EQ(480u, device.queuePlayed().size());
    EXPECT_EQ(0u, device.queuesRunning());
}

TEST(SyntheticQueue, AStopFromInsideTheHandlerMakesItsCallTheLast) {
    ManualAudioClock clock;
    SyntheticAudioDevice device({}, clock);
    Returns r(clock);
    r.onBack = [](AudioOutputQueue& queue, size_t) { queue.stop(); };
    std::string why;
    auto q = device.openOutputQueue(smallFormat(), r, why);
    ASSERT_TRUE(q);
    for (size_t i = 0; i < 3; ++i) {
        fill(*q, i, 200, 1);
        ASSERT_TRUE(q->enqueue(i, 200));
    }
    ASSERT_TRUE(q->start());
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advanceMs(10);
    // The queue's thread ends by itself.
    ASSERT_TRUE(spinUntil([&] { return clock.sleepers() == 0 && !r.got().empty(); }));
    clock.advanceMs(50);
    EXPECT_EQ(1u, r.got().size());
}

TEST(SyntheticQueue, AQueueThatCannotOpenSaysWhy) {
    ManualAudioClock clock;
    SyntheticAudioSettings s;
    s.queueFails = true;
    SyntheticAudioDevice device(s, clock);
    Returns r(clock);
    std::string why;
    EXPECT_FALSE(device.openOutputQueue(smallFormat(), r, why));
    EXPECT_FALSE(why.empty());
    // A device without queues says so too.
    struct Bare : platform::AudioDevice {
        std::string defaultInputName() override { return ""; }
        std::string defaultOutputName() override { return ""; }
        bool startCapture(platform::AudioCaptureHandler&) override { return false; }
        void stopCapture() override {}
        bool startPlay(platform::AudioPlayHandler&) override { return false; }
        void stopPlay() override {}
        platform::AudioClock& clock() override { return platform::systemAudioClock(); }
    } bare;
    why.clear();
    EXPECT_FALSE(bare.openOutputQueue(smallFormat(), r, why));
    EXPECT_FALSE(why.empty());
}

// The core alone: sound handed on, heard as the test says.
struct Nothing : platform::AudioQueueHandler {
    void onBufferPlayed(AudioOutputQueue&, size_t) override {}
};

std::vector<int16_t> sine(size_t frames, double peak) {
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = int16_t(std::lround(peak * std::sin(2 * M_PI * 1000 * double(i) / 48000)));
    return s;
}

struct LevelCase {
    const char* name;
    // Sound handed on: silence, then a 1 kHz sine of `peak`, each `ms` long.
    uint32_t silenceMs, sineMs;
    double peak;
    // Heard so far, and whether it advances with the clock for `laterMs` more.
    uint32_t heardMs;
    bool advancing;
    uint32_t laterMs;
    float gain;
    float expectDb;
};

class CoreLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CoreLevel, IsThePowerOfTheLastWindowHeard) {
    const LevelCase& c = GetParam();
    AudioQueueFormat f;
    f.bufferCount = 2;
    f.bufferBytes = 48000 * 2;
    Nothing handler;
    struct Unused : AudioOutputQueue {
        const AudioQueueFormat& format() const override { return f; }
        uint8_t* buffer(size_t) override { return nullptr; }
        bool enqueue(size_t, size_t) override { return false; }
        bool start() override { return false; }
        void stop() override {}
        void setVolume(float) override {}
        bool levelDb(uint32_t, float&) override { return false; }
        platform::AudioClock& clock() override { return platform::systemAudioClock(); }
        AudioQueueFormat f;
    } queue;
    platform::AudioQueueCore core(f, handler, queue);
    std::vector<int16_t> silence(48 * c.silenceMs, 0), tone = sine(48 * c.sineMs, c.peak);
    if (!silence.empty()) {
        std::memcpy(core.buffer(0), silence.data(), silence.size() * 2);
        ASSERT_TRUE(core.enqueue(0, silence.size() * 2));
    }
    if (!tone.empty()) {
        std::memcpy(core.buffer(1), tone.data(), tone.size() * 2);
        ASSERT_TRUE(core.enqueue(1, tone.size() * 2));
    }
    core.handOn(f.bufferBytes * 2, [](const uint8_t*, size_t) {});
    core.setVolume(c.gain);
    core.setHeard(48 * c.heardMs, 1'000'000, c.advancing);
    float db = 0;
    ASSERT_TRUE(core.level(125, 1'000'000 + uint64_t(c.laterMs) * 1000, db));
    EXPECT_NEAR(c.expectDb, db, 0.1);
}

// A sine of peak P has the power P^2 / 2 of full scale 32768^2: 16384 is -9.03 dB.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreLevel,
    ::testing::Values(
        LevelCase{"SineWholeWindow", 0, 500, 16384, 500, false, 0, 1.0f, -9.03f},
        LevelCase{"FullScale", 0, 500, 32767, 500, false, 0, 1.0f, -3.01f},
        LevelCase{"SilenceIsTheFloor", 500, 0, 0, 500, false, 0, 1.0f, platform::kAudioLevelFloorDb},
        LevelCase{"NothingHeardYet", 0, 500, 16384, 0, false, 0, 1.0f, platform::kAudioLevelFloorDb},
        // Sound handed on but still in the output does not count.
        LevelCase{"SineStillInTheOutput", 300, 300, 16384, 300, false, 0, 1.0f, platform::kAudioLevelFloorDb},
        LevelCase{"HalfTheWindowIsSine", 300, 300, 16384, 362, false, 0, 1.0f, -12.04f},
        // An advancing count moves on with the clock, never past what was handed on.
        LevelCase{"AdvancedByTheClock", 300, 300, 16384, 300, true, 125, 1.0f, -9.03f},
        LevelCase{"AdvancedToTheEndOnly", 300, 300, 16384, 550, true, 900, 1.0f, -9.03f},
        LevelCase{"FewerThanAWindowHeard", 0, 500, 16384, 40, false, 0, 1.0f, -9.03f},
        LevelCase{"HalfTheGain", 0, 500, 16384, 500, false, 0, 0.5f, -15.05f}),
    [](const ::testing::TestParamInfo<LevelCase>& i) { return std::string(i.param.name); });

}  // namespace
