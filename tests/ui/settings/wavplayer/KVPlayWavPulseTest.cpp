// The test-sound player against a PulseAudio daemon of the test's own (a null sink kept at a
// short latency): sox makes the sound files (1 kHz sine of peak 0.5, 48000 Hz, mono, 16-bit,
// 44-byte header), parec records the sink's monitor and sox measures the recording. The
// played-length table, the level reports and their times, and a server that is not there.
#include <gtest/gtest.h>

#include <cmath>

#include "WavPlayerRig.h"
#include "platform/audio/PulseAudioDevice.h"
#include "support/MonitorRecording.h"

namespace {

using Clock = std::chrono::steady_clock;
using wavtest::Report;
using wavtest::Reports;

::testing::Environment* const kPulseClientFolder =
    ::testing::AddGlobalTestEnvironment(new kvtest::PulseClientFolder);

platform::PulseAudioSettings at(const std::string& server) {
    platform::PulseAudioSettings s;
    s.server = server;
    return s;
}

constexpr unsigned kRate = 48000;
// sox's "vol 0.5" sine: RMS 0.5 / sqrt(2) of full scale.
const double kSineDb = 20 * std::log10(0.5 / std::sqrt(2.0));

uint64_t steadyUs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count());
}

class PulsePlayer : public ::testing::Test {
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
        for (const char* program : {"sox", "parec", "pacat", "pactl"})
            if (kvtest::findProgram(program).empty()) GTEST_SKIP() << program << " is not installed";
        if (!sink_->ready()) GTEST_SKIP() << "no running PulseAudio sink of our own: " << sink_->why();
    }

    // A WAVE file by sox whose sound after byte 42 is `dataBytes` long: the header's last two
    // bytes and (dataBytes - 2) / 2 samples of `what` ("sine" or silence).
    std::string makeSound(size_t dataBytes, bool silent) {
        const std::string path = dir_.file("s" + std::to_string(dataBytes) + (silent ? "z" : "") + ".wav");
        const std::string samples = std::to_string((dataBytes - 2) / 2) + "s";
        std::vector<std::string> argv = {
            kvtest::findProgram("sox"), "-D", "-n",    "-r",    "48000", "-c",  "1", "-b", "16", "-e",
            "signed-integer",           path, "synth", samples, "sine",  "1000"};
        for (const char* a : {"vol", silent ? "0" : "0.5"}) argv.push_back(a);
        EXPECT_EQ(0, kvtest::runToEnd(argv, dir_.file("sox.log")));
        EXPECT_EQ((long long)(42 + dataBytes), kvtest::fileSize(path)) << "not a 44-byte header";
        return path;
    }

    struct Played {
        kvtest::SoundFigures heard;
        std::vector<Report> reports;
        // Before Start was called, and once it returned.
        uint64_t startUs = 0, startedUs = 0;
    };

    // Plays `path` to its end while parec records; what sox measured and what was reported.
    Played play(const std::string& path, std::chrono::seconds limit) {
        Played p;
        const std::string rec = dir_.file("rec" + std::to_string(++recordings_) + ".raw");
        kvtest::MonitorRecorder recorder(sink_->server(), rec, kRate);
        EXPECT_TRUE(recorder.started());
        // The recording runs before the sound starts.
        EXPECT_TRUE(recorder.waitForBytes(9600, std::chrono::seconds(5)));
        Reports reports(&steadyUs);
        {
            const std::string server = sink_->server();
            KVPlayWav player([server] { return std::make_unique<platform::PulseAudioDevice>(at(server)); });
            player.SetDelegate(&reports);
            player.SetFilePath(path);
            p.startUs = steadyUs();
            player.Start();
            p.startedUs = steadyUs();
            EXPECT_TRUE(kvtest::waitFor([&] { return reports.dones() > 0; }, limit));
            // What the monitor took last reaches the file a little later.
            EXPECT_TRUE(recorder.waitForBytes(kvtest::fileSize(rec) + 28800, std::chrono::seconds(5)));
        }
        recorder.stop();
        p.reports = reports.all();
        p.heard = kvtest::soxFigures(rec, kRate, dir_.file("stat.txt"));
        return p;
    }

    static kvtest::RunningNullSink* sink_;
    kvtest::TempDir dir_;
    int recordings_ = 0;
};

kvtest::RunningNullSink* PulsePlayer::sink_ = nullptr;

struct LengthCase {
    const char* name;
    size_t dataBytes;
};

