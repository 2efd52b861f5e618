// One remote render: what Write takes, the rate window and its event, and RealDraw on H.264
// frames of the system's own encoding step (leading delta frame, first key frame, a new size,
// bad headers, hiding).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestSupport.h"
#include "av/video/VideoEncProcessor.h"
#include "av/video/VideoRenderDec.h"
#include "av/video/VideoRenderRaw.h"
#include "platform/videoview/VideoSurface.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using rendertest::advanceMs;
using rendertest::renderThreadId;
using rendertest::frame;
using rendertest::Recorder;
using videotest::i420;

// `n` frames of a moving gradient through the encoding step: 7-byte header and access unit,
// the first a key frame.
std::vector<std::vector<uint8_t>> encoded(int w, int h, int n) {
    WVideo::CVideoEncProcessor step;
    EXPECT_TRUE(step.SetParam(i420(w, h), Video_Encoder_Param{3, 0, 15, 80, 100, 0, 300, 0}));
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> picture(size_t(w) * h * 3 / 2, 128), out(1 << 20);
    for (int t = 0; t < n; ++t) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture[size_t(y) * w + x] = uint8_t(16 + (x + y + 5 * t) % 200);
        Video_Code_Frame code{picture.data(), uint32_t(picture.size()), out.data(), int32_t(out.size()), 0};
        EXPECT_TRUE(step.Process(code));
        frames.emplace_back(out.begin(), out.begin() + code.nDstLen);
        advanceMs(66);
    }
    return frames;
}

// Times thread `tid` went to sleep of its own accord.
long voluntarySwitches(int tid) {
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

class RenderDec : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(render.StartRender(5, nullptr, recorder.notify(), &pool));
        render.SetRawDataCallback(&recorder, &Recorder::onPicture);
    }
    void TearDown() override { render.StopRender(); }
    platform::SyntheticVideoSurface* surface() {
        return dynamic_cast<platform::SyntheticVideoSurface*>(render.View().Surface());
    }
    bool draw(const std::vector<uint8_t>& f) { return render.RealDraw(f.data(), uint32_t(f.size())); }

    kvtest::RecordingLog log;
    WVideo::FramePool pool;
    Recorder recorder;
    WVideo::CVideoRenderDec render;
};

TEST_F(RenderDec, SevenByteWriteIsIgnoredAndEightByteOneQueuedAndCounted) {
    struct Case {
        size_t length;
        uint32_t queued;
    };
    for (const Case c : {Case{7, 0}, Case{8, 1}}) {
        SCOPED_TRACE(c.length);
        render.Buffer().SetBufferDelay(0);
        // Timestamp 0 and no play clock: the frame stays queued.
        std::vector<uint8_t> f = frame(3, true, 40, 30, 0, {});
        f.resize(c.length, 0);
        render.Write(f.data(), uint32_t(f.size()));
        EXPECT_EQ(c.queued, render.Buffer().QueuedFrames());
    }
    advanceMs(2000);
    const std::vector<uint8_t> f = frame(3, true, 40, 30, 0, {0});
    render.Write(f.data(), uint32_t(f.size()));
    ASSERT_EQ(1u, recorder.eventCount()) << "the rate window closed";
    EXPECT_EQ(4097u, recorder.events[0].first);
    EXPECT_EQ(5, recorder.events[0].second);
    VideoRender_State state{};
    render.GetState(state);
    EXPECT_EQ(1u, state.FrameRate) << "two frames in 2000 ms";
    EXPECT_EQ(64u, state.Bitrate) << "16 bytes in 2000 ms";
}

TEST_F(RenderDec, AnEmptyQueueIsNotPolledAndAWriteWakesTheThread) {
    using namespace std::chrono_literals;
    // 300 ms pass on the clock, a millisecond at a time: a thread looking at its empty queue
    // every 10 ms would wake 30 times.
    const int tid = renderThreadId();
    ASSERT_GT(tid, 0);
    ASSERT_TRUE(kvtest::waitUntilBlocked(tid));
    const uint64_t before = render.Turns();
    const long switches = voluntarySwitches(tid);
    ASSERT_GE(switches, 0) << "the render thread's switches could not be read";
    for (int ms = 0; ms < 300; ++ms) {
        advanceMs(1);
        std::this_thread::sleep_for(1ms);  // paces the clock: the thread is to sleep through it
    }
    EXPECT_LE(render.Turns() - before, 2u);
    // Nor is its sleep cut into slices: one that woke every 50 ms to look at its stop flag
    // would have gone back to sleep six times.
    const long after = voluntarySwitches(tid);
    ASSERT_GE(after, 0) << "the render thread's switches could not be read";
    EXPECT_LE(after - switches, 2);
    // The clock stands still now, so only the write can wake the thread for its due frame.
    const std::vector<uint8_t> f = frame(3, true, 40, 30, 100);
    render.Write(f.data(), uint32_t(f.size()));
    EXPECT_TRUE(kvtest::waitFor([&] { return render.Buffer().QueuedFrames() == 0; }, 10s, 5ms));
    EXPECT_TRUE(log.has("WAR:Remote Video Format Changed,Width Height CodecID pre[0,0,0] cur[40,30,3].\n"));
}

