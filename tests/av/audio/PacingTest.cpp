// The pacing thread on the device's clock: a steady 100 blocks per second from a source that
// delivers in bursts, every block once and in order from a source that comes late, no lasting
// backlog after a stall, and a schedule that starts afresh with each start of capture.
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
    EXPECT_EQ(0u, rig.manager->GetStats().restartedSchedules);
}

// A source that stalls a quarter of a second and then hands over what it held at once: the
// schedule falls behind, starts again, and then runs ahead of a backlog of a quarter of a
// second. Paced as it stands, that backlog would make every later block that much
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

// Where each block handed on came from: its first sample's number, unwrapped, in blocks.
std::vector<int64_t> blockNumbers(const std::vector<std::vector<int16_t>>& blocks) {
    std::vector<int64_t> numbers;
    int64_t sample = 0;
    uint16_t last = 0;
    for (const auto& b : blocks) {
        const uint16_t first = uint16_t(b[0]);
        sample += numbers.empty() ? first : int64_t(uint16_t(first - last));
        last = first;
        numbers.push_back(sample / 160);
    }
    return numbers;
}

// A device late once or for good, in deliveries of one or two blocks. Whatever goes on goes in
// order and once, what the device delivered goes on, and the schedule starts again only where
// no waiting block makes the lag up: a copy queued behind the waiting blocks would be heard
// after them, and under a lasting lag every other block would be one (the tone then came
// through at another pitch). A hold-up the other side's buffer takes (up to 50 ms) is caught
// up with, nothing dropped: each block dropped is 10 ms that side no longer holds, for good.
// So is a first delivery a block late, which leaves the next one waiting while the schedule
// is ahead: a block of jitter, no backlog.
struct LateCase {
    const char* name;
    uint32_t chunkBytes;
    uint64_t delivery;  // the first delivery late
    uint64_t lateMs;
    bool lasting;
    bool everyOther;  // every other delivery late, not one
    // Schedule restarts, each written as "less sampling rate sleepTime". Two-block deliveries
    // leave the pacing thread racing the capture thread for the second block, which a slow
    // (sanitized) build can lose once or twice: a restart and the stale delivery it leaves.
    uint64_t leastRestarts, mostRestarts;
    uint64_t mostStale;
};

class PacingLate : public ::testing::TestWithParam<LateCase> {};

TEST_P(PacingLate, EveryBlockGoesOnceAndInOrder) {
    kvtest::RecordingLog log;
    const LateCase& c = GetParam();
    SyntheticAudioSettings s = numbered(c.chunkBytes);
    if (c.everyOther)
        for (uint64_t k = 1; k < 200; k += 2) s.stalls.push_back({k, c.lateMs * 1000});
    else
        s.stalls = {{c.delivery, c.lateMs * 1000, c.lasting}};
    CaptureSink sink;
    Rig rig(s, std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(rig.stepMs(1)) << "ms " << i;

    const WAudio::AudioManagerStats stats = rig.manager->GetStats();
    EXPECT_GE(stats.restartedSchedules, c.leastRestarts);
    EXPECT_LE(stats.restartedSchedules, c.mostRestarts);
    EXPECT_EQ(int(stats.restartedSchedules),
              audiotest::countLines(log.lines(), "less sampling rate sleepTime"));
    // What the device delivered went on, waits, or was dropped as the backlog of a restart.
    EXPECT_LE(stats.staleBlocks, c.mostStale);
    EXPECT_EQ(stats.capturedBlocks, sink.blocks() + stats.queuedBlocks + stats.staleBlocks);
    const std::vector<int64_t> numbers = blockNumbers(sink.blockList());
    ASSERT_GE(numbers.size(), 190u);
    EXPECT_EQ(0, numbers[0]);
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_GT(numbers[i], numbers[i - 1]) << "block " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PacingLate,
    ::testing::Values(LateCase{"OnceByFifteen", 320, 50, 15, false, false, 0, 0, 0},
                      LateCase{"OnceBySixteenTheNextWaiting", 320, 50, 16, false, false, 0, 0, 0},
                      LateCase{"OnceByThirty", 320, 50, 30, false, false, 0, 0, 0},
                      LateCase{"OnceByFifty", 320, 50, 50, false, false, 0, 0, 0},
                      LateCase{"FirstDeliveryByABlock", 320, 0, 10, false, false, 0, 0, 0},
                      LateCase{"OnceBySeventyTheBacklogDropped", 320, 50, 70, false, false, 1, 1, 7},
                      LateCase{"ForGoodBySixteen", 320, 50, 16, true, false, 1, 1, 3},
                      LateCase{"ForGoodByFifteen", 320, 50, 15, true, false, 0, 0, 0},
                      LateCase{"EveryOtherOfTwentyMillisecondsBySeventeen", 640, 50, 17, false, true, 0, 2, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// More held than the queue takes: a source that hands over two seconds at a time (as the sound
// server's own sine source does), and one that stalls for a second. What fits goes on in order
// and each block once; the lag the lost blocks leave starts the schedule again.
struct BurstCase {
    const char* name;
    uint32_t chunkBytes;
    uint64_t stallUs;
};

class PacingBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(PacingBurst, WhatFitsGoesOnInOrderAndOnce) {
    SyntheticAudioSettings s = numbered(GetParam().chunkBytes);
    if (GetParam().stallUs) s.stalls = {{50, GetParam().stallUs}};
    CaptureSink sink;
    Rig rig(s, std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(rig.manager->StartCapture(0, &sink, &CaptureSink::callback));
    for (int i = 0; i < 700; ++i) ASSERT_TRUE(rig.stepMs(10)) << "step " << i;

    const WAudio::AudioManagerStats stats = rig.manager->GetStats();
    ASSERT_GT(stats.lostBlocks, 0u) << "the case must overfill the queue";
    EXPECT_GE(stats.restartedSchedules, 1u);
    const std::vector<int64_t> numbers = blockNumbers(sink.blockList());
    ASSERT_GE(numbers.size(), 80u);
    for (size_t i = 1; i < numbers.size(); ++i) ASSERT_GT(numbers[i], numbers[i - 1]) << "block " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, PacingBurst,
                         ::testing::Values(BurstCase{"TwoSecondDeliveries", 64000, 0},
                                           BurstCase{"StallOfASecond", 320, 1'000'000}),
                         [](const auto& info) { return std::string(info.param.name); });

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
    // A schedule kept across the pause would count the second as lag.
    EXPECT_EQ(0u, rig.manager->GetStats().restartedSchedules);
    EXPECT_EQ(0, audiotest::countLines(log.lines(), "less sampling rate"));
    EXPECT_EQ(40u, sink.blocks());
}

}  // namespace
