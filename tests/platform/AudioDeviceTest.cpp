// The platform's sound layer without a sound server: the manual clock and its sleepers, the
// system clock's interrupt, the synthetic device's schedule (chunks, a late delivery, the
// play queue, a stream that cannot open), the backend registry and the WAVE reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/SyntheticAudio.h"

namespace {

using platform::ManualAudioClock;
using platform::SyntheticAudioDevice;
using platform::SyntheticAudioSettings;

// Polls the predicate every 50 µs against real time, since the work it waits for runs on other
// threads. After 5 s it returns false, so a stuck thread fails the assertion instead of hanging
// the run. The predicate is tested before the time limit, so one that already holds costs no
// sleep.
bool spinUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

// The clock starts at 1000 and the deadline is 1500. Advancing by 499 gives 1499 and must leave
// the sleeper asleep; one more microsecond reaches 1500, so a deadline counts as passed when the
// clock equals it.
TEST(ManualAudioClock, SleepersWakeWhenTheClockPassesTheirDeadline) {
    ManualAudioClock clock(1000);
    std::atomic<bool> cancel{false}, woke{false};
    std::thread t([&] {
        clock.sleepUntilUs(1500, cancel);
        woke = true;
    });
    // Without this wait the thread might not be asleep yet when the clock moves, and the check
    // that it has not woken would prove nothing.
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advanceUs(499);
    ASSERT_TRUE(clock.waitForSleepers(1));
    EXPECT_FALSE(woke.load());
    clock.advanceUs(1);
    ASSERT_TRUE(clock.waitForSleepers(0));
    t.join();
    EXPECT_TRUE(woke.load());
    // A deadline already passed returns at once.
    clock.sleepUntilUs(10, cancel);
}

TEST(AudioClocks, AnInterruptWithTheCancelFlagEndsASleep) {
    ManualAudioClock manual;
    platform::AudioClock* clocks[] = {&manual, &platform::systemAudioClock()};
    for (platform::AudioClock* clock : clocks) {
        SCOPED_TRACE(clock == &manual ? "manual clock" : "system clock");
        std::atomic<bool> cancel{false}, left{false};
        // The deadline lies 60 s ahead while spinUntil gives up after 5 s, so on the system clock
        // a sleeper that leaves in time was ended by the interrupt and not by its deadline.
        const uint64_t deadline = clock->nowUs() + 60'000'000;
        std::thread t([&] {
            clock->sleepUntilUs(deadline, cancel);
            left = true;
        });
        if (clock == &manual) {
            EXPECT_TRUE(manual.waitForSleepers(1));
        }
        // An interrupt without the flag changes nothing: the sleeper goes back to sleep. A
        // sleeper that took it for a wake-up would leave at once; 50 ms shows it did not.
        clock->interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // proves it stayed asleep
        EXPECT_FALSE(left.load());
        // With the flag set it leaves, long before its deadline.
        cancel = true;
        // The flag is set before the interrupt. In the other order the sleeper could wake, still
        // find the flag clear and go back to sleep.
        clock->interrupt();
        EXPECT_TRUE(spinUntil([&] { return left.load(); }));
        EXPECT_LT(clock->nowUs(), deadline);
        if (!left.load()) manual.advanceUs(60'000'000);  // lets a stuck sleeper of the manual clock go
        t.join();
    }
}

// Each sample's value is its own index, so a lost, repeated or reordered sample shows up as a
// mismatch. At 16 kHz the 4000 samples last 250 ms, longer than the capture tests here run.
SyntheticAudioSettings chunks(uint32_t bytes) {
    SyntheticAudioSettings s;
    s.source = SyntheticAudioSettings::Source::Samples;
    for (int i = 0; i < 4000; ++i) s.samples.push_back(int16_t(i));
    s.captureChunkBytes = bytes;
    return s;
}

// Serves as both handlers. Capture appends the samples and notes each delivery's size in bytes;
// play fills the buffers with a count that runs on from one buffer to the next. Lengths arrive in
// bytes, hence the halving to get 16-bit samples.
struct Recorder : platform::AudioCaptureHandler, platform::AudioPlayHandler {
    void onAudioCaptured(const uint8_t* data, size_t length) override {
        std::lock_guard<std::mutex> lock(mutex);
        const auto* s = reinterpret_cast<const int16_t*>(data);
        captured.insert(captured.end(), s, s + length / 2);
        sizes.push_back(length);
    }
    void onAudioPlay(uint8_t* buffer, size_t length) override {
        auto* s = reinterpret_cast<int16_t*>(buffer);
        for (size_t i = 0; i < length / 2; ++i) s[i] = next++;
    }
    // Guards captured and sizes, which the capture callback fills. The tests read them without the
    // lock, so they must call stopCapture() first. The play counter is not covered by it.
    std::mutex mutex;
    std::vector<int16_t> captured;
    std::vector<size_t> sizes;
    // Starts at 1 so that the first sample played differs from a zeroed buffer.
    int16_t next = 1;
};

// 500 bytes are 250 samples, and 250 / 16000 s is 15625 µs. Nothing may arrive at 15624; the first
// chunk comes at 15625. The last advance jumps over three due times at once, and all three chunks
// must still be delivered, making 4.
TEST(SyntheticAudio, DeliversChunksOfTheGivenSizeWhenTheyHaveBeenRecorded) {
    ManualAudioClock clock;
    SyntheticAudioDevice device(chunks(500), clock);
    Recorder r;
    ASSERT_TRUE(device.startCapture(r));
    // Moving the clock does not wait for the device, so each step waits for idle() before the
    // delivery count is read.
    ASSERT_TRUE(spinUntil([&] { return device.idle(); }));
    clock.advanceUs(15624);  // 500 bytes are 15.625 ms
    ASSERT_TRUE(spinUntil([&] { return device.idle(); }));
    EXPECT_EQ(0u, device.captureDeliveries());
    clock.advanceUs(1);
    ASSERT_TRUE(spinUntil([&] { return device.idle(); }));
    EXPECT_EQ(1u, device.captureDeliveries());
    clock.advanceUs(15625 * 3);
    ASSERT_TRUE(spinUntil([&] { return device.idle(); }));
    EXPECT_EQ(4u, device.captureDeliveries());
    device.stopCapture();
    EXPECT_FALSE(device.capturing());
    EXPECT_EQ(std::vector<size_t>(4, 500), r.sizes);
    // The index runs across chunk boundaries, so this also shows that each chunk continues where
    // the one before it ended.
    for (size_t i = 0; i < r.captured.size(); ++i) ASSERT_EQ(int16_t(i), r.captured[i]);
}

TEST(SyntheticAudio, ALateDeliveryIsFollowedByTheOnesDueMeanwhile) {
    ManualAudioClock clock;
    SyntheticAudioSettings s = chunks(320);
    // Delivery numbers count from 0, and the delay is in microseconds. Chunks of 320 bytes fall
    // due every 10 ms, so number 1 moves from 20 ms to 45 ms.
    s.stalls = {{1, 25000}};
    SyntheticAudioDevice device(s, clock);
    Recorder r;
    ASSERT_TRUE(device.startCapture(r));
    // Advances by a step, not to an absolute time, and returns the total delivered so far. The
    // calls below therefore stand at 10, 20, 44, 45 and 50 ms.
    const auto at = [&](uint64_t ms) {
        clock.advanceMs(ms);
        EXPECT_TRUE(spinUntil([&] { return device.idle(); }));
        return device.captureDeliveries();
    };
    EXPECT_EQ(1u, at(10));
    EXPECT_EQ(1u, at(10));  // delivery 1 is due at 20 ms, comes at 45 ms
    EXPECT_EQ(1u, at(24));
    EXPECT_EQ(4u, at(1));  // 45 ms: delivery 1, then 2 and 3 (due at 30 and 40 ms)
    EXPECT_EQ(5u, at(5));  // 50 ms: delivery 4 on time
}

// Three buffers are requested before the clock moves at all, and a fourth after 10 ms. Each holds
// 160 samples, so the played data must be the unbroken count from 1 to 640.
TEST(SyntheticAudio, PlayAsksForItsQueueAtOnceThenEachTenMilliseconds) {
    ManualAudioClock clock;
    SyntheticAudioSettings s;
    s.playAheadBuffers = 3;
    SyntheticAudioDevice device(s, clock);
    Recorder r;
    ASSERT_TRUE(device.startPlay(r));
    ASSERT_TRUE(spinUntil([&] { return device.idle(); }));
    EXPECT_EQ(3u, device.playBuffers());
    clock.advanceMs(10);
    ASSERT_TRUE(spinUntil([&] { return device.idle(); }));
    EXPECT_EQ(4u, device.playBuffers());
    device.stopPlay();
    const std::vector<int16_t> played = device.played();
    ASSERT_EQ(4u * 160, played.size());
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(int16_t(i + 1), played[i]);
}

// A capture stream that fails to open must not stop the same device from playing. The output name
// is left unset here, so the settings' default is expected.
TEST(SyntheticAudio, StreamsThatCannotOpenAndTheNames) {
    ManualAudioClock clock;
    SyntheticAudioSettings s;
    s.captureFails = true;
    s.inputName = "In";
    SyntheticAudioDevice device(s, clock);
    Recorder r;
    EXPECT_FALSE(device.startCapture(r));
    EXPECT_FALSE(device.capturing());
    EXPECT_TRUE(device.startPlay(r));
    EXPECT_EQ("In", device.defaultInputName());
    EXPECT_EQ("Synthetic Speaker", device.defaultOutputName());
}

TEST(AudioBackends, TheSelectedOneOrTheHighestPriority) {
    ManualAudioClock clock;
    SyntheticAudioSettings a, b;
    a.inputName = "low";
    b.inputName = "high";
    SyntheticAudioDevice low(a, clock), high(b, clock);
    // With nothing selected, priority 100 beats -100. A selected name overrides priority, and an
    // unknown name yields null instead of falling back to another backend.
    platform::registerAudioBackend("t-low", -100,
                                   [&] { return std::make_unique<platform::AudioDeviceRef>(low); });
    platform::registerAudioBackend("t-high", 100,
                                   [&] { return std::make_unique<platform::AudioDeviceRef>(high); });
    EXPECT_EQ("high", platform::createAudioDevice()->defaultInputName());
    platform::selectAudioBackend("t-low");
    EXPECT_EQ("low", platform::createAudioDevice()->defaultInputName());
    platform::selectAudioBackend("t-none");
    EXPECT_EQ(nullptr, platform::createAudioDevice());
    platform::selectAudioBackend("");
    // The factories capture the local devices by reference, so both entries must leave the
    // registry before this test returns.
    platform::unregisterAudioBackend("t-high");
    platform::unregisterAudioBackend("t-low");
}

// A RIFF WAVE file: header, "fmt " chunk (tag, channels, rate, byte rate, align, bits), data.
std::vector<uint8_t> wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<int16_t>& samples, uint32_t claimedData = 0,
                         bool extraChunk = false) {
    std::vector<uint8_t> f;
    // Least significant byte first, as WAVE requires: 16000 is 0x3E80 and is written as 80 3E 00
    // 00.
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    const auto u16 = [&](uint16_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    const auto tag4 = [&](const char* t) { f.insert(f.end(), t, t + 4); };
    tag4("RIFF");
    u32(0);  // sox and streams leave it unset; not read
    tag4("WAVE");
    if (extraChunk) {
        tag4("LIST");
        // The size leaves out the pad byte, so a reader that skips just 3 bytes would look for the
        // next chunk one byte too early and miss the format.
        u32(3);  // odd: one pad byte follows
        f.insert(f.end(), {'a', 'b', 'c', 0});
    }
    tag4("fmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    tag4("data");
    // A claimedData of 0 means the true size. Any other value goes into the header as it is, while
    // the samples that follow stay the same.
    u32(claimedData ? claimedData : uint32_t(samples.size() * 2));
    // Samples are written as 16-bit whatever the header says, so the stereo and 8-bit cases differ
    // from a good file in their header fields alone.
    for (int16_t s : samples) u16(uint16_t(s));
    return f;
}

// The sample count is compared only for cases that should parse; a rejected case must give an
// error text instead.
struct WavCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    size_t samples;
};

class WavReader : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavReader, ReadsOnlyTheClientsFormat) {
    const WavCase& c = GetParam();
    std::vector<int16_t> out;
    std::string error;
    EXPECT_EQ(c.ok, platform::parseWav16kMono(c.bytes.data(), c.bytes.size(), out, &error)) << c.what;
    if (c.ok) {
        // Stops on a wrong count before the loop compares values. The formula there must stay the
        // same as the one in ramp().
        ASSERT_EQ(c.samples, out.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(int16_t(i * 7 - 3), out[i]);
    } else {
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Gives -3, 4, 11 and so on. The negative start checks the sign, and the step of 7 exposes a
// shifted or skipped sample.
std::vector<int16_t> ramp(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(i * 7 - 3);
    return s;
}

// Takes the vector by value, so the caller's bytes stay whole. n must not exceed the size, or
// resize would append zeros instead of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> v, size_t n) {
    v.resize(n);
    return v;
}

// The RIFF header takes 12 bytes, the format chunk 8 + 16, so the format ends at 36. A cut at 28
// leaves half of its body, and one at 36 removes just the data chunk. The oversized claim of
// 0xFFFFFFF0 must still yield the 10 samples present. The 64 bytes of 'x' are longer than a full
// header, so length alone is no ground for refusing them.
INSTANTIATE_TEST_SUITE_P(
    Table, WavReader,
    ::testing::Values(WavCase{"plain", wav(1, 1, 16000, 16, ramp(100)), true, 100},
                      WavCase{"after an odd chunk", wav(1, 1, 16000, 16, ramp(10), 0, true), true, 10},
                      WavCase{"data claims more than there is", wav(1, 1, 16000, 16, ramp(10), 0xFFFFFFF0),
                              true, 10},
                      WavCase{"extensible tag", wav(0xFFFE, 1, 16000, 16, ramp(4)), true, 4},
                      WavCase{"8 kHz", wav(1, 1, 8000, 16, ramp(4)), false, 0},
                      WavCase{"stereo", wav(1, 2, 16000, 16, ramp(4)), false, 0},
                      WavCase{"8 bits", wav(1, 1, 16000, 8, ramp(4)), false, 0},
                      WavCase{"float", wav(3, 1, 16000, 16, ramp(4)), false, 0},
                      WavCase{"cut inside the format", cut(wav(1, 1, 16000, 16, ramp(4)), 28), false, 0},
                      WavCase{"no data chunk", cut(wav(1, 1, 16000, 16, ramp(4)), 36), false, 0},
                      WavCase{"not RIFF", std::vector<uint8_t>(64, 'x'), false, 0},
                      WavCase{"empty", std::vector<uint8_t>(), false, 0}));

}  // namespace