// The stop wakes a thread that sleeps on its empty queue: StopRender does not wait out the
// second the sleep may last.
TEST(RenderDecIdle, StopEndsTheSleepOnAnEmptyQueue) {
    WVideo::FramePool pool;
    Recorder recorder;
    WVideo::CVideoRenderDec render;
    ASSERT_TRUE(render.StartRender(5, nullptr, recorder.notify(), &pool));
    const int tid = renderThreadId();
    ASSERT_GT(tid, 0);
    ASSERT_TRUE(kvtest::waitUntilBlocked(tid));
    const auto start = std::chrono::steady_clock::now();
    render.StopRender();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(RenderDecIdle, WritesBeforeStartAreIgnored) {
    WVideo::CVideoRenderDec render;
    const std::vector<uint8_t> f = frame(3, true, 40, 30, 100);
    render.Write(f.data(), uint32_t(f.size()));
    EXPECT_EQ(0u, render.Buffer().QueuedFrames());
}

TEST_F(RenderDec, LeadingDeltaFrameIsDroppedAndTheFirstKeyFrameCreatesTheDecoder) {
    const auto frames = encoded(160, 128, 4);
    ASSERT_EQ(0x13, frames[0][0]);
    ASSERT_EQ(0x03, frames[1][0]);
    EXPECT_FALSE(draw(frames[1]));
    EXPECT_TRUE(log.has("ERR:CVideoRenderDec::RealDraw:wh[0,0 to 20,16] chage!\n"));
    EXPECT_EQ(0u, recorder.pictureCount());
    EXPECT_EQ(0u, recorder.eventCount());

    EXPECT_TRUE(draw(frames[0]));
    EXPECT_TRUE(log.has("WAR:Remote Video Format Changed,Width Height CodecID pre[0,0,0] cur[20,16,3].\n"));
    EXPECT_TRUE(log.has("Created Remote Video Decoder,Width:160,Height:128,CodecID:3.\n"));
    ASSERT_EQ(1u, recorder.eventCount());
    EXPECT_EQ((std::pair<uint64_t, int64_t>{4097, 5}), recorder.events[0]);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_TRUE(draw(frames[i])) << i;
    ASSERT_EQ(4u, recorder.pictureCount());
    EXPECT_EQ(size_t(160 * 128 * 3 / 2), recorder.pictures[0].size());
    EXPECT_EQ(1u, recorder.eventCount()) << "one decoder, one event";
    ASSERT_NE(nullptr, surface());
    EXPECT_EQ(4, surface()->draws());
    int w = 0, h = 0;
    EXPECT_EQ(size_t(160 * 128 * 4), surface()->lastPicture(&w, &h).size());
    EXPECT_EQ(160, w);
    EXPECT_EQ(128, h);
    VideoRender_State state{};
    render.GetState(state);
    EXPECT_EQ(3u, state.CodecType);
    EXPECT_EQ(160u, state.Width);
    EXPECT_EQ(128u, state.Height);
}

TEST_F(RenderDec, NewSizeNeedsAKeyFrameAndReplacesTheDecoder) {
    const auto small = encoded(160, 128, 2), large = encoded(320, 240, 2);
    ASSERT_TRUE(draw(small[0]));
    EXPECT_FALSE(draw(large[1]));
    EXPECT_TRUE(log.has("ERR:CVideoRenderDec::RealDraw:wh[20,16 to 40,30] chage!\n"));
    EXPECT_TRUE(draw(large[0]));
    EXPECT_TRUE(log.has("WAR:Remote Video Format Changed,Width Height CodecID pre[20,16,3] cur[40,30,3].\n"));
    EXPECT_TRUE(draw(large[1]));
    EXPECT_EQ(2u, recorder.eventCount());
    ASSERT_EQ(3u, recorder.pictureCount());
    EXPECT_EQ(size_t(320 * 240 * 3 / 2), recorder.pictures[2].size());
    // Back to the smaller size: the larger decode buffer is kept and the picture is the smaller one.
    EXPECT_TRUE(draw(small[0]));
    EXPECT_EQ(size_t(160 * 128 * 3 / 2), recorder.pictures[3].size());
}

TEST_F(RenderDec, HeaderWithZeroWidthOrHeightIsDropped) {
    struct Case {
        int w8, h8;
        const char* line;
    };
    const Case cases[] = {
        {0, 16, "ERR:CVideoRenderDec::RealDraw:width[0] or height[16] error!\n"},
        {20, 0, "ERR:CVideoRenderDec::RealDraw:width[20] or height[0] error!\n"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(draw(frame(3, true, c.w8, c.h8, 100)));
        EXPECT_TRUE(log.has(c.line)) << c.line;
    }
    EXPECT_EQ(0u, recorder.eventCount());
}

TEST_F(RenderDec, HiddenRenderStillDeliversEveryPictureButDrawsNone) {
    const auto frames = encoded(160, 128, 3);
    render.Show(0);
    for (const auto& f : frames) EXPECT_TRUE(draw(f));
    EXPECT_EQ(3u, recorder.pictureCount());
    ASSERT_NE(nullptr, surface());
    EXPECT_EQ(0, surface()->draws());
    render.Show(1);
    render.OnDraw();
    EXPECT_EQ(1, surface()->draws()) << "OnDraw draws the last picture again";
}

TEST_F(RenderDec, FailedDecodeOfAKeyFrameIsLoggedAndTheFrameKept) {
    std::vector<uint8_t> key = frame(3, true, 20, 16, 100, std::vector<uint8_t>(1193, 0x5A));
    EXPECT_TRUE(draw(key));
    EXPECT_TRUE(log.has("Decompress Frame Failed,Encoder Type = 3,Width = 160,Height = 128,DataLen = 1193.\n"));
    EXPECT_EQ(0u, recorder.pictureCount()) << "no picture was decoded: nothing is handed on";
    ASSERT_NE(nullptr, surface());
    EXPECT_EQ(0, surface()->draws());
    std::vector<uint8_t> copy(1200);
    uint32_t length = 1200;
    EXPECT_TRUE(render.ReadLastFrame(copy.data(), length));
    EXPECT_EQ(key, copy);
}

// A tile's entry takes the decoder's own planes, lent for the call: the same pixels as the
// copy the raw callback gets, and no copy made when only the lender is asked.
struct Lent {
    std::vector<std::vector<uint8_t>> pictures;  // as I420 of the lent width and height
    std::vector<const uint8_t*> lumas;
    static int onPicture(void* user, const VideoRender_Picture* p) {
        auto* l = static_cast<Lent*>(user);
        std::vector<uint8_t> f;
        for (int y = 0; y < p->Height; ++y)
            f.insert(f.end(), p->Planes[0] + y * p->Strides[0], p->Planes[0] + y * p->Strides[0] + p->Width);
        for (int c = 1; c <= 2; ++c)
            for (int y = 0; y < p->Height / 2; ++y)
                f.insert(f.end(), p->Planes[c] + y * p->Strides[c],
                         p->Planes[c] + y * p->Strides[c] + p->Width / 2);
        l->pictures.push_back(std::move(f));
        l->lumas.push_back(p->Planes[0]);
        return 0;
    }
};

TEST_F(RenderDec, LentPicturesEqualTheRawCopiesAndCostNoCopyAlone) {
    const auto frames = encoded(160, 128, 4);
    Lent lent;
    render.SetPictureCallback(&lent, &Lent::onPicture);
    for (const auto& f : frames) EXPECT_TRUE(draw(f));
    ASSERT_EQ(4u, lent.pictures.size());
    ASSERT_EQ(4u, recorder.pictureCount());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lent.pictures[i], recorder.pictures[i]) << "frame " << i;
    VideoRender_Counts counts{};
    render.GetCounts(counts);
    EXPECT_EQ(4u, counts.Decoded);
    EXPECT_EQ(4u, counts.Delivered) << "a frame handed to both callbacks counts once";
}

TEST_F(RenderDec, OnlyALenderAndNoViewMeanNoCopyOfThePicture) {
    render.SetRawDataCallback(nullptr, nullptr);
    Lent lent;
    render.SetPictureCallback(&lent, &Lent::onPicture);
    render.Show(0);
    for (const auto& f : encoded(160, 128, 3)) EXPECT_TRUE(draw(f));
    EXPECT_EQ(3u, lent.pictures.size());
    EXPECT_EQ(0u, recorder.pictureCount());
    EXPECT_EQ(nullptr, render.DecodeBuffer()) << "nothing asked for a copy";
}

}  // namespace

namespace {

// A local preview render draws the processed camera frames it is handed into its view.
TEST(LocalRenderView, ShownFramesAreDrawnAndHiddenOnesOnlyDelivered) {
    Recorder recorder;
    WVideo::CVideoRenderRaw local;
    ASSERT_TRUE(local.Open(1, nullptr, recorder.notify()));
    platform::SyntheticVideoSurface* surface = platform::SyntheticVideoSurface::lastCreated();
    ASSERT_NE(nullptr, surface);
    local.SetRawDataCallback(&recorder, &Recorder::onPicture);
    ASSERT_TRUE(local.SetFormat(i420(64, 48)));
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, 90);
    local.WriteData(picture.data(), uint32_t(picture.size()));
    local.WriteData(picture.data(), uint32_t(picture.size()));
    EXPECT_EQ(2, surface->draws());
    int w = 0, h = 0;
    EXPECT_EQ(size_t(64 * 48 * 4), surface->lastPicture(&w, &h).size());
    EXPECT_EQ(64, w);
    local.Show(0);
    local.WriteData(picture.data(), uint32_t(picture.size()));
    EXPECT_EQ(2, surface->draws());
    EXPECT_EQ(3u, recorder.pictureCount());
}

}  // namespace
