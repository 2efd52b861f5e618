// The audio manager against a real sound server: a PulseAudio daemon of the test's own with a
// null sink. A tone made by sox goes through the manager into the sink, comes back through
// the manager from the sink's monitor, and sox measures both: the frequency within 1 % and
// the level within 1 dB.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "SoxSupport.h"
#include "av/audio/AudioDevicesInfo.h"
#include "platform/audio/PulseAudioDevice.h"
#include "support/PrivatePulseAudio.h"

namespace {

using audiotest::CaptureSink;
using audiotest::PlaySource;

::testing::Environment* const kPulseClientFolder =
    ::testing::AddGlobalTestEnvironment(new kvtest::PulseClientFolder);

platform::PulseAudioSettings at(const std::string& server) {
    platform::PulseAudioSettings s;
    s.server = server;
    return s;
}

class Pulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        daemon_ = new kvtest::PrivatePulseAudio([](const std::string& server) {
            return !platform::PulseAudioDevice(at(server)).defaultOutputName().empty();
        });
    }
    static void TearDownTestSuite() {
        delete daemon_;
        daemon_ = nullptr;
    }
    void SetUp() override {
        if (!daemon_->ready()) GTEST_SKIP() << "no PulseAudio daemon of our own: " << daemon_->why();
    }
    static kvtest::PrivatePulseAudio* daemon_;
};

kvtest::PrivatePulseAudio* Pulse::daemon_ = nullptr;

TEST_F(Pulse, NamesAreTheDescriptionsOfTheDefaultSinkAndSource) {
    platform::PulseAudioDevice device(at(daemon_->server()));
    EXPECT_EQ("Null Output", device.defaultOutputName());
    EXPECT_EQ("Monitor of Null Output", device.defaultInputName());
    WAudio::CAudioDevicesInfo info(&device);
    char name[256];
    EXPECT_EQ(1, info.GetAudioCapDevicesCount());
    info.GetAudioCapDevicesName(0, name);
    EXPECT_EQ(std::string("Monitor of Null Output"), name);
}

TEST_F(Pulse, AToneThroughTheManagerComesBackFromTheMonitor) {
    const std::string sox = kvtest::findProgram("sox");
    if (sox.empty()) GTEST_SKIP() << "sox is not installed";
    kvtest::TempDir dir;
    const std::string tone = dir.file("tone.raw");
    ASSERT_EQ(0, audiotest::run({sox, "-n", "-t", "raw", "-r", "16000", "-c", "1", "-b", "16", "-e",
                                 "signed-integer", tone, "synth", "3", "sine", "1000", "gain", "-6"}));
    PlaySource source;
    source.samples = audiotest::readRaw(tone);
    ASSERT_EQ(48000u, source.samples.size());

    CaptureSink sink;
    {
        WAudio::CPlatformAudioManager manager(
            16000, std::make_unique<platform::PulseAudioDevice>(at(daemon_->server())));
        ASSERT_TRUE(manager.StartPlay(0, &source, &PlaySource::callback));
        ASSERT_TRUE(manager.StartCapture(0, &sink, &CaptureSink::callback));
        // Three seconds of tone and what the server adds on the way.
        ASSERT_TRUE(kvtest::waitFor([&] { return sink.blocks() >= 330; }, std::chrono::seconds(20)));
        manager.StopCapture();
        manager.StopPlay();
    }
    // The tone starts where the recording first rises; two seconds from 0.2 s after that.
    const std::vector<int16_t> got = sink.samples();
    size_t start = 0;
    while (start < got.size() && std::abs(got[start]) < 2000) ++start;
    ASSERT_LT(start + 16000 * 2 + 3200, got.size()) << "the tone did not come back";
    audiotest::writeRaw(dir.file("back.raw"), std::vector<int16_t>(got.begin() + long(start), got.end()));

    const audiotest::SoxStat sent = audiotest::soxStat(tone, dir.file("sent.txt"), 0.2, 2);
    const audiotest::SoxStat back = audiotest::soxStat(dir.file("back.raw"), dir.file("back.txt"), 0.2, 2);
    ASSERT_TRUE(sent.ok && back.ok);
    RecordProperty("frequency_hz", std::to_string(sent.frequency) + " -> " + std::to_string(back.frequency));
    RecordProperty("level_db", std::to_string(sent.rmsDb()) + " -> " + std::to_string(back.rmsDb()));
    EXPECT_NEAR(sent.frequency, back.frequency, sent.frequency * 0.01);
    EXPECT_NEAR(sent.rmsDb(), back.rmsDb(), 1.0);
}

