// The test-sound player on the synthetic sink under a manual clock: how much of a file is
// heard and when its end is reported, the level reports and their times, a second start, an
// empty path, a missing file, a file with no sound, no sound output, a stop, a cleared
// delegate and a destruction while the sound plays, and the project's own test sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "WavPlayerRig.h"

namespace {

using wavtest::Report;
using wavtest::Reports;
using wavtest::SyntheticRig;

constexpr uint64_t kLevelPeriodUs = 125000;

struct LengthCase {
    const char* name;
    size_t dataBytes;
};

class PlayedLength : public ::testing::TestWithParam<LengthCase> {};

// Every sample after byte 42 is heard, in order, and the end comes once, after the last one.
TEST_P(PlayedLength, TheWholeSoundIsHeardBeforeItsEndIsReported) {
    const size_t bytes = GetParam().dataBytes;
    kvtest::TempDir dir;
    const std::vector<uint8_t> data = wavtest::pattern(bytes);
    wavtest::writeFile(dir.file("t.wav"), data);
    SyntheticRig rig;
    Reports reports(rig.now());
    size_t heardAtEnd = 0;
    reports.onDone = [&] { heardAtEnd = rig.device.queuePlayed().size(); };
    KVPlayWav player(rig.factory());
    player.SetDelegate(&reports);
    player.SetFilePath(dir.file("t.wav"));
    const uint64_t t0 = rig.clock.nowUs();
    player.Start();
    const uint64_t lengthMs = bytes / 96;
    ASSERT_TRUE(rig.play(lengthMs + 100, [&] { return reports.dones() > 0; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return reports.dones() > 0; }));
    ASSERT_TRUE(rig.play(500));

    const std::vector<int16_t> expected = wavtest::samplesOf(data);
    EXPECT_EQ(expected, rig.device.queuePlayed());
    EXPECT_EQ(expected.size(), heardAtEnd);
    const std::vector<Report> all = reports.all();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(1u, reports.dones());
    EXPECT_TRUE(all.back().done) << "a level report came after the end";
    // 10 ms periods: the end comes with the period that played the last sample.
    const uint64_t periods = (expected.size() + 479) / 480;
    EXPECT_EQ(t0 + periods * 10000, all.back().atUs);
    EXPECT_EQ(0u, rig.device.queuesRunning());
}

// 65537 to 131072 bytes is where an end taken at the first empty refill would keep only the
// first 64 KiB; whole buffers and one sample past them are the edges of the refill.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayedLength,
    ::testing::Values(LengthCase{"OneSample", 2}, LengthCase{"LessThanABuffer", 20000},
                      LengthCase{"OneBuffer", 65536}, LengthCase{"OneBufferAndASample", 65538},
                      LengthCase{"BetweenOneAndTwoBuffers", 100000}, LengthCase{"TwoBuffers", 131072},
                      LengthCase{"ThreeBuffers", 196608}, LengthCase{"MoreThanTheQueue", 480000},
                      LengthCase{"OddLastByte", 20001}),
    [](const ::testing::TestParamInfo<LengthCase>& i) { return std::string(i.param.name); });

TEST(KVPlayWav, TheFirstTwoHeaderBytesOfACanonicalWaveFileAreTheFirstSample) {
    kvtest::TempDir dir;
    // A 44-byte header whose data length, 0x00030000 bytes, ends it: bytes 42 and 43 are 03 00.
    std::vector<uint8_t> file(44, 0);
    file[40] = 0x00, file[41] = 0x00, file[42] = 0x03, file[43] = 0x00;
    const std::vector<uint8_t> data = wavtest::pattern(1000);
    file.insert(file.end(), data.begin(), data.end());
    wavtest::writeFile(dir.file("t.wav"), file, 0);
    SyntheticRig rig;
    Reports reports(rig.now());
    KVPlayWav player(rig.factory());
    player.SetDelegate(&reports);
    player.SetFilePath(dir.file("t.wav"));
    player.Start();
    ASSERT_TRUE(rig.play(100));
    const std::vector<int16_t> heard = rig.device.queuePlayed();
    ASSERT_EQ(501u, heard.size());
    EXPECT_EQ(3, heard[0]);
    EXPECT_EQ(wavtest::samplesOf(data), std::vector<int16_t>(heard.begin() + 1, heard.end()));
}

