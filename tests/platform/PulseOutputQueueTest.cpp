// The PulseAudio output queue against a daemon of the test's own with a null sink, kept running
// at a short latency by a silent stream: what the queue plays is recorded from the sink's
// monitor with parec and measured with sox (length of the sound, frequency, level with the
// queue's gain), a buffer comes back only once heard, and a stop ends the sound at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/PulseAudioDevice.h"
#include "support/MonitorRecording.h"

namespace {

using Clock = std::chrono::steady_clock;

::testing::Environment* const kPulseClientFolder =
    ::testing::AddGlobalTestEnvironment(new kvtest::PulseClientFolder);

platform::PulseAudioSettings at(const std::string& server) {
    platform::PulseAudioSettings s;
    s.server = server;
    return s;
}

constexpr unsigned kRate = 48000;
// Half a second per buffer.
constexpr size_t kBufferBytes = kRate;

struct Back : platform::AudioQueueHandler {
    void onBufferPlayed(platform::AudioOutputQueue& queue, size_t index) override {
        std::lock_guard<std::mutex> lock(mutex);
        times.push_back(Clock::now());
        if (stopOnFirst && times.size() == 1) queue.stop();
        (void)index;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    bool stopOnFirst = false;
};

class PulseQueue : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sink_ = new kvtest::RunningNullSink([](const std::string& server) {
            return !platform::PulseAudioDevice(at(server)).defaultOutputName().empty();
        });
    }
    static void TearDownTestSuite() {
        delete sink_;
        sink_ = nullptr;
    }
    void SetUp() override {
        if (kvtest::findProgram("parec").empty() || kvtest::findProgram("sox").empty())
            GTEST_SKIP() << "parec or sox is not installed";
        if (!sink_->ready()) GTEST_SKIP() << "no running PulseAudio sink of our own: " << sink_->why();
    }

    // Three half-second buffers of a 1 kHz sine of peak 16384, played at `gain`; what the
    // monitor heard, and when each buffer came back.
    kvtest::SoundFigures play(float gain, Back& back, Clock::time_point& started) {
        platform::PulseAudioDevice device(at(sink_->server()));
        const std::string rec = dir_.file("rec.raw");
        kvtest::MonitorRecorder recorder(sink_->server(), rec, kRate);
        EXPECT_TRUE(recorder.started());
        // The recording runs before the sound starts.
        EXPECT_TRUE(recorder.waitForBytes(9600, std::chrono::seconds(5)));
        platform::AudioQueueFormat f;
        f.bufferBytes = kBufferBytes;
        std::string why;
        std::unique_ptr<platform::AudioOutputQueue> q = device.openOutputQueue(f, back, why);
        if (!q) {
            ADD_FAILURE() << why;
            return {};
        }
        std::vector<int16_t> s(kBufferBytes / 2);
        for (size_t b = 0; b < 3; ++b) {
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = int16_t(
                    std::lround(16384 * std::sin(2 * M_PI * 1000 * double(b * s.size() + i) / kRate)));
            std::memcpy(q->buffer(b), s.data(), kBufferBytes);
            EXPECT_TRUE(q->enqueue(b, kBufferBytes));
        }
        q->setVolume(gain);
        started = Clock::now();
        EXPECT_TRUE(q->start());
        const size_t expect = back.stopOnFirst ? 1 : 3;
        EXPECT_TRUE(kvtest::waitFor([&] { return back.count() >= expect; }, std::chrono::seconds(10)));
        if (back.stopOnFirst) q->stop();
        // The monitor's last samples reach parec a little later; meanwhile nothing more comes back.
        EXPECT_TRUE(recorder.waitForBytes(kvtest::fileSize(rec) + 38400, std::chrono::seconds(5)));
        q.reset();
        recorder.stop();
        return kvtest::soxFigures(rec, kRate, dir_.file("stat.txt"));
    }

    static kvtest::RunningNullSink* sink_;
    kvtest::TempDir dir_;
};

kvtest::RunningNullSink* PulseQueue::sink_ = nullptr;

TEST_F(PulseQueue, BuffersAreHeardWholeAtTheQueuesGainAndComeBackOnceHeard) {
    Back back;
    Clock::time_point started;
    const kvtest::SoundFigures heard = play(0.5f, back, started);
    ASSERT_TRUE(heard.ok);
    RecordProperty("heard_s", std::to_string(heard.seconds));
    RecordProperty("level_db", std::to_string(heard.rmsDb()));
    EXPECT_NEAR(1.5, heard.seconds, 0.03);
    EXPECT_NEAR(1000, heard.frequency, 10);
    // Peak 16384 at half the gain: 8192 / sqrt(2) of 32768, -15.05 dBFS.
    EXPECT_NEAR(-15.05, heard.rmsDb(), 0.5);
    ASSERT_EQ(3u, back.times.size());
    // A buffer cannot have been heard before its sound had time to play.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GE(back.times[i] - started, std::chrono::milliseconds(500 * (i + 1))) << "buffer " << i;
}

TEST_F(PulseQueue, AStopEndsTheSoundAtOnce) {
    Back back;
    back.stopOnFirst = true;
    Clock::time_point started;
    const kvtest::SoundFigures heard = play(1.0f, back, started);
    ASSERT_TRUE(heard.ok);
    RecordProperty("heard_s", std::to_string(heard.seconds));
    // The first buffer, and not what the server held when the stop came.
    EXPECT_NEAR(0.5, heard.seconds, 0.05);
    EXPECT_EQ(1u, back.times.size());
}

TEST(PulseQueueWithoutServer, OpeningFailsWithTheServersReason) {
    kvtest::TempDir dir;
    platform::PulseAudioSettings s = at("unix:" + dir.file("none"));
    s.connectTimeoutMs = 500;
    platform::PulseAudioDevice device(s);
    Back back;
    std::string why;
    EXPECT_FALSE(device.openOutputQueue({}, back, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why, device.lastError());
}

}  // namespace