// What the device does for a meeting's sound: both streams on one connection thread named for
// it, which wakes once a period for each of them: the record stream hands over whole periods
// there, the playback stream asks for a period's 10 ms blocks at a time, which the playout
// thread, named for what it does, has the handler fill. The microphone is a null
// sink's monitor of its own (a monitor of the speaker would follow the speaker's blocks);
// counted over a second once the sinks run (a null sink starts its first period late).
TEST_F(Pulse, BothStreamsWakeOncePerPeriodOnTheNamedThreads) {
    const std::string pactl = kvtest::findProgram("pactl");
    if (pactl.empty()) GTEST_SKIP() << "pactl is not installed";
    ASSERT_EQ(0, audiotest::run({pactl, "-s", daemon_->server(), "load-module", "module-null-sink",
                                 "sink_name=period_mic"}));
    setenv("PULSE_SOURCE", "period_mic.monitor", 1);
    struct Watch : platform::AudioCaptureHandler, platform::AudioPlayHandler {
        void onAudioCaptured(const uint8_t*, size_t length) override { note(true, length); }
        void onAudioPlay(uint8_t*, size_t length) override { note(false, length); }
        void note(bool capture, size_t length) {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard<std::mutex> guard(lock);
            const auto now = std::chrono::steady_clock::now();
            if (now < from || now >= from + std::chrono::seconds(1)) return;
            threads.insert(std::string(capture ? "capture " : "play ") + name);
            if (capture) {
                deliveries.push_back(length);
            } else {
                // Blocks of one request come together; a new wake is a new request.
                if (lastPlay.time_since_epoch().count() == 0 || now - lastPlay > std::chrono::milliseconds(5))
                    ++playWakes;
                lastPlay = now;
                playBytes += length;
            }
        }
        std::mutex lock;
        std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now() + std::chrono::hours(1);
        std::chrono::steady_clock::time_point lastPlay{};
        std::set<std::string> threads;
        std::vector<size_t> deliveries;
        int playWakes = 0;
        size_t playBytes = 0;
        std::atomic<bool> any{false};
    };
    struct Started : platform::AudioCaptureHandler {
        void onAudioCaptured(const uint8_t* d, size_t n) override {
            watch->any = true;
            watch->onAudioCaptured(d, n);
        }
        Watch* watch = nullptr;
    };
    Watch watch;
    Started first;
    first.watch = &watch;
    platform::PulseAudioDevice device(at(daemon_->server()));
    ASSERT_TRUE(device.startCapture(first));
    ASSERT_TRUE(device.startPlay(watch));
    ASSERT_TRUE(kvtest::waitFor([&] { return watch.any.load(); }, std::chrono::seconds(10)));
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.from = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    ASSERT_TRUE(kvtest::waitFor(
        [&] { return std::chrono::steady_clock::now() > watch.from + std::chrono::milliseconds(1100); },
        std::chrono::seconds(5)));
    device.stopPlay();
    device.stopCapture();
    unsetenv("PULSE_SOURCE");

    std::lock_guard<std::mutex> guard(watch.lock);
    EXPECT_EQ((std::set<std::string>{"capture PulseAudio", "play AudioPlayout"}), watch.threads);
    // A second of sound each way, in one wake per period each (a busy machine may split or join
    // one).
    const int periods = int(1000 / platform::PulseAudioSettings{}.periodMs);
    size_t captured = 0;
    for (size_t n : watch.deliveries) captured += n;
    EXPECT_NEAR(32000.0, double(captured), 3200.0);
    EXPECT_NEAR(32000.0, double(watch.playBytes), 3200.0);
    EXPECT_LE(watch.deliveries.size(), size_t(periods * 6 / 5));
    EXPECT_GE(watch.deliveries.size(), size_t(periods * 4 / 5));
    EXPECT_LE(watch.playWakes, periods * 6 / 5);
    EXPECT_GE(watch.playWakes, periods * 4 / 5);
}

TEST(PulseWithoutServer, StartsFailAndNamesAreEmpty) {
    kvtest::TempDir dir;
    platform::PulseAudioSettings s = at("unix:" + dir.file("none"));
    s.nameQueryTimeoutMs = 500;
    platform::PulseAudioDevice device(s);
    struct : platform::AudioCaptureHandler {
        void onAudioCaptured(const uint8_t*, size_t) override {}
    } handler;
    EXPECT_FALSE(device.startCapture(handler));
    EXPECT_FALSE(device.lastError().empty());
    EXPECT_EQ("", device.defaultOutputName());
    WAudio::CPlatformAudioManager manager(16000, std::make_unique<platform::PulseAudioDevice>(s));
    EXPECT_FALSE(manager.StartCapture(0, nullptr, nullptr));
}

}  // namespace