// A sine of peak 16384 has the level 20 log10(16384 / sqrt(2) / 32768) = -9.03 dB.
constexpr float kSineDb = -9.03f;

std::vector<uint8_t> sine(size_t samples, double peak) {
    std::vector<uint8_t> d(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        const auto s = uint16_t(int16_t(std::lround(peak * std::sin(2 * M_PI * 1000 * double(i) / 48000))));
        d[2 * i] = uint8_t(s), d[2 * i + 1] = uint8_t(s >> 8);
    }
    return d;
}

struct LevelCase {
    const char* name;
    // Silence, then a sine of peak 16384, in ms.
    uint32_t silenceMs, sineMs;
};

class LevelReports : public ::testing::TestWithParam<LevelCase> {};

// The first report comes at the start, the others every 125 ms; each is the level of the
// 125 ms heard before it.
TEST_P(LevelReports, FollowWhatWasHeard) {
    const LevelCase& c = GetParam();
    kvtest::TempDir dir;
    std::vector<uint8_t> data(size_t(c.silenceMs) * 96, 0);
    const std::vector<uint8_t> tone = sine(size_t(c.sineMs) * 48, 16384);
    data.insert(data.end(), tone.begin(), tone.end());
    wavtest::writeFile(dir.file("t.wav"), data);
    SyntheticRig rig;
    Reports reports(rig.now());
    KVPlayWav player(rig.factory());
    player.SetDelegate(&reports);
    player.SetFilePath(dir.file("t.wav"));
    const uint64_t t0 = rig.clock.nowUs();
    player.Start();
    ASSERT_TRUE(rig.play(c.silenceMs + c.sineMs + 100, [&] { return reports.dones() > 0; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return reports.dones() > 0; }));

    const std::vector<Report> levels = reports.levels();
    const uint64_t endUs = t0 + uint64_t(c.silenceMs + c.sineMs) * 1000;
    // The report due with the end may or may not come before it.
    ASSERT_GE(levels.size(), size_t((endUs - t0 - 1) / kLevelPeriodUs + 1));
    for (size_t k = 0; k < levels.size(); ++k) {
        const uint64_t at = t0 + k * kLevelPeriodUs;
        EXPECT_EQ(at, levels[k].atUs) << "report " << k;
        // The window heard before the report (the sink hears in 10 ms periods).
        const uint64_t heardMs = (at - t0) / 10000 * 10;
        const uint64_t fromMs = heardMs > 125 ? heardMs - 125 : 0;
        if (heardMs == 0 || heardMs <= c.silenceMs) {
            EXPECT_EQ(platform::kAudioLevelFloorDb, levels[k].level) << "report " << k;
        } else if (fromMs >= c.silenceMs) {
            EXPECT_NEAR(kSineDb, levels[k].level, 0.1) << "report " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LevelReports,
                         ::testing::Values(LevelCase{"Sine", 0, 1000}, LevelCase{"Silence", 1000, 0},
                                           LevelCase{"SilenceThenSine", 500, 500}),
                         [](const ::testing::TestParamInfo<LevelCase>& i) {
                             return std::string(i.param.name);
                         });

class KVPlayWavRig : public ::testing::Test {
protected:
    KVPlayWavRig() : reports(rig.now()), player(std::make_unique<KVPlayWav>(rig.factory())) {
        player->SetDelegate(&reports);
    }
    std::string longFile() {
        const std::string path = dir.file("long.wav");
        wavtest::writeFile(path, wavtest::pattern(480000));
        return path;
    }
    size_t heard() const { return rig.device.queuePlayed().size(); }

    kvtest::TempDir dir;
    SyntheticRig rig;
    Reports reports;
    std::unique_ptr<KVPlayWav> player;
};

TEST_F(KVPlayWavRig, ASecondStartStopsTheFirstSoundAndPlaysFromTheBeginning) {
    player->SetFilePath(longFile());
    player->Start();
    ASSERT_TRUE(rig.play(200));
    ::testing::internal::CaptureStderr();
    player->Start();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, rig.device.queuesRunning());
    EXPECT_EQ(2u, rig.device.queuesOpened());
    size_t n = 0;
    for (size_t at = log.find("m_OCObj is release"); at != std::string::npos;
         at = log.find("m_OCObj is release", at + 1))
        ++n;
    EXPECT_EQ(1u, n) << log;
    ASSERT_TRUE(rig.play(200));
    // 200 ms of the first start, then the file again from its first sample.
    const std::vector<int16_t> first = wavtest::samplesOf(wavtest::pattern(9600 * 2));
    std::vector<int16_t> expected = first;
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_EQ(expected, rig.device.queuePlayed());
    EXPECT_EQ(0u, reports.dones());
}

TEST_F(KVPlayWavRig, AnEmptyPathMakesStartAndStopDoNothing) {
    player->Start();
    player->Stop();
    ASSERT_TRUE(rig.play(300));
    EXPECT_EQ(0u, rig.device.queuesOpened());
    EXPECT_TRUE(reports.all().empty());
    // Also while a sound plays: Stop with an empty path leaves it.
    player->SetFilePath(longFile());
    player->Start();
    player->SetFilePath("");
    player->Stop();
    player->Start();
    EXPECT_EQ(1u, rig.device.queuesRunning());
}

TEST_F(KVPlayWavRig, AMissingFileIsPrintedAndStopsTheSoundThatPlayed) {
    player->SetFilePath(longFile());
    player->Start();
    ASSERT_TRUE(rig.play(200));
    player->SetFilePath(dir.file("missing.wav"));
    ::testing::internal::CaptureStdout();
    player->Start();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("open wavFile error in current file ")) << out;
    EXPECT_NE(std::string::npos, out.find(",in line ")) << out;
    EXPECT_EQ(0u, rig.device.queuesRunning());
    const size_t heardThen = heard();
    const size_t reportsThen = reports.all().size();
    player->Stop();
    ASSERT_TRUE(rig.play(300));
    EXPECT_EQ(heardThen, heard());
    EXPECT_EQ(reportsThen, reports.all().size());
}