class PulsePlayedLength : public PulsePlayer, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(PulsePlayedLength, TheWholeSoundIsHeardAndItsEndReportedOnceAfterIt) {
    const size_t bytes = GetParam().dataBytes;
    const Played p = play(makeSound(bytes, false), std::chrono::seconds(10));
    ASSERT_TRUE(p.heard.ok);
    const double seconds = double(bytes) / (2 * kRate);
    RecordProperty("data_s", std::to_string(seconds));
    RecordProperty("heard_s", std::to_string(p.heard.seconds));
    RecordProperty("heard_db", std::to_string(p.heard.rmsDb()));
    RecordProperty("heard_hz", std::to_string(p.heard.frequency));
    EXPECT_NEAR(seconds, p.heard.seconds, 0.03);
    EXPECT_NEAR(1000, p.heard.frequency, 10);
    EXPECT_NEAR(kSineDb, p.heard.rmsDb(), 0.5);
    size_t ends = 0;
    for (const Report& r : p.reports)
        if (r.done) {
            ++ends;
            // Not before the sound could have been heard whole.
            EXPECT_GE(r.atUs - p.startUs, uint64_t(seconds * 1e6));
        }
    EXPECT_EQ(1u, ends);
    ASSERT_FALSE(p.reports.empty());
    EXPECT_TRUE(p.reports.back().done) << "a level report came after the end";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PulsePlayedLength,
    ::testing::Values(LengthCase{"LessThanABuffer", 20000}, LengthCase{"OneBuffer", 65536},
                      LengthCase{"BetweenOneAndTwoBuffers", 100000}, LengthCase{"TwoBuffers", 131072},
                      LengthCase{"FiveSeconds", 480000}),
    [](const ::testing::TestParamInfo<LengthCase>& i) { return std::string(i.param.name); });

// The first report at the start, the next every 125 ms within 25 ms of its time; the sine's
// reports within 2 dB of its level once a whole window of it has been heard, the silent file's
// below -60 dB (its first sample is the header's last two bytes, 2).
TEST_F(PulsePlayer, LevelReportsComeEvery125MsWithTheLevelHeard) {
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silence" : "sine");
        const Played p = play(makeSound(192000, silent), std::chrono::seconds(10));
        std::vector<Report> levels;
        uint64_t endUs = 0;
        for (const Report& r : p.reports) {
            if (r.done)
                endUs = r.atUs;
            else
                levels.push_back(r);
        }
        ASSERT_NE(0u, endUs);
        // Two seconds: 16 reports, the one due with the end perhaps not.
        ASSERT_GE(levels.size(), 15u);
        // Start connects to the server before the sound can start; the first report follows at once.
        EXPECT_LT(int64_t(levels[0].atUs) - int64_t(p.startedUs), 25000)
            << "the first report is not at the start";
        // A busy machine may hold one report in ten back beyond the bound, never a whole period.
        size_t offBeat = 0;
        int64_t worstUs = 0;
        for (size_t k = 0; k < levels.size(); ++k) {
            const int64_t lateUs = std::abs(int64_t(levels[k].atUs) - int64_t(levels[0].atUs + k * 125000));
            worstUs = std::max(worstUs, lateUs);
            offBeat += lateUs >= 25000 ? 1 : 0;
            EXPECT_LT(lateUs, 125000) << "report " << k;
            if (silent) {
                EXPECT_LT(levels[k].level, -60.0f) << "report " << k;
            } else if (levels[k].atUs >= p.startUs + 250000) {
                EXPECT_NEAR(kSineDb, levels[k].level, 2.0) << "report " << k;
            }
        }
        RecordProperty(silent ? "silence_worst_jitter_us" : "sine_worst_jitter_us", int(worstUs));
        EXPECT_LE(offBeat * 10, levels.size()) << "reports beyond 25 ms of their time: " << offBeat;
    }
}

TEST(PulsePlayerWithoutServer, StartReportsTheEndAtOnceAndSaysWhy) {
    kvtest::TempDir dir;
    wavtest::writeFile(dir.file("t.wav"), wavtest::pattern(20000));
    Reports reports(&steadyUs);
    platform::PulseAudioSettings s = at("unix:" + dir.file("none"));
    s.connectTimeoutMs = 500;
    KVPlayWav player([s] { return std::make_unique<platform::PulseAudioDevice>(s); });
    player.SetDelegate(&reports);
    player.SetFilePath(dir.file("t.wav"));
    ::testing::internal::CaptureStderr();
    player.Start();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("no sound output")) << log;
    EXPECT_EQ(1u, reports.dones());
    EXPECT_TRUE(reports.levels().empty());
}

}  // namespace
