// The pacing thread on the device's clock: a steady 100 blocks per second from a source that
// delivers in bursts, one repeat for a source that falls 6 ms behind (none at 5 ms) taken back
// when the device catches up, no lasting backlog after a stall, and a schedule that starts
// afresh with each start of capture.
#include <gtest/gtest.h>

#include <map>

#include "AudioTestSupport.h"
#include "support/RecordingFrameLog.h"

namespace {

using audiotest::CaptureSink;
using audiotest::RecordingProcessor;
using audiotest::Rig;
using platform::SyntheticAudioSettings;

// Sample i is i (mod 2^16), so every block tells where it came from.
SyntheticAudioSettings numbered(uint32_t chunkBytes) {
    SyntheticAudioSettings s;
    s.source = SyntheticAudioSettings::Source::Samples;
    s.samples.resize(16000 * 12);
    for (size_t i = 0; i < s.samples.size(); ++i) s.samples[i] = int16_t(uint16_t(i));
    s.captureChunkBytes = chunkBytes;
    return s;
}

TEST(Pacing, HundredBlocksPerSecondFromASourceOfFortyMillisecondBursts) {
    CaptureSink sink;
    Rig rig(numbered(1280), std::make_unique<RecordingProcessor>());
    sink.attachClock(&rig.clock);
    const uint64_t start = rig.clock.nowUs();
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(rig.stepMs(10)) << "step " << i;

    const std::vector<uint64_t> times = sink.timesUs();
    const size_t inTenSeconds =
        size_t(std::count_if(times.begin(), times.end(), [&](uint64_t t) { return t < start + 10'000'000; }));
    EXPECT_NEAR(1000.0, double(inTenSeconds), 10.0);
    // Each block 10 ms after the one before, although four arrive at once.
    for (size_t i = 1; i < times.size(); ++i) ASSERT_EQ(10'000u, times[i] - times[i - 1]) << "block " << i;
    EXPECT_EQ(0u, rig.manager->GetStats().repeatedBlocks);
}

// A source that stalls a quarter of a second and then hands over what it held at once: the
// schedule falls behind, repeats as it catches up, and then runs ahead of a backlog of a
// quarter of a second. Paced as it stands, that backlog would make every later block that much
// late, and handed on at once it would leave as a burst; the stale blocks go instead, so from
// half a second after the stall on every block goes on within 20 ms of its last sample, and
// no two leave closer together than the pacing's 10 ms.
TEST(Pacing, ABacklogLeftByAStallIsDroppedNotPacedOrBurst) {
    SyntheticAudioSettings s = numbered(320);
    s.stalls = {{50, 250'000}};
    CaptureSink sink;
    Rig rig(s, std::make_unique<RecordingProcessor>());
    sink.attachClock(&rig.clock);
    const uint64_t start = rig.clock.nowUs();
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(rig.stepMs(10)) << "step " << i;

    const std::vector<uint64_t> times = sink.timesUs();
    const std::vector<std::vector<int16_t>> blocks = sink.blockList();
    ASSERT_GE(blocks.size(), 150u);
    size_t checked = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint64_t first = uint16_t(blocks[i][0]);
        const uint64_t recordedUs = start + (first + 160) * 1'000'000 / 16000;
        if (recordedUs < start + 1'000'000) continue;
        ASSERT_LE(times[i], recordedUs + 20'000) << "block " << i;
        ASSERT_GE(times[i] - times[i - 1], 10'000u) << "block " << i;
        ++checked;
    }
    EXPECT_GE(checked, 90u);
    EXPECT_EQ(0u, rig.manager->GetStats().lostBlocks);
    EXPECT_GT(rig.manager->GetStats().staleBlocks, 0u);
    EXPECT_LE(rig.manager->GetStats().queuedBlocks, 1u);
}

struct StallCase {
    uint64_t lateMs;
    uint64_t repeats;
};

class PacingStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(PacingStall, ASourceSixMillisecondsBehindGetsItsBlockRepeatedOnce) {
    kvtest::RecordingLog log;
    SyntheticAudioSettings s = numbered(320);
    s.stalls = {{50, GetParam().lateMs * 1000}};
    CaptureSink sink;
    Rig rig(s, std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(rig.stepMs(1)) << "ms " << i;

    const uint64_t repeats = GetParam().repeats;
    EXPECT_EQ(repeats, rig.manager->GetStats().repeatedBlocks);
    EXPECT_EQ(int(repeats), audiotest::countLines(log.lines(), "less sampling rate sleepTime = -6!\n"));
    EXPECT_EQ(int(repeats), audiotest::countLines(log.lines(), "less sampling rate sleepTime"));
    std::map<int16_t, int> seen;
    for (const auto& b : sink.blockList()) ++seen[b[0]];
    // Every block delivered or repeated was handed on, is queued, or was taken back for the
    // repeat.
    const WAudio::AudioManagerStats stats = rig.manager->GetStats();
    EXPECT_EQ(rig.device.captureDeliveries() + repeats,
              sink.blocks() + stats.queuedBlocks + stats.staleBlocks + stats.takenBackBlocks);
    EXPECT_EQ(repeats, stats.takenBackBlocks);
    // Block 50 (samples from 8000 on) is the one that came late and goes twice; block 51, the
    // first the device delivers after it, goes instead of lasting as 10 ms of lead.
    EXPECT_EQ(1 + int(repeats), seen[int16_t(8000)]);
    EXPECT_EQ(1 - int(repeats), seen[int16_t(8160)]);
    for (const auto& [first, n] : seen) {
        if (first != 8000 && first != 8160) {
            EXPECT_EQ(1, n) << first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PacingStall, ::testing::Values(StallCase{16, 1}, StallCase{15, 0}));

// Twenty-millisecond deliveries of which every other one comes late by more than the repeat
// threshold (a busy machine): the repeats made while a delivery is late are taken back once it
// has come, so what goes on keeps the device's pace. Kept, each would put the stream, and the
// time stamps of its packets, 10 ms further ahead of real time for good.
TEST(Pacing, RepeatsForALateDeliveryAreTakenBackSoTheStreamKeepsTheDevicesPace) {
    SyntheticAudioSettings s = numbered(640);
    for (uint64_t k = 1; k < 500; k += 2) s.stalls.push_back({k, 17'000});
    CaptureSink sink;
    Rig rig(s, std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(rig.stepMs(1)) << "ms " << i;

    const WAudio::AudioManagerStats stats = rig.manager->GetStats();
    ASSERT_GT(stats.repeatedBlocks, 10u);
    const uint64_t captured = 2 * rig.device.captureDeliveries();
    EXPECT_EQ(captured + stats.repeatedBlocks,
              sink.blocks() + stats.queuedBlocks + stats.staleBlocks + stats.takenBackBlocks);
    // No more handed on than the device captured, and hardly fewer.
    EXPECT_LE(sink.blocks(), captured);
    EXPECT_GE(sink.blocks() + 3, captured);
}

TEST(Pacing, EachStartOfCaptureStartsTheScheduleAfresh) {
    kvtest::RecordingLog log;
    CaptureSink sink;
    Rig rig(numbered(320), std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(rig.stepMs(10));
    rig.manager->StopCapture();
    ASSERT_TRUE(rig.stepMs(1000));
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(rig.stepMs(10));
    // A schedule kept across the pause would count the second as lag and repeat blocks.
    EXPECT_EQ(0u, rig.manager->GetStats().repeatedBlocks);
    EXPECT_EQ(0, audiotest::countLines(log.lines(), "less sampling rate"));
    EXPECT_EQ(40u, sink.blocks());
}

}  // namespace
