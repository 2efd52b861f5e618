// The encoder thread and its frame-rate limiter: frames flow to the callback with their
// headers, the output switch drops everything before encoding, a busy encoder makes the
// processing thread drop frames instead of waiting, wrong sizes are dropped, and no callback
// runs after Stop.
#include "av/video/VideoEncoderThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "VideoTestSupport.h"
#include "support/TestSupport.h"

namespace {

using videotest::encoderParam;
using videotest::i420;
using videotest::movingI420;
using namespace std::chrono_literals;

// What the callback saw, written on the encoder thread.
struct Sink {
    std::mutex lock;
    std::condition_variable released;
    bool hold = false;  // the callback waits until released
    std::atomic<int> entered{0};
    std::atomic<int> frames{0};
    std::atomic<int> keyFrames{0};
    std::vector<std::vector<uint8_t>> headers;

    static int Callback(void* user, uint8_t* data, uint32_t length, int8_t key) {
        auto* s = static_cast<Sink*>(user);
        ++s->entered;
        std::unique_lock<std::mutex> guard(s->lock);
        s->released.wait(guard, [&] { return !s->hold; });
        s->headers.emplace_back(data, data + std::min<uint32_t>(length, 7));
        if (key) ++s->keyFrames;
        ++s->frames;
        return 0;
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            hold = false;
        }
        released.notify_all();
    }
};

class EncoderThread : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(thread.SetParam(i420(320, 240), encoderParam(0, 15, 80, 0)));
        frame = movingI420(320, 240, 1);
    }
    void TearDown() override {
        sink.release();
        thread.Stop();
    }
    // One frame as the processing thread hands it over, one frame interval of 15 fps later.
    void feed(uint32_t length = 0) {
        videotest::advanceMs(67);
        thread.ProcessData(frame.data(), length ? length : uint32_t(frame.size()));
    }

    Sink sink;
    WVideo::CVideoEncoderThread thread{&sink, &Sink::Callback};
    std::vector<uint8_t> frame;
};

TEST_F(EncoderThread, EncodesFramesWithTheirHeadersOnItsOwnThread) {
    thread.EnableDataCallback(1);
    // The limiter lets the first frame only start its window.
    for (int i = 0; i < 6; ++i) {
        feed();
        // Each frame is taken before the next arrives, as at a camera's pace.
        ASSERT_TRUE(kvtest::waitFor([&] { return sink.frames.load() >= i; }, 5s)) << i;
    }
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.frames.load() == 5; }, 5s));
    EXPECT_EQ(1, sink.keyFrames.load());
    std::lock_guard<std::mutex> guard(sink.lock);
    EXPECT_EQ(0x13, sink.headers[0][0]);
    EXPECT_EQ(0x03, sink.headers[1][0]);
    EXPECT_EQ(320 / 8, sink.headers[0][1]);
    EXPECT_EQ(240 / 8, sink.headers[0][2]);
}

TEST_F(EncoderThread, OutputSwitchOffDropsEveryFrame) {
    thread.EnableDataCallback(0);
    for (int i = 0; i < 8; ++i) feed();
    EXPECT_TRUE(kvtest::neverWithin([&] { return sink.frames.load() > 0; }, 300ms));
    thread.EnableDataCallback(1);
    feed();
    feed();
    EXPECT_TRUE(kvtest::waitFor([&] { return sink.frames.load() > 0; }, 5s));
}

TEST_F(EncoderThread, FramesOfAnotherSizeAreDropped) {
    thread.EnableDataCallback(1);
    for (int i = 0; i < 6; ++i) feed(uint32_t(frame.size() - 1));
    EXPECT_TRUE(kvtest::neverWithin([&] { return sink.frames.load() > 0; }, 300ms));
}

TEST_F(EncoderThread, ABusyEncoderDropsFramesInsteadOfWaiting) {
    thread.EnableDataCallback(1);
    sink.hold = true;
    feed();
    feed();
    // The encoder thread waits in the callback with the first frame; the processing thread
    // goes on handing over frames and never waits.
    ASSERT_TRUE(kvtest::waitFor([&] { return sink.entered.load() == 1; }, 5s));
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) feed();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    sink.release();
    // One frame was in the encoder, at most four waited in the pool; the rest were dropped.
    ASSERT_TRUE(
        kvtest::waitFor([&] { return sink.frames.load() == 1 + int(WVideo::kEncoderPoolBuffers); }, 5s));
    EXPECT_TRUE(kvtest::neverWithin([&] { return sink.frames.load() > 1 + int(WVideo::kEncoderPoolBuffers); },
                                    300ms));
}

TEST_F(EncoderThread, NoCallbackAfterStop) {
    thread.EnableDataCallback(1);
    for (int i = 0; i < 4; ++i) feed();
    thread.Stop();
    const int seen = sink.frames.load();
    for (int i = 0; i < 4; ++i) feed();
    EXPECT_TRUE(kvtest::neverWithin([&] { return sink.frames.load() != seen; }, 200ms));
    EXPECT_FALSE(thread.SetParam(i420(320, 240), encoderParam(0, 15, 80, 0)))
        << "no encoding step once stopped";
    // It starts again, with a stream of its own.
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.SetParam(i420(320, 240), encoderParam(0, 15, 80, 0)));
    for (int i = 0; i < 3; ++i) feed();
    EXPECT_TRUE(kvtest::waitFor([&] { return sink.frames.load() > seen; }, 5s));
}

// --- frame-rate limiter ---------------------------------------------------------------------

TEST(FrameRateControl, RefusesTheFirstFrameAndPassesAtMostTheRatePerWindow) {
    WVideo::CFrameRateControl limiter;
    EXPECT_EQ(15u, limiter.GetFrameRate());
    EXPECT_FALSE(limiter.RateControl()) << "the first frame starts the window";
    EXPECT_FALSE(limiter.RateControl()) << "no time has passed";
    int passed = 0;
    // A frame every 10 ms for one window of a second.
    for (int i = 0; i < 100; ++i) {
        videotest::advanceMs(10);
        if (limiter.RateControl()) ++passed;
    }
    EXPECT_LE(passed, 15);
    EXPECT_GE(passed, 14);
}

TEST(FrameRateControl, SetFrameRateKeepsToOneToThirty) {
    WVideo::CFrameRateControl limiter;
    limiter.SetFrameRate(60);
    EXPECT_EQ(30u, limiter.GetFrameRate());
    limiter.SetFrameRate(0);
    EXPECT_EQ(30u, limiter.GetFrameRate());
    limiter.SetFrameRate(-5);
    EXPECT_EQ(30u, limiter.GetFrameRate());
    limiter.SetFrameRate(5);
    EXPECT_EQ(5u, limiter.GetFrameRate());
}

}  // namespace
