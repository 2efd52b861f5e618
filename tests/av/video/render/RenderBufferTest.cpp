// The play-out buffer on the synthetic clock: clock sync and speed-up, the 5000 ms reset, the
// overflow rule at a key frame, the bound on what a peer can queue, and detaching the clock.
#include <gtest/gtest.h>

#include <memory>

#include "RenderTestSupport.h"
#include "av/video/VideoRenderBuffer.h"
#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WTime.h"
#include "support/RecordingFrameLog.h"

namespace {

using rendertest::advanceMs;
using rendertest::frame;
using WVideo::CVideoRenderBuffer;

// A play clock whose time the test sets; it counts how often the buffer read it.
class TestPlayClock final : public IPlaySyncTime {
public:
    void SetTimeStamp(uint32_t t) override { stamp = t; }
    uint32_t GetTimeStamp() override {
        ++reads;
        return stamp;
    }
    void SetSpeed(double) override {}
    double GetSpeed() override { return 1.0; }
    // Always fresh: the clock's owner has just set it.
    uint32_t GetStartTick() override {
        ++reads;
        return WBASELIB::GetTickCount();
    }
    void Reset() override { stamp = 0; }
    uint32_t stamp = 0;
    int reads = 0;
};

class RenderBuffer : public ::testing::Test {
protected:
    void SetUp() override { buffer.SetPool(&pool); }
    void write(bool key, uint32_t stamp, size_t payload = 5) {
        const auto f = frame(3, key, 40, 30, stamp, std::vector<uint8_t>(payload, 0));
        buffer.Write(f.data(), uint32_t(f.size()));
    }
    // Takes the next due frame (its timestamp), or 0 when none is due.
    uint32_t take() {
        WBASELIB::WFlexBuffer* b = buffer.GetBuffer(wait);
        if (!b) return 0;
        const uint32_t stamp = CVideoRenderBuffer::FrameTimestamp(b->GetData());
        pool.Free(b);
        return stamp;
    }
    WVideo::FramePool pool;
    CVideoRenderBuffer buffer;
    uint32_t wait = 10;
    kvtest::RecordingLog log;
};

TEST_F(RenderBuffer, QueuedSpanOfOneAndAHalfSecondsPlaysAtOneAndAHalfUntilASyncFindsItBelowOneSecond) {
    for (uint32_t t = 1000; t <= 2500; t += 100) write(false, t);
    EXPECT_EQ(1000u, take()) << "the first sync starts the clock at the oldest frame";
    EXPECT_DOUBLE_EQ(1.5, buffer.LocalSpeed());
    advanceMs(200);
    // 200 ms at 1.5 is 300 ms of media: the frames up to 1300 are due.
    std::vector<uint32_t> taken;
    for (uint32_t s; (s = take()) != 0;) taken.push_back(s);
    EXPECT_EQ((std::vector<uint32_t>{1100, 1200, 1300}), taken);
    EXPECT_EQ(66u, wait) << "100 ms of media to the next frame at speed 1.5";
    EXPECT_DOUBLE_EQ(1.5, buffer.LocalSpeed()) << "no sync before a second has passed";
    advanceMs(801);
    EXPECT_NE(0u, take());
    EXPECT_NEAR(1.1, buffer.LocalSpeed(), 1e-9) << "the sync found 1100 ms queued (1400 to 2500)";
    while (take() != 0) {
    }
    EXPECT_EQ(0u, buffer.QueuedFrames());
    write(false, 3000);
    advanceMs(1001);
    EXPECT_EQ(3000u, take());
    EXPECT_DOUBLE_EQ(1.0, buffer.LocalSpeed()) << "the next sync finds less than a second queued";
}

TEST_F(RenderBuffer, HeadFiveSecondsAwayResetsTheClockAndResyncsToTheOldestFrame) {
    write(true, 1000);
    EXPECT_EQ(1000u, take());
    write(true, 5990);
    advanceMs(10);
    EXPECT_EQ(0u, take()) << "4980 ms ahead: waited for";
    buffer.SetBufferDelay(0);
    write(true, 7000);
    EXPECT_EQ(7000u, take()) << "5990 ms away: the clock restarts at the head";
    EXPECT_EQ(7000u, buffer.LocalTimestamp());
    write(true, 7050);
    EXPECT_EQ(0u, take());
    EXPECT_EQ(50u, wait);
}

TEST_F(RenderBuffer, HeadFiveSecondsAwayResyncsToTheExternalClock) {
    TestPlayClock play;
    play.stamp = 50000;
    buffer.SetSyncTime(&play);
    write(true, 1000);
    write(true, 50000);
    // The sync takes the play clock's 50000; the head at 1000 is 49000 away and is handed out
    // after the reset, which syncs to the play clock again.
    EXPECT_EQ(1000u, take());
    EXPECT_EQ(50000u, take());
    EXPECT_GE(buffer.LocalTimestamp(), 50000u);
    buffer.SetSyncTime(nullptr);
}

// A play clock far behind the frames (the user's audio clock counting from its own start
// before it plays this stream) is no time line for them: the head frame plays at once and
// sets the clock, where it used to wait a second at every sync for as long as the play clock
// stayed behind. A play clock a little behind is still waited for (lip sync).
TEST_F(RenderBuffer, PlayClockFiveSecondsOrMoreBehindTheFramesIsNotWaitedFor) {
    TestPlayClock play;
    play.stamp = 1699;
    buffer.SetSyncTime(&play);
    write(true, 11112805);
    EXPECT_EQ(11112805u, take()) << "the first frame plays as it comes";
    EXPECT_GE(buffer.LocalTimestamp(), 11112805u);
    for (uint32_t k = 1; k <= 30; ++k) {
        advanceMs(66);
        play.stamp += 66;
        write(false, 11112805 + 66 * k);
        EXPECT_EQ(11112805 + 66 * k, take()) << "frame " << k << ", across the syncs of every second";
    }
    // The play clock starts to play the stream, 800 ms behind the pictures.
    play.stamp = 11112805 + 66 * 30 - 800;
    advanceMs(1001);
    write(false, 11112805 + 66 * 31);
    EXPECT_EQ(0u, take()) << "a clock 800 ms behind is waited for";
    EXPECT_GT(wait, 700u);
    buffer.SetSyncTime(nullptr);
}

TEST_F(RenderBuffer, KeyFrameAtATwoSecondSpanEmptiesTheQueueFirst) {
    write(true, 1000);
    write(false, 2999);
    write(true, 3000);
    EXPECT_EQ(3u, buffer.QueuedFrames()) << "1999 ms queued: no overflow yet";
    EXPECT_FALSE(log.has("ERR:Render buffer overflow.\n"));
    write(false, 3000);
    write(true, 3001);
    EXPECT_TRUE(log.has("ERR:Render buffer overflow.\n"));
    EXPECT_EQ(1u, buffer.QueuedFrames()) << "the key frame alone";
    EXPECT_EQ(3001u, buffer.OldestTimestamp());
    EXPECT_EQ(3001u, buffer.NewestTimestamp());
}

// Delta frames with equal (or future) stamps never span 2000 ms, so only the bound stops them.
TEST_F(RenderBuffer, PeerSendingEqualFutureStampsStaysWithinTheBoundAndTheNextKeyFramePlays) {
    struct Case {
        const char* name;
        int frames;
        size_t payload;
        uint32_t maxQueued;
    };
    const Case cases[] = {
        {"small frames: the frame bound", 10000, 5, CVideoRenderBuffer::kMaxFrames},
        {"1 MiB frames: the byte bound", 80, 1 << 20, uint32_t(CVideoRenderBuffer::kMaxBytes >> 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buffer.SetBufferDelay(0);
        log.clear();
        uint32_t most = 0;
        for (int i = 0; i < c.frames; ++i) {
            write(false, 900000, c.payload);
            most = std::max(most, buffer.QueuedFrames());
        }
        EXPECT_LE(most, c.maxQueued);
        EXPECT_TRUE(log.has("ERR:Render buffer overflow.\n"));
        EXPECT_EQ(0u, buffer.QueuedFrames()) << "deltas after the overflow wait for a key frame";
        write(true, 900000, c.payload);
        write(false, 900000, c.payload);
        EXPECT_EQ(2u, buffer.QueuedFrames());
        advanceMs(1001);
        EXPECT_EQ(900000u, take()) << "the key frame plays";
        EXPECT_EQ(900000u, take());
    }
    const WVideo::FramePool::Stats kept = pool.GetStats();
    EXPECT_LE(kept.liveBuffers + kept.freeBuffers, CVideoRenderBuffer::kMaxFrames + 5);
}

TEST_F(RenderBuffer, NoTimeAnywhereTakesNoFrameAndRetriesEveryTenMilliseconds) {
    write(true, 0);
    wait = 500;
    EXPECT_EQ(0u, take());
    EXPECT_EQ(10u, wait);
    EXPECT_EQ(1u, buffer.QueuedFrames());
}

TEST_F(RenderBuffer, DetachedClockIsNeverTouchedAgain) {
    auto play = std::make_unique<TestPlayClock>();
    play->stamp = 5000;
    buffer.SetSyncTime(play.get());
    write(true, 5000);
    EXPECT_EQ(5000u, take());
    EXPECT_GT(play->reads, 0);
    buffer.SetSyncTime(nullptr);
    // Its owner may delete it now; ASan reports any later read.
    play.reset();
    write(true, 5100);
    advanceMs(1500);
    EXPECT_EQ(5100u, take()) << "the local clock goes on alone";
}

}  // namespace
