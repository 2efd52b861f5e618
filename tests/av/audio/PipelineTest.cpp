// The echo canceller's pipeline around a DoProcess that records what it is paired with: the
// silent start of the far end, the stall that resets it, the nine-block rule, the reset above
// ten, the delay, AEC off and an echo canceller that cannot be made. Each step waits for the
// worker to wait again, then hands in the far end before the near end, so that the worker
// always sees the step's far-end block.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using audiotest::block;
using audiotest::ScriptedProcessor;

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(1);
    }
    // Far end (value `far`, 0: none) then near end (value `near`); waits until the worker has
    // processed it and waits again. Returns what ProcessCaptureData handed back.
    int16_t step(int16_t near, int16_t far) {
        std::vector<int16_t> n = block(near);
        const std::vector<int16_t> f = block(far);
        EXPECT_TRUE(audiotest::feed(p, n, far ? &f : nullptr));
        return n[0];
    }

    kvtest::RecordingLog log;
    ScriptedProcessor p;
};

TEST_F(Pipeline, FarEndStartsAfterFiveSilentBlocksAndAStallResetsIt) {
    // Near-end block k is 1000 + k, far-end block k is k.
    int16_t k = 0;
    step(1000, 0);
    for (k = 1; k < 20; ++k) {
        // Back comes a processed block (+1): this one, or the one before when the worker had
        // not finished it yet.
        const int16_t out = step(int16_t(1000 + k), k);
        EXPECT_TRUE(out == 1000 + k + 1 || out == 1000 + k) << k;
    }

    std::vector<ScriptedProcessor::Call> calls = p.calls();
    ASSERT_EQ(20u, calls.size());
    EXPECT_FALSE(calls[0].hasFar);  // the far end had not started
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(calls[size_t(i)].hasFar && calls[size_t(i)].farSilent) << i;
    for (int i = 6; i < 20; ++i) EXPECT_EQ(i - 5, calls[size_t(i)].farFirst) << i;
    EXPECT_EQ(0u, p.GetStats().resets);

    // The far end stalls: the worker uses up the queue down to two blocks, then resets.
    for (; k < 25; ++k) step(int16_t(1000 + k), 0);
    EXPECT_EQ(1u, p.GetStats().resets);
    EXPECT_EQ(
        1, audiotest::countLines(log.lines(), "CAECProcessor::IsResetAec, Reset AEC, soundBufferCount:[2]"));
    // It resumes with five silent blocks before its first block.
    const size_t resumed = p.calls().size();
    for (; k < 35; ++k) step(int16_t(1000 + k), k);
    calls = p.calls();
    for (size_t i = resumed; i < resumed + 5; ++i) EXPECT_TRUE(calls[i].hasFar && calls[i].farSilent) << i;
    EXPECT_EQ(25, calls[resumed + 5].farFirst);
    EXPECT_EQ(1u, p.GetStats().resets);
}

TEST_F(Pipeline, NineQueuedDropTheNextFarEndBlockAndTakeTheFiveAfter) {
    step(1000, 0);  // capture has started; the worker now waits for near-end blocks
    for (int16_t f = 1; f <= 4; ++f) p.ProcessSoundData(block(f).data(), 160);
    EXPECT_EQ(9u, p.GetStats().farQueued);  // five silent blocks and four
    p.ProcessSoundData(block(5).data(), 160);
    EXPECT_EQ(9u, p.GetStats().farQueued);
    EXPECT_EQ(
        1, audiotest::countLines(log.lines(),
                                 "CAECProcessor::ProcessSoundData Skip Sound Frame! nSoundBuffCount  = 9\n"));
    for (int16_t f = 6; f <= 10; ++f) p.ProcessSoundData(block(f).data(), 160);
    EXPECT_EQ(14u, p.GetStats().farQueued);
    p.ProcessSoundData(block(11).data(), 160);
    EXPECT_EQ(14u, p.GetStats().farQueued);
    EXPECT_EQ(2u, p.GetStats().farSkipped);

    // More than ten queued: the worker resets after its next block.
    step(1001, 0);
    EXPECT_EQ(1u, p.GetStats().resets);
    EXPECT_EQ(0u, p.GetStats().farQueued);
}

