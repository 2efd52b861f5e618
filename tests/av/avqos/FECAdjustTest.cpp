// Choice of K, R and the frame length: the two formulas in tables, and the adjuster's
// reactions to samples, states and fixed settings under a synthetic clock.
#include "av/avqos/FECAdjust.h"

#include <gtest/gtest.h>

#include <vector>

#include "av/avqos/ParamConfig.h"
#include "support/SteppedTimers.h"

using namespace AVQOS_TRANSFER;

namespace {

struct Params final : IFECAdjustNotify {
    void OnFECParam(int32_t k, int32_t r, int32_t frameLength) override {
        calls.push_back({k, r, frameLength});
    }
    struct Call {
        int k, r, l;
        bool operator==(const Call& o) const { return k == o.k && r == o.r && l == o.l; }
    };
    std::vector<Call> calls;
};

std::ostream& operator<<(std::ostream& o, const Params::Call& c) {
    return o << "(" << c.k << "," << c.r << "," << c.l << ")";
}

class FECAdjustTest : public kvtest::SyntheticClockTest {
protected:
    void SetUp() override {
        SyntheticClockTest::SetUp();
        CParamConfig::WriteQosClientSParam(QosClientSParam());  // defaults 80/0.75/80/0.25
    }
    void advanceMs(uint32_t ms) { clock.advanceUs(uint64_t(ms) * 1000); }
    Params notify;
};

}  // namespace

TEST(FECAdjustFormulas, ComputeK) {
    struct Case {
        int lostMs, intervalMs;
        double scale;
        int currentK, k;
    };
    const Case cases[] = {
        {0, 40, 0.5, 0, 8},      // d clamped to 20: candidate 2
        {0, 40, 0.25, 0, 4},     // a small scale allows K = 4
        {80, 40, 0.25, 0, 8},    // d 120: candidate 6
        {60, 20, 0.5, 0, 12},    // d 90: candidate 10
        {90, 20, 0.5, 0, 16},    // d 135: candidate 14
        {90, 20, 0.5, 12, 12},   // 14 is within a quarter of the current 12
        {1000, 40, 0.5, 0, 16},  // d clamped to 640
        {80, 0, 0.5, 0, 16},     // no interval: one per millisecond
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.k, CFECAdjust::ComputeK(c.lostMs, c.intervalMs, c.scale, c.currentK))
            << c.lostMs << " " << c.intervalMs << " " << c.scale << " " << c.currentK;
}

TEST(FECAdjustFormulas, ComputeRScale) {
    struct Case {
        int32_t type;
        double scale;
        int counter, lossRate, fecLossRate;
        double result;
        int counterAfter;
    };
    const double v10 = 10.0 / 90 * 1.5, a10 = 10.0 / 90 * 2;
    const Case cases[] = {
        {kAVQosMediaVideo, 0, 0, 10, 0, v10 / 2, 1},  // rising: halfway to the target
        {kAVQosMediaAudio, 0, 0, 10, 0, a10 / 2, 1},
        {kAVQosMediaVideo, 0.1, 3, 10, 2, v10, 0},    // loss after FEC: the target at once
        {kAVQosMediaVideo, 0.5, 0, 10, 2, 0.625, 0},  // above it: a quarter more
        {kAVQosMediaVideo, 0.7, 0, 10, 2, 0.75, 0},   // capped for video
        {kAVQosMediaAudio, 0.9, 0, 10, 2, 1.0, 0},    // and for audio
        {kAVQosMediaVideo, 0.4, 5, 0, 0, 0.2, 0},     // sixth calm state: halfway down
        {kAVQosMediaVideo, 0.4, 4, 0, 0, 0.4, 5},
        {kAVQosMediaAudio, 0.4, 11, 0, 0, 0.3, 0},  // twelfth calm state: a quarter down
        {kAVQosMediaAudio, 0.4, 5, 0, 0, 0.4, 6},
        {kAVQosMediaVideo, 0.1, 0, 100, 0, 0.75, 1},  // all lost: target 10, capped
    };
    for (const Case& c : cases) {
        int counter = c.counter;
        EXPECT_DOUBLE_EQ(c.result,
                         CFECAdjust::ComputeRScale(c.type, c.scale, counter, c.lossRate, c.fecLossRate))
            << c.type << " " << c.scale << " " << c.lossRate << " " << c.fecLossRate;
        EXPECT_EQ(c.counterAfter, counter);
    }
}

TEST_F(FECAdjustTest, TheFirstVideoSampleSetsKRAndTheFrameLength) {
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaVideo);
    adjust.OnSample(5000, 0);
    ASSERT_EQ(1u, notify.calls.size());
    EXPECT_EQ((Params::Call{8, 2, 1000}), notify.calls[0]);  // lost 80 ms at 40 ms: K 8, R 8 x 0.25
    adjust.OnSample(5000, 0);
    EXPECT_EQ(1u, notify.calls.size());
}

TEST_F(FECAdjustTest, AudioFramesFollowThePacketLength) {
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaAudio);
    adjust.OnSample(60, 20);  // 20 ms packets: d 120, candidate 12; R = 12 x 0.75
    adjust.OnSample(60, 20);
    adjust.OnSample(64, 20);
    const std::vector<Params::Call> expected = {{12, 9, 60}, {12, 9, 64}};
    EXPECT_EQ(expected, notify.calls);
}

