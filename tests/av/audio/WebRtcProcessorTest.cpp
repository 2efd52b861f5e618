// The WebRTC processor: the silence rule of its voice detector, switching a function off
// while a long silence is flagged, and switching every function a thousand times while
// blocks flow (the worker and the switches share the processing lock; run under ASan and
// TSan).
#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <thread>

#include "AudioTestSupport.h"
#include "av/audio/WebRTCAECProcessor.h"

namespace {

using audiotest::feed;

class WebRtcProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(p.Init(16000, 160));
        p.SetAEC(1);
        p.SetVAD(1);
    }
    // `n` silent blocks; the drop flag after each is checked against `dropFrom` (1-based).
    void silence(int n, int dropFrom) {
        for (int i = 1; i <= n; ++i) {
            std::vector<int16_t> b(160, 0);
            ASSERT_TRUE(feed(p, b)) << i;
            ASSERT_EQ(i >= dropFrom, p.GetStats().drop) << "after silent block " << i;
        }
    }
    WAudio::CWebRTCAECProcessor p;
};

TEST_F(WebRtcProcessor, ThreeHundredBlocksWithoutVoiceRaiseDropAndOneVoicedBlockClearsIt) {
    silence(WAudio::CWebRTCAECProcessor::kNonVoiceBlocksToDrop,
            WAudio::CWebRTCAECProcessor::kNonVoiceBlocksToDrop);
    // The flag comes back with the next block the pacing thread hands in.
    std::vector<int16_t> b(160, 0);
    bool drop = false;
    ASSERT_TRUE(feed(p, b, nullptr, &drop));
    EXPECT_TRUE(drop);

    std::vector<int16_t> v = audiotest::voiced(160);
    ASSERT_TRUE(feed(p, v));
    EXPECT_FALSE(p.GetStats().drop);
    // And the count starts again: 299 silent blocks are not enough.
    silence(299, 300);
}

TEST_F(WebRtcProcessor, SwitchingVoiceDetectionOffClearsARaisedDrop) {
    silence(300, 300);
    p.SetVAD(0);
    EXPECT_FALSE(p.GetStats().drop);
    std::vector<int16_t> b(160, 0);
    bool drop = true;
    ASSERT_TRUE(feed(p, b, nullptr, &drop));
    EXPECT_FALSE(drop);
}

TEST(WebRtcProcessorSwitching, AThousandSwitchesWhileBlocksFlow) {
    WAudio::CWebRTCAECProcessor p;
    ASSERT_TRUE(p.Init(16000, 160));
    p.ApplySettings(WAudio::AECSettings{1, 1, 1, 1});
    // The manager's lock: it serialises the capture, play and settings calls, never the worker.
    std::mutex managerLock;
    std::atomic<bool> stop{false};
    const auto flow = [&](bool capture) {
        for (size_t i = 0; !stop.load(); ++i) {
            std::vector<int16_t> b = audiotest::voiced(160, i * 160);
            {
                std::lock_guard<std::mutex> lock(managerLock);
                if (capture) {
                    bool drop = false;
                    p.ProcessCaptureData(b.data(), 160, drop);
                } else {
                    p.ProcessSoundData(b.data(), 160);
                }
            }
            // Paces the blocks on purpose, so that switches fall between and inside them.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread near(flow, true), far(flow, false);
    ASSERT_TRUE(audiotest::spinUntil([&] { return p.GetStats().processed > 10; }));
    const uint64_t before = p.GetStats().processed;
    std::mt19937 pick(29);
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> lock(managerLock);
            WAudio::AECSettings s = p.GetSettings();
            switch (pick() % 4) {
                case 0:
                    s.aec = !s.aec;
                    break;
                case 1:
                    s.ans = !s.ans;
                    break;
                case 2:
                    s.agc = !s.agc;
                    break;
                default:
                    s.vad = !s.vad;
                    break;
            }
            // The manager's calls are one at a time, as SetParam makes them.
            if (s.aec != p.GetAEC()) p.SetAEC(s.aec);
            if (s.ans != p.GetANS()) p.SetANS(s.ans);
            if (s.agc != p.GetAGC()) p.SetAGC(s.agc);
            if (s.vad != p.GetVAD()) p.SetVAD(s.vad);
        }
        // Paces the switches on purpose: a thousand of them spread over the flow of blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop = true;
    near.join();
    far.join();
    // Blocks went through the worker while the functions came and went.
    EXPECT_GT(p.GetStats().processed, before + 50);
}

}  // namespace