// The worker held inside DoProcess over four capture calls: three come back unprocessed, and
// the four blocks it then delivers late queue up behind. Kept, they would make every later
// call hand back a block four calls old; after a window with all three spare the capture
// path is back to the block of the call before.
TEST_F(Pipeline, AWorkerThatFellBehindCostsOneJumpNotLastingDelay) {
    int16_t k = 0;
    for (; k < 10; ++k) step(int16_t(1000 + k), 0);
    const uint64_t rawBefore = p.GetStats().passedRaw;
    {
        std::unique_lock<std::mutex> stalled(p.gate);
        for (int i = 0; i < 4; ++i, ++k) {
            std::vector<int16_t> n = block(int16_t(1000 + k));
            bool drop = false;
            p.ProcessCaptureData(n.data(), 160, drop);
            if (i > 0) {
                EXPECT_EQ(1000 + k, n[0]) << "call " << i << " came back processed";
            }
        }
    }
    ASSERT_TRUE(audiotest::spinUntil([&] {
        const WAudio::AECPipelineStats s = p.GetStats();
        return s.processed == s.nearAccepted && s.workerWaiting;
    }));
    // The first held call may have found the block of the step before, or not.
    EXPECT_LE(rawBefore + 3, p.GetStats().passedRaw);

    int16_t out = 0;
    for (int i = 0; i < 2 * int(ScriptedProcessor::kTrimWindow); ++i, ++k) out = step(int16_t(1000 + k), 0);
    const int last = 1000 + k - 1;
    EXPECT_TRUE(out == last + 1 || out == last) << "the last call got a block " << last + 1 - out
                                                << " calls old";
    EXPECT_LE(3u, p.GetStats().trimmed);
}

TEST_F(Pipeline, DelayFollowsUpdateDelay) {
    struct Case {
        int ms;
        int delay;
    };
    for (const Case& c : {Case{-20, 0}, Case{-11, 0}, Case{-10, 0}, Case{0, 10}, Case{10, 20}}) {
        p.UpdateDelay(c.ms);
        EXPECT_EQ(c.delay, p.GetStats().echoDelayMs) << c.ms;
        step(1000, 0);
        EXPECT_EQ(c.delay, p.calls().back().delayMs) << c.ms;
    }
    const std::vector<std::string> lines = log.lines();
    EXPECT_EQ(3, audiotest::countLines(lines, "CAECProcessor::SetUpdateDelay m_nAecDelay = 0\n"));
    EXPECT_EQ(1, audiotest::countLines(lines, "CAECProcessor::SetUpdateDelay m_nAecDelay = 10\n"));
    EXPECT_EQ(1, audiotest::countLines(lines, "CAECProcessor::SetUpdateDelay m_nAecDelay = 20\n"));
}

TEST_F(Pipeline, WithoutEchoCancellationTheBlockAndTheDropFlagStayAsGiven) {
    p.SetAEC(0);
    p.SetANS(1);
    p.SetAGC(1);
    p.SetVAD(1);
    std::vector<int16_t> b = block(1234);
    bool drop = true;
    p.ProcessCaptureData(b.data(), 160, drop);
    EXPECT_EQ(block(1234), b);
    EXPECT_TRUE(drop);
    drop = false;
    p.ProcessCaptureData(b.data(), 160, drop);
    EXPECT_FALSE(drop);
    EXPECT_EQ(0u, p.GetStats().nearAccepted);
    // A block of another length is not taken either.
    p.SetAEC(1);
    std::vector<int16_t> shortBlock = block(5, 80);
    p.ProcessCaptureData(shortBlock.data(), 80, drop);
    EXPECT_EQ(block(5, 80), shortBlock);
    EXPECT_EQ(0u, p.GetStats().nearAccepted);
}

TEST(PipelineCreate, AnEchoCancellerThatCannotBeMadeLeavesTheSettingOnAndProcessesNothing) {
    kvtest::RecordingLog log;
    ScriptedProcessor p;
    ASSERT_TRUE(p.Init(16000, 160));
    p.createFails = true;
    p.SetAEC(1);
    EXPECT_EQ(1, p.GetAEC());
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "call CreateAECHandle failed."));
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "CAECProcessor::SetAEC 1.\n"));
    std::vector<int16_t> b = block(9);
    bool drop = false;
    p.ProcessCaptureData(b.data(), 160, drop);
    EXPECT_EQ(block(9), b);
    EXPECT_EQ(0u, p.GetStats().nearAccepted);
    // The same on/off value again changes nothing.
    p.SetAEC(2);
    EXPECT_EQ(1, p.GetAEC());
    EXPECT_EQ(1, audiotest::countLines(log.lines(), "CAECProcessor::SetAEC"));
}

TEST(PipelineCreate, SwitchingEchoCancellationOffEmptiesTheQueues) {
    ScriptedProcessor p;
    ASSERT_TRUE(p.Init(16000, 160));
    p.SetAEC(1);
    std::vector<int16_t> b = block(1);
    bool drop = false;
    p.ProcessCaptureData(b.data(), 160, drop);
    for (int f = 0; f < 4; ++f) p.ProcessSoundData(block(int16_t(f + 1)).data(), 160);
    ASSERT_TRUE(audiotest::spinUntil([&] { return p.GetStats().workerWaiting; }));
    EXPECT_GT(p.GetStats().farQueued, 0u);
    p.SetAEC(0);
    const WAudio::AECPipelineStats s = p.GetStats();
    EXPECT_EQ(0u, s.farQueued);
    EXPECT_EQ(0u, s.nearQueued);
    EXPECT_EQ(0u, s.processedQueued);
    // Off, the far end is not taken.
    p.ProcessSoundData(block(7).data(), 160);
    EXPECT_EQ(0u, p.GetStats().farQueued);
}

}  // namespace