TEST_F(FECAdjustTest, SetFECWithAFixedKOnVideoForcesThatKWithRFromTheScale) {
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaVideo);
    adjust.SetFEC(1, 16, 0);
    EXPECT_TRUE(notify.calls.empty()) << "no frame length before the first sample";
    adjust.OnSample(1000, 0);
    ASSERT_EQ(1u, notify.calls.size());
    EXPECT_EQ((Params::Call{16, 4, 1000}), notify.calls[0]);
    adjust.SetFEC(1, 16, 0);
    EXPECT_EQ(1u, notify.calls.size()) << "an unchanged setting changes nothing";
    adjust.SetFEC(0, 0, 3);  // no fixed K forces R 0
    EXPECT_EQ((Params::Call{8, 0, 1000}), notify.calls.back());
}

TEST_F(FECAdjustTest, AFixedKWhoseThreeQuartersAreNotWholeGetsAtMostMaxR) {
    // K 5 at scale 0.75 asks R = ceil(3.75) = 4, one more than the encoder's maxR of 3;
    // a fixed R of 5 likewise.
    CParamConfig::WriteQosClientSParam(QosClientSParam{80, 0.75, 80, 0.75});
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaVideo);
    adjust.OnSample(1000, 0);
    adjust.SetFEC(1, 5, 0);
    EXPECT_EQ((Params::Call{5, 3, 1000}), notify.calls.back());
    adjust.SetFEC(0, 5, 5);
    EXPECT_EQ((Params::Call{5, 3, 1000}), notify.calls.back());
    EXPECT_EQ(3, MaxRFor(kAVQosMediaVideo, 5));
    EXPECT_EQ(5, MaxRFor(kAVQosMediaAudio, 5));
}

TEST_F(FECAdjustTest, OverloadFlagFollowsTheLossAfterFEC) {
    CParamConfig::WriteQosClientSParam(QosClientSParam{80, 0.75, 80, 0.75});
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaVideo);
    adjust.OnSample(1000, 0);
    struct Case {
        int fecLoss, before, after;
    };
    uint16_t seq = 10;
    for (Case c : {Case{2, 1, 0}, Case{3, 0, 1}, Case{0, 1, 0}}) {
        AVQosState s;
        s.bOverload = c.before;
        s.fecLossRate = c.fecLoss;
        adjust.OnState(s, seq);
        seq = uint16_t(seq + 5);
        EXPECT_EQ(c.after, s.bOverload) << "fec loss " << c.fecLoss;
    }
    // Below the cap with automatic FEC on, a loss of 3 leaves the flag as it came.
    CParamConfig::WriteQosClientSParam(QosClientSParam());
    CFECAdjust low;
    low.Init(&notify, kAVQosMediaVideo);
    low.OnSample(1000, 0);
    AVQosState s;
    s.fecLossRate = 3;
    low.OnState(s, 10);
    EXPECT_EQ(0, s.bOverload);
}

TEST_F(FECAdjustTest, AStateThatMovesRChangesTheParametersOnce) {
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaVideo);
    adjust.OnSample(1000, 0);
    AVQosState s;
    s.lossRate = 20;  // target 20/80 x 1.5 = 0.375; FEC loss 1: the target at once; R 3
    s.fecLossRate = 1;
    adjust.OnState(s, 5);
    EXPECT_DOUBLE_EQ(0.375, adjust.RScale());
    EXPECT_EQ((Params::Call{8, 3, 1000}), notify.calls.back());
    // The next sequence number is within one step of that change: ignored for R.
    s.lossRate = 50;
    adjust.OnState(s, 6);
    EXPECT_DOUBLE_EQ(0.375, adjust.RScale());
}

TEST_F(FECAdjustTest, AfterFifteenSecondsTheVideoFrameLengthFollowsTheByteRate) {
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaVideo);
    // 5000 bytes/s for 6 s: 250 bytes every 50 ms.
    for (int i = 0; i < 120; ++i) {
        adjust.OnSample(250, 0);
        advanceMs(50);
    }
    advanceMs(10000);
    AVQosState s;
    s.bitrate = 40;
    s.lossRun = 2;
    adjust.OnState(s, 1);
    // Rate / 25 = 200 -> lower 232; rate / 10 = 500 -> upper 488: 1000 is above, so 232;
    // interval 232 x 1000 / rate = 46 ms; lost 2 x 40 ms = 80 -> d 120 -> candidate 6 -> K 8.
    EXPECT_EQ(232, adjust.FrameLen());
    EXPECT_EQ(46, adjust.IntervalMs());
    EXPECT_EQ(80, adjust.LostDurationMs());
    EXPECT_EQ((Params::Call{8, 2, 232}), notify.calls.back());
}

TEST_F(FECAdjustTest, ReleaseStoresWhatTheStreamLearned) {
    CFECAdjust adjust;
    adjust.Init(&notify, kAVQosMediaAudio);
    adjust.OnSample(60, 40);
    AVQosState s;
    s.lossRate = 10;
    s.fecLossRate = 0;
    adjust.OnState(s, 5);  // 0.75 > target: unchanged until 12 calm states
    adjust.Release();
    QosClientSParam p;
    CParamConfig::ReadQosClientSParam(p);
    EXPECT_DOUBLE_EQ(adjust.RScale(), p.aRScale);
    EXPECT_EQ(80, p.aLostDuration);
    EXPECT_DOUBLE_EQ(0.25, p.vRScale);
}