TEST_F(KVPlayWavRig, AFileWithNoSoundAfterByte42EndsAtOnce) {
    for (size_t size : {42u, 10u}) {
        const std::string path = dir.file("short" + std::to_string(size) + ".wav");
        wavtest::writeFile(path, {}, size);
        Reports r(rig.now());
        player->SetDelegate(&r);
        player->SetFilePath(path);
        player->Start();
        // Inside Start, with no level report before or after it.
        EXPECT_EQ(1u, r.dones()) << size;
        ASSERT_TRUE(rig.play(400));
        EXPECT_EQ(1u, r.all().size()) << size;
        EXPECT_EQ(0u, rig.device.queuesRunning()) << size;
        player->SetDelegate(nullptr);
    }
}

TEST(KVPlayWav, WithoutASoundOutputItSaysSoAndEndsAtOnce) {
    kvtest::TempDir dir;
    wavtest::writeFile(dir.file("t.wav"), wavtest::pattern(20000));
    platform::SyntheticAudioSettings s;
    s.queueFails = true;
    SyntheticRig rig(s);
    Reports reports(rig.now());
    KVPlayWav player(rig.factory());
    player.SetDelegate(&reports);
    player.SetFilePath(dir.file("t.wav"));
    ::testing::internal::CaptureStderr();
    player.Start();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("no sound output")) << log;
    EXPECT_EQ(1u, reports.dones());
    ASSERT_TRUE(rig.play(300));
    EXPECT_EQ(1u, reports.all().size());
}

TEST_F(KVPlayWavRig, StopEndsTheSoundWithoutAnEndReportAndAStartPlaysAgain) {
    player->SetFilePath(longFile());
    player->Start();
    ASSERT_TRUE(rig.play(300));
    player->Stop();
    reports.close();
    EXPECT_EQ(0u, rig.device.queuesRunning());
    const size_t heardThen = heard();
    EXPECT_EQ(14400u, heardThen);
    ASSERT_TRUE(rig.play(500));
    player->Stop();
    EXPECT_EQ(heardThen, heard());
    EXPECT_EQ(0, reports.late());
    EXPECT_EQ(0u, reports.dones());
    player->Start();
    ASSERT_TRUE(rig.play(100));
    EXPECT_EQ(1u, rig.device.queuesRunning());
    EXPECT_EQ(heardThen + 4800, heard());
}

TEST_F(KVPlayWavRig, ANullDelegateMidSoundDropsTheReportsAndTheSoundPlaysOn) {
    player->SetFilePath(longFile());
    player->Start();
    ASSERT_TRUE(rig.play(300));
    EXPECT_FALSE(reports.levels().empty());
    player->SetDelegate(nullptr);
    reports.close();
    ASSERT_TRUE(rig.play(5500, [&] { return rig.device.queuesRunning() == 0; }));
    EXPECT_EQ(240000u, heard());
    EXPECT_EQ(0, reports.late());
    EXPECT_EQ(0u, reports.dones());
}

TEST_F(KVPlayWavRig, AReceiverMayClearItselfFromInsideAReport) {
    reports.onDone = [&] { player->SetDelegate(nullptr); };
    wavtest::writeFile(dir.file("t.wav"), wavtest::pattern(9600));
    player->SetFilePath(dir.file("t.wav"));
    player->Start();
    ASSERT_TRUE(rig.play(200, [&] { return reports.dones() > 0; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return reports.dones() > 0; }));
    reports.close();
    player->Start();
    ASSERT_TRUE(rig.play(200));
    EXPECT_EQ(0, reports.late());
}

TEST_F(KVPlayWavRig, DestructionMidSoundEndsItsThreadsAndReports) {
    player->SetFilePath(longFile());
    player->Start();
    ASSERT_TRUE(rig.play(300));
    ::testing::internal::CaptureStderr();
    player.reset();
    const std::string log = ::testing::internal::GetCapturedStderr();
    reports.close();
    EXPECT_NE(std::string::npos, log.find("dealloc...")) << log;
    EXPECT_EQ(0u, rig.clock.sleepers());
    EXPECT_EQ(0u, rig.device.queuesRunning());
    rig.clock.advanceMs(1000);
    EXPECT_EQ(0, reports.late());
}

TEST(KVPlayWav, TheProjectsTestSoundPlaysWhole) {
    const std::string path = kvtest::sourceDir() + "/resources/sound/LoopyMusic.wav";
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 44u) << path;
    // 48000 Hz, mono, 16-bit PCM, and the data chunk where a 44-byte header puts it.
    auto le = [&](size_t at, size_t n) {
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
        return v;
    };
    EXPECT_EQ(1u, le(20, 2));
    EXPECT_EQ(1u, le(22, 2));
    EXPECT_EQ(48000u, le(24, 4));
    EXPECT_EQ(16u, le(34, 2));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 36, "data", 4));
    EXPECT_EQ(bytes.size() - 44, le(40, 4));

    SyntheticRig rig;
    Reports reports(rig.now());
    KVPlayWav player(rig.factory());
    player.SetDelegate(&reports);
    player.SetFilePath(path);
    player.Start();
    ASSERT_TRUE(rig.play(5000, [&] { return reports.dones() > 0; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return reports.dones() > 0; }));
    EXPECT_EQ(wavtest::samplesOf(std::vector<uint8_t>(bytes.begin() + 42, bytes.end())),
              rig.device.queuePlayed());
    // Loud enough to hear: some report above -30 dB.
    float loudest = platform::kAudioLevelFloorDb;
    for (const Report& r : reports.levels()) loudest = std::max(loudest, r.level);
    EXPECT_GT(loudest, -30.0f);
}

}  // namespace
