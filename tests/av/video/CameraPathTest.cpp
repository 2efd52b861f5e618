// The camera path of the video library: the processing stage (conversion with the row order
// kept, rotation, the encoding size that follows the window and the bitrate that follows the
// size), the frame-rate limiters, the overlay text writer, the local preview renders, the camera
// list and names, the camera driver (injected frames, stop), the null-handle rule of every
// WVideo_* function, and a synthetic camera through WVideo_CapDS_Create to encoded frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CameraPipelineDriver.h"
#include "VideoTestSupport.h"
#include "av/video/FrameRateControl.h"
#include "av/video/LocalVideoRenderManager.h"
#include "av/video/VideoCaptureCamera.h"
#include "av/video/VideoProcessor.h"
#include "av/video/VideoTextWriter.h"
#include "av/video/WVideo.h"
#include "keystone/baselib/WTime.h"
#include "platform/camera/SyntheticCamera.h"
#include "support/RecordingFrameLog.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using videotest::advanceMs;
using videotest::encoderParam;
using videotest::i420;

// Compression 0 is BI_RGB, so this describes an uncompressed picture of four bytes a pixel: 320 x
// 240 takes 307200 bytes, against 115200 for the same size in I420.
tagBITMAPINFOHEADER rgb32(int w, int h) {
    return videotest::format(0, 32, w, h);
}

// Compares whole lines, so the expected text must carry the trailing newline as logged. It finds a
// match anywhere in the log and says nothing about order or about how often the line came.
bool hasLine(kvtest::RecordingLog& log, const std::string& line) {
    for (const std::string& l : log.lines())
        if (l == line) return true;
    return false;
}

// What a render's raw-data callback got.
struct RawSink {
    // Guards both vectors in the callback and in count(). The tests read formats and frames
    // without it, which works because their frames are delivered on the test's own thread.
    std::mutex lock;
    std::vector<tagBITMAPINFOHEADER> formats;
    std::vector<std::vector<uint8_t>> frames;

    // The pixels are copied because the buffer belongs to the caller and need not outlive the
    // call. Both vectors grow under one lock, so formats[i] describes frames[i].
    static int Callback(void* user, tagBITMAPINFOHEADER* format, uint8_t* pixels, uint32_t length) {
        auto* s = static_cast<RawSink*>(user);
        std::lock_guard<std::mutex> guard(s->lock);
        s->formats.push_back(*format);
        s->frames.emplace_back(pixels, pixels + length);
        return 0;
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return frames.size();
    }
};

// The events a render sent, with the tick they came at.
struct EventSink {
    struct Event {
        uint64_t event;
        int64_t id;
        uint32_t tick;
    };
    std::vector<Event> events;

    // The user value carries the sink's address back, since a plain function has no object.
    // Nothing is locked here, so the sink suits events sent on the thread that later reads them.
    static int Callback(uint32_t, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
        reinterpret_cast<EventSink*>(user)->events.push_back({wParam, lParam, WBASELIB::GetTickCount()});
        return 1;
    }
    // The notification holds this sink's address as a number, so the sink must stay in place and
    // outlive the render it is given to.
    WBASE_NOTIFY notify() { return WBASELIB::MakeFunctionNotify(&Callback, 7, reinterpret_cast<uint64_t>(this)); }
};

// --- processing stage ------------------------------------------------------------------------

// A stage driven on the test's thread (not started): frames go through ProcessData, and the
// preview render shows what came of them.
class Stage : public ::testing::Test {
protected:
    // The render gets no window and an empty notification, which leaves the raw-data callback as
    // the one thing the tests watch. The manager is attached last, once that callback is in place.
    void SetUp() override {
        id = renders.AddRender(nullptr, WBASE_NOTIFY{});
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(renders.SetRawDataCallback(id, &raw, &RawSink::Callback));
        stage.AttachRenderManager(&renders);
    }
    // Runs before the members are destroyed. The members go in reverse order, raw first, so the
    // stage lets go of the renders while the sink they deliver to still exists.
    void TearDown() override { stage.AttachRenderManager(nullptr); }

    static int Encoded(void*, uint8_t*, uint32_t, int8_t) { return 0; }

    WVideo::CLocalVideoRenderManager renders;
    // Declared after the render manager, so it is destroyed before it.
    WVideo::CVideoProcessor stage{nullptr, &Encoded};
    RawSink raw;
    uint32_t id = 0;
};

// RGB bitmaps are often stored bottom row first, so a conversion can easily turn the picture over.
// The gradient makes that visible: a flipped picture would have luma falling down the rows.
TEST_F(Stage, RgbInputConvertsToI420WithTheRowOrderKept) {
    constexpr int w = 1280, h = 720;
    ASSERT_TRUE(stage.SetParam(rgb32(w, h), 15, 0, 0, 0, encoderParam(1, 15, 80, 1000000)));
    // A vertical gradient: memory row y is grey level y / 3.
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    // One memset gives a pixel's four bytes the same value, which makes it grey. The values stay
    // within a byte: row 0 gets 0 and row 719 gets 719 / 3 = 239.
    for (int y = 0; y < h; ++y) std::memset(&frame[size_t(y) * w * 4], y / 3, size_t(w) * 4);
    stage.ProcessData(frame.data(), uint32_t(frame.size()));
    ASSERT_EQ(raw.count(), 1u);
    // I420 takes one byte of luma a pixel and a quarter of a byte for either chroma plane: 1280 x
    // 720 x 3 / 2 = 1382400.
    ASSERT_EQ(raw.frames[0].size(), 1382400u);
    EXPECT_EQ(raw.formats[0].biCompression, MakeFourCC("I420"));
    EXPECT_EQ(raw.formats[0].biWidth, w);
    EXPECT_EQ(raw.formats[0].biHeight, h);
    // The luma plane comes first in I420, one byte a pixel, so row y starts at y * w.
    const uint8_t* luma = raw.frames[0].data();
    // Luma falls nowhere going down the rows: the first memory row stays the first.
    for (int y = 8; y < h; y += 8) EXPECT_GE(luma[size_t(y) * w], luma[size_t(y - 8) * w]) << y;
    // The loop above would also accept a picture of one flat grey. Asking for a rise of more than
    // 100 between the first and the last row rules that out, without relying on exact conversion
    // coefficients.
    EXPECT_LT(luma[0] + 100, luma[size_t(h - 1) * w]);
}

TEST_F(Stage, WrongSizedFramesAreDroppedWithTheirSizes) {
    kvtest::RecordingLog log;
    ASSERT_TRUE(stage.SetParam(i420(320, 240), 15, 0, 0, 0, encoderParam(1, 15, 80, 300000)));
    // One byte short of the exact size: 320 x 240 x 3 / 2 = 115200, less one is 115199.
    std::vector<uint8_t> frame(320 * 240 * 3 / 2 - 1);
    stage.ProcessData(frame.data(), uint32_t(frame.size()));
    EXPECT_EQ(raw.count(), 0u);
    EXPECT_TRUE(hasLine(log, "ERR:CVideoProcessor::ProcessData,invalid video sample size 115199,correct size = 115200.\n"));
    // This entry point makes its own size check and logs its own text, so both ways into the stage
    // are tried with the same short buffer.
    stage.WriteVideoSample(0, frame.data(), uint32_t(frame.size()));
    EXPECT_TRUE(hasLine(log, "ERR:Invalid video sample size 115199,correct size = 115200.\n"));
    // A picture without width and a frame rate of 0 are refused when the parameters are set,
    // before a frame comes.
    EXPECT_FALSE(stage.SetParam(i420(0, 240), 15, 0, 0, 0, encoderParam(1, 15, 80, 300000)));
    EXPECT_FALSE(stage.SetParam(i420(320, 240), 0, 0, 0, 0, encoderParam(1, 15, 80, 300000)));
}

// The turn is clockwise. At 90 degrees the top left block lands at the top right of a picture 720
// wide, x = 720 - 16 = 704, y = 0; at 270 it lands at the bottom left, y = 1280 - 16 = 1264. An
// angle such as 45, which is no quarter turn, is expected to leave the picture as it was.
struct RotationCase {
    int rotation;
    int width, height;  // of the preview
    int blockX, blockY;  // where the 16 x 16 block of the input's top left corner went
};

// Takes the driven stage from one base and the case from the other; TEST_P needs the second for
// GetParam.
class Rotation : public Stage, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(Rotation, I420InputIsRotatedBeforeThePreview) {
    const RotationCase& c = GetParam();
    constexpr int w = 1280, h = 720;
    Video_Encoder_Param p = encoderParam(1, 15, 80, 1000000);
    p.Rotation = c.rotation;
    ASSERT_TRUE(stage.SetParam(i420(w, h), 15, 0, 0, 0, p));
    // 16 and 235 are black and white in video-range luma. The fill also sets the chroma bytes to
    // 16, which does not matter because the checks read luma alone.
    std::vector<uint8_t> frame(size_t(w) * h * 3 / 2, 16);
    for (int y = 0; y < 16; ++y) std::memset(&frame[size_t(y) * w], 235, 16);
    stage.ProcessData(frame.data(), uint32_t(frame.size()));
    ASSERT_EQ(raw.count(), 1u);
    EXPECT_EQ(raw.formats[0].biWidth, c.width);
    EXPECT_EQ(raw.formats[0].biHeight, c.height);
    const uint8_t* luma = raw.frames[0].data();
    // Looks at the middle of the block, 8 pixels in from its corner, using the preview's width as
    // the row length. For 90 degrees that is (0 + 8) * 720 + 704 + 8 = 6472.
    EXPECT_EQ(luma[size_t(c.blockY + 8) * size_t(c.width) + size_t(c.blockX + 8)], 235);
    // The middle of the picture must still be background, so a picture that turned white
    // throughout would not pass.
    EXPECT_EQ(luma[size_t(c.height / 2) * size_t(c.width) + size_t(c.width / 2)], 16);
    VideoRender_State state{};
    ASSERT_TRUE(renders.GetState(id, state));
    // The render reports the rotated width, so a quarter turn of 1280 x 720 shows as 720.
    EXPECT_EQ(int(state.Width), c.width);
}

INSTANTIATE_TEST_SUITE_P(Cases, Rotation,
                         ::testing::Values(RotationCase{0, 1280, 720, 0, 0}, RotationCase{45, 1280, 720, 0, 0},
                                           RotationCase{90, 720, 1280, 704, 0},
                                           RotationCase{180, 1280, 720, 1264, 704},
                                           RotationCase{270, 720, 1280, 0, 1264}),
                         [](const ::testing::TestParamInfo<RotationCase>& info) {
                             // The suffix must be unique among the cases and made of letters,
                             // digits or underscores, hence "deg90" rather than the bare values of
                             // the struct.
                             return "deg" + std::to_string(info.param.rotation);
                         });

TEST(StageSize, EncodingSizeFollowsTheWindowInEighths) {
    struct Case {
        int w, h, windowW, windowH, encodeW, encodeH;
    };
    // The results are multiples of 8: 360 stays, 180 becomes 176, and the limit 2040 is 8 * 255.
    // The limit applies to either side by itself, so 4096 x 2160 becomes 2040 x 2040 and loses its
    // proportions.
    const Case cases[] = {
        {1280, 720, 400, 300, 640, 360},    // narrower than the picture: the height leads
        {1280, 720, 600, 200, 640, 360},    // wider: the width leads
        {1280, 720, 0, 0, 1280, 720},       // no window yet
        {1280, 720, 1920, 1080, 1280, 720}, // larger than the picture
        {1280, 720, 1000, 0, 1280, 720},    // half a window
        {1280, 720, 161, 90, 320, 176},     // just over an eighth: two eighths (180 rounds to 176)
        {2560, 1440, 0, 0, 2040, 1440},     // above 2040 is limited
        {4096, 2160, 0, 0, 2040, 2040},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // The function is static and hands its result back through w and h, so no stage has to be
        // built for the table.
        WVideo::CVideoProcessor::CalVideoSizeByWndSize(c.w, c.h, c.windowW, c.windowH, w, h);
        EXPECT_EQ(w, c.encodeW) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH;
        EXPECT_EQ(h, c.encodeH) << c.w << "x" << c.h << " in " << c.windowW << "x" << c.windowH;
    }
}

// The arguments are the encoded area, the whole area, the given bitrate and the frame rate. The
// result is the larger of a rate built from the encoded area, capped at the given rate, and the
// given rate scaled down by the ratio of areas. The exponent k is log 2 / log 3, about 0.631.
TEST(StageSize, BitrateFollowsTheEncodedArea) {
    // 640 x 360 of 1280 x 720 at 1 Mbit/s and 15 fps: (230400 / 76800)^k = 3^k = 2, so the rule
    // gives 2 x 10000 x 15 = 300000; the given rate scaled down by (921600 / 230400)^k = 4^k
    // gives 417006, which is more.
    EXPECT_EQ(WVideo::CVideoProcessor::AdjustBitrate(640 * 360, 1280 * 720, 1000000, 15), 417006);
    // At 200 kbit/s the rule (limited to the given rate) wins over 83401.
    EXPECT_EQ(WVideo::CVideoProcessor::AdjustBitrate(640 * 360, 1280 * 720, 200000, 15), 200000);
    // The whole picture keeps the given rate.
    EXPECT_EQ(WVideo::CVideoProcessor::AdjustBitrate(1280 * 720, 1280 * 720, 1000000, 15), 1000000);
}

// Both windows give the encoder 640 x 360 at the adjusted bitrate; a window as large as the
// picture gives it back the processed size and the given bitrate.
TEST(StageSize, WindowChangesReachTheEncoderWithTheAdjustedBitrate) {
    // A fresh log and stage for either window: the two rounds expect identical lines, so a log
    // kept from the first round would satisfy the second one by itself.
    for (const auto& window : {std::pair<int, int>{400, 300}, std::pair<int, int>{600, 200}}) {
        kvtest::RecordingLog log;
        // The lambda captures nothing, so it converts to the plain function pointer the stage
        // takes. The stage is not started here; the log lines are what is checked.
        WVideo::CVideoProcessor stage(nullptr, [](void*, uint8_t*, uint32_t, int8_t) { return 0; });
        ASSERT_TRUE(stage.SetParam(i420(1280, 720), 15, 0, 0, 0, encoderParam(1, 15, 80, 1000000)));
        EXPECT_TRUE(hasLine(log,
                            "<CVideoProcessor::SetEncoderParam > success,width = 1280,height = 720,denoise = "
                            "0,deinterlace = 0,codec = 3,mode = 1,framerate = 15,bitrate = 1000000.\n"));
        // The window sizes are passed as 16-bit values. The call re-opens the encoder settings
        // with the size from CalVideoSizeByWndSize and the rate from AdjustBitrate, which are 640
        // x 360 and 417006 here.
        EXPECT_TRUE(stage.AdjustVideoParamByWndSize(uint16_t(window.first), uint16_t(window.second)));
        EXPECT_TRUE(hasLine(log,
                            "<CVideoProcessor::SetEncoderParam > success,width = 640,height = 360,denoise = "
                            "0,deinterlace = 0,codec = 3,mode = 1,framerate = 15,bitrate = 417006.\n"))
            << window.first << "x" << window.second;
        EXPECT_TRUE(hasLine(log,
                            "<CVideoProcessor::AdjustVideoParamByWndSize>,Video Resize,Input Width = 1280,Height = "
                            "720,Resize Width = 640,Height = 360.\n"));
        EXPECT_TRUE(stage.AdjustVideoParamByWndSize(1280, 720));
        // Checks the last line and not just any line: SetParam already logged this same text at
        // the start, so hasLine would succeed even if the larger window had changed nothing.
        EXPECT_EQ(log.lines().back(),
                  "<CVideoProcessor::SetEncoderParam > success,width = 1280,height = 720,denoise = 0,deinterlace = "
                  "0,codec = 3,mode = 1,framerate = 15,bitrate = 1000000.\n");
    }
}

// --- frame-rate limiters ---------------------------------------------------------------------

TEST(FrameRateLimiters, WindowedLimiterPassesAtMostTheRateInItsWindow) {
    HFRAMERATECTL limiter = WVideo_FrameRateCtl_Create();
    ASSERT_TRUE(limiter);
    WVideo_FrameRateCtl_SetFrameRate(limiter, 15);
    // The first frame is refused because it merely sets the start of the window, so a limiter
    // always costs its stream one frame at the beginning.
    EXPECT_FALSE(WVideo_FrameRateCtl_RateControl(limiter)) << "the first frame starts the window";
    // A frame every 10 ms: the first second passes 15; the frame that closes a window (the
    // first at or past 1000 ms) is let through as well and starts the next one, so over ten
    // seconds the rate lies between 15 and 16.
    int firstSecond = 0, total = 0;
    for (int i = 1; i <= 1000; ++i) {
        advanceMs(10);
        const bool pass = WVideo_FrameRateCtl_RateControl(limiter);
        // Step i lies i * 10 ms after the first frame, so i < 100 ends at 990 ms. Step 100 falls
        // on 1000 ms, closes the window and passes as an extra, which is why it is kept out of
        // this count.
        if (pass && i < 100) ++firstSecond;
        if (pass) ++total;
    }
    EXPECT_EQ(firstSecond, 15);
    EXPECT_GE(total, 150);
    EXPECT_LE(total, 160);
    WVideo_FrameRateCtl_Destroy(limiter);
}

TEST(FrameRateLimiters, PreciseLimiterCountsFromItsFirstFrame) {
    HPRECISEFRAMERATECTL limiter = WVideo_PreciseFrameRateCtl_Create();
    ASSERT_TRUE(limiter);
    // Called before a rate is set on purpose: the frame is refused, yet it fixes the start that
    // later counting refers to. Setting the rate afterwards does not move that start.
    EXPECT_FALSE(WVideo_PreciseFrameRateCtl_RateControl(limiter)) << "rate 0 until set; the first frame starts";
    WVideo_PreciseFrameRateCtl_SetFrameRate(limiter, 10);
    int passed = 0;
    for (int i = 0; i < 100; ++i) {
        advanceMs(10);
        if (WVideo_PreciseFrameRateCtl_RateControl(limiter)) ++passed;
    }
    // 100 steps of 10 ms make 1000 ms, and 10 fps over that time allows 10 frames.
    EXPECT_EQ(passed, 10) << "one second at 10 fps";
    // Half a second without frames: the count still runs from the first frame, so the next
    // five frames pass back to back (a one-second window would let through one).
    advanceMs(500);
    passed = 0;
    // At 1500 ms the rate allows 15 frames and 10 have passed, so 5 are owed. The eight tries take
    // the clock to 1508 ms, where still no sixteenth frame is due, so the last three are refused.
    for (int i = 0; i < 8; ++i) {
        advanceMs(1);
        if (WVideo_PreciseFrameRateCtl_RateControl(limiter)) ++passed;
    }
    EXPECT_EQ(passed, 5);
    WVideo_PreciseFrameRateCtl_Destroy(limiter);

    WVideo::CPreciseFrameRateControl precise;
    // A rate above 30 is brought down to 30, and a 0 set afterwards leaves the getter at 30
    // instead of 0.
    precise.SetFrameRate(60);
    EXPECT_EQ(precise.GetFrameRate(), 30u);
    precise.SetFrameRate(0);
    EXPECT_EQ(precise.GetFrameRate(), 30u);
}

// --- overlay text writer ---------------------------------------------------------------------

TEST(TextWriter, TextsAreKeptByIdAndANullTextRemovesOne) {
    // SetText and SetText2 write to id 0, while SetText3 names its id. The counts below follow
    // from that: three ids at first, two once id 5 is removed.
    HVIDEOTEXTWRITER writer = WVideo_TextWriter_CreateManager();
    ASSERT_TRUE(writer);
    WVideo_TextWriter_SetVideoFormat(writer, i420(320, 240));
    WVideo_TextWriter_SetText(writer, L"Alice");                         // id 0
    WVideo_TextWriter_SetText3(writer, 5, L"Bob", 0xFFFFFF, 1, 2, 3, 4);  // id 5
    WVideo_TextWriter_SetText3(writer, 7, L"Carol", 0, 0, 0, 0, 0);       // id 7
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(writer), 3);
    WVideo_TextWriter_SetText3(writer, 5, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(writer), 2) << "an existing id with a null text goes";
    WVideo_TextWriter_SetText3(writer, 9, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(writer), 2) << "a new id with a null text does nothing";
    WVideo_TextWriter_SetText2(writer, L"Dave", 0, 0, 0, 0, 0);  // replaces id 0
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(writer), 2);
    // Nothing is drawn in this build: the picture stays as it was.
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 77);
    WVideo_TextWriter_WriteText(writer, picture.data(), 320);
    EXPECT_EQ(picture, std::vector<uint8_t>(picture.size(), 77));
    WVideo_TextWriter_ClearText(writer);
    EXPECT_EQ(WVideo_TextWriter_GetTextCount(writer), 0);
    WVideo_TextWriter_DestroyManager(writer);
}

TEST(TextWriter, OnlyPlanarYuvCarriesTexts) {
    tagBITMAPINFOHEADER out{};
    // For a format that carries texts the answer is true and the second argument receives an
    // unchanged copy of the input.
    EXPECT_TRUE(WVideo_TextWriter_IsSupportFormat(i420(320, 240), &out));
    const tagBITMAPINFOHEADER in = i420(320, 240);
    EXPECT_EQ(0, std::memcmp(&out, &in, sizeof out));
    // On a refusal the second argument is still filled, now with a format that would do: I420 of
    // the same size, 12 bits a pixel in three planes, 320 x 240 x 3 / 2 = 115200 bytes.
    EXPECT_FALSE(WVideo_TextWriter_IsSupportFormat(rgb32(320, 240), &out));
    EXPECT_EQ(out.biCompression, MakeFourCC("I420"));
    EXPECT_EQ(out.biBitCount, 12);
    EXPECT_EQ(out.biPlanes, 3);
    EXPECT_EQ(out.biSizeImage, 320u * 240 * 3 / 2);
    // The output argument is required: without it even a supported format gives false.
    EXPECT_FALSE(WVideo_TextWriter_IsSupportFormat(i420(320, 240), nullptr));
}

// --- local preview renders -------------------------------------------------------------------

class LocalRenders : public ::testing::Test {
protected:
    void SetUp() override { manager = WVideo_CapRender_CreateManager(); }
    // Runs while raw and events still exist, so the renders are gone before the sinks whose
    // addresses they hold.
    void TearDown() override { WVideo_CapRender_DestroyManager(manager); }

    HLOCALRENDERMANAGER manager = nullptr;
    RawSink raw;
    EventSink events;
};

TEST_F(LocalRenders, ARenderAddedAfterTheFormatStartsWithItAndNoEvent) {
    const tagBITMAPINFOHEADER f = i420(320, 240);
    WVideo_CapRender_SetFormat(manager, f);
    const uint32_t id = WVideo_CapRender_AddRender(manager, nullptr, events.notify());
    // Ids start at 1, which leaves 0 free as the answer for a null manager.
    ASSERT_EQ(id, 1u);
    ASSERT_TRUE(WVideo_CapRender_SetRawDataCallback(manager, id, &raw, &RawSink::Callback));
    std::vector<uint8_t> frame(f.biSizeImage, 90);
    WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size()));
    ASSERT_EQ(raw.count(), 1u);
    EXPECT_EQ(raw.formats[0].biWidth, 320);
    EXPECT_EQ(raw.frames[0], frame);
    // The format was there before the render was added, so the render did not see it change.
    // Setting the format after adding a render does send an event, as the rate test expects.
    EXPECT_TRUE(events.events.empty());
}

TEST_F(LocalRenders, OnlyFramesOfTheFormatsSizeAreDeliveredShownOrNot) {
    const uint32_t id = WVideo_CapRender_AddRender(manager, nullptr, events.notify());
    ASSERT_TRUE(WVideo_CapRender_SetRawDataCallback(manager, id, &raw, &RawSink::Callback));
    std::vector<uint8_t> frame(320 * 240 * 3 / 2, 50);
    WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size()));
    // Without a format there is no size to compare the frame with, so the frame is dropped.
    EXPECT_EQ(raw.count(), 0u) << "no format yet";
    WVideo_CapRender_SetFormat(manager, i420(320, 240));
    WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size() - 1));
    EXPECT_EQ(raw.count(), 0u) << "one byte short";
    WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size()));
    EXPECT_EQ(raw.count(), 1u);
    // Showing is switched off for the display alone; the raw-data callback goes on, with or
    // without a text set.
    ASSERT_TRUE(WVideo_CapRender_Show(manager, id, 0));
    ASSERT_TRUE(WVideo_CapRender_ShowText(manager, id, L"hidden, with a text"));
    WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size()));
    EXPECT_EQ(raw.count(), 2u) << "a hidden render still delivers";
    // A format that carries no texts (RGB) is refused: the render keeps the one it had.
    WVideo_CapRender_SetFormat(manager, rgb32(320, 240));
    // The frame has 115200 bytes, the I420 size. Had the RGB format been taken, the render would
    // expect 307200 and drop it, so the delivery proves that the old format is still in force.
    WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size()));
    EXPECT_EQ(raw.count(), 3u);
    EXPECT_FALSE(WVideo_CapRender_SavePicture(manager, id, L"/tmp/never.bmp"));
}

TEST_F(LocalRenders, RateEventsComeInWindowsOfTwoSecondsAfterAFormatChange) {
    const uint32_t id = WVideo_CapRender_AddRender(manager, nullptr, events.notify());
    // Read before the format is set, so the first window cannot have begun earlier than this tick.
    const uint32_t changed = WBASELIB::GetTickCount();
    WVideo_CapRender_SetFormat(manager, i420(160, 120));
    // The announcement comes during SetFormat itself, before any frame, so it can be checked at
    // once and is not counted as a rate event below.
    ASSERT_EQ(events.events.size(), 1u) << "the new format is announced";
    EXPECT_EQ(events.events[0].event, 4097u);
    EXPECT_EQ(events.events[0].id, int64_t(id));
    std::vector<uint8_t> frame(160 * 120 * 3 / 2);
    // Ten frames a second for five seconds.
    for (int i = 0; i < 50; ++i) {
        // 50 steps of 100 ms are 5 s: two windows of at least 2 s close and the last second stays
        // open. With the announcement that makes three events.
        advanceMs(100);
        WVideo_CapRender_WriteData(manager, frame.data(), uint32_t(frame.size()));
    }
    ASSERT_EQ(events.events.size(), 3u);
    // The ticks are unsigned 32-bit values, so the difference stays right even if the counter
    // wraps between them.
    EXPECT_GE(events.events[1].tick - changed, 2000u);
    EXPECT_GE(events.events[2].tick - events.events[1].tick, 2000u);
    VideoRender_State state{};
    ASSERT_TRUE(WVideo_CapRender_GetState(manager, id, state));
    // The rate is the number of frames divided by the length of the window: about 20 frames in 2 s
    // give 10.
    EXPECT_EQ(state.FrameRate, 10u);
    EXPECT_EQ(state.Width, 160u);
    EXPECT_EQ(state.Height, 120u);
    EXPECT_EQ(state.Bitrate, 0u);
}

TEST_F(LocalRenders, IdsAreNeverReusedAndUnknownIdsGiveFalse) {
    const uint32_t a = WVideo_CapRender_AddRender(manager, nullptr, WBASE_NOTIFY{});
    const uint32_t b = WVideo_CapRender_AddRender(manager, nullptr, WBASE_NOTIFY{});
    EXPECT_EQ(WVideo_CapRender_GetCount(manager), 2u);
    EXPECT_TRUE(WVideo_CapRender_RemoveRender(manager, a));
    EXPECT_TRUE(WVideo_CapRender_RemoveRender(manager, 99)) << "true also for an unknown id";
    // Clear empties the list but does not reset the id counter: the next render gets 3, not 1. An
    // old id can therefore never reach a newer render.
    WVideo_CapRender_Clear(manager);
    EXPECT_EQ(WVideo_CapRender_GetCount(manager), 0u);
    const uint32_t c = WVideo_CapRender_AddRender(manager, nullptr, WBASE_NOTIFY{});
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    // An empty rectangle, with right equal to left and bottom equal to top. It is stored one pixel
    // wide and high, so 5, 6, 5, 6 reads back as 5, 6, 6, 7.
    tagRECT rect{5, 6, 5, 6};
    ASSERT_TRUE(WVideo_CapRender_SetRenderPos(manager, c, rect));
    tagRECT back{};
    ASSERT_TRUE(WVideo_CapRender_GetRenderPos(manager, c, back));
    EXPECT_EQ(back.right, 6) << "at least one pixel wide";
    EXPECT_EQ(back.bottom, 7);
    // Drawing a render that has no window still gives true; false is the answer for an unknown id,
    // as with b below.
    EXPECT_TRUE(WVideo_CapRender_OnDraw(manager, c));
    EXPECT_FALSE(WVideo_CapRender_SavePicture(manager, c, nullptr));
    VideoRender_State state{};
    // b went with Clear, so the calls from here on look up an id that was valid once. Each must
    // give false instead of touching the newer render.
    EXPECT_FALSE(WVideo_CapRender_GetState(manager, b, state));
    EXPECT_FALSE(WVideo_CapRender_Show(manager, b, 1));
    EXPECT_FALSE(WVideo_CapRender_SetRenderPos(manager, b, rect));
    EXPECT_FALSE(WVideo_CapRender_OnDraw(manager, b));
    EXPECT_FALSE(WVideo_CapRender_SetDisplayMode(manager, b, 1));
    EXPECT_FALSE(WVideo_CapRender_SetRenderWnd(manager, b, nullptr));
    EXPECT_FALSE(WVideo_CapRender_ShowText3(manager, b, 1, L"x", 0, 0, 0, 0, 0));
}

// --- the null-handle rule --------------------------------------------------------------------

TEST(NullHandles, EveryHandleFunctionGivesFalseOrZero) {
    // Handles are kept in variables because some functions take one by reference:
    // WVideo_CapDS_Destroy, for instance, sets its handle to null.
    HVIDEOCAPDS cap = nullptr;
    HLOCALRENDERMANAGER renders = nullptr;
    HVIDEOTEXTWRITER writer = nullptr;
    HVIDEOPROCESSOR stage = nullptr;
    Video_CapEnc_Param param{};
    tagRECT rect{};
    VideoRender_State state{};
    wchar_t name[64];
    int type = 0;
    long value = 0;
    uint8_t byte = 0;
    const tagBITMAPINFOHEADER f = i420(320, 240);
    const Video_Encoder_Param e = encoderParam(1, 15, 80, 300000);
    // The lambdas turn results of different types, flags as well as counts and ids, into long
    // long, so one comparison with 0 serves the whole table. They hold references to the locals
    // above and must run within this test.
    const std::vector<std::pair<const char*, std::function<long long()>>> calls = {
        {"EncProcessor_SetParam", [&] { return WVideo_EncProcessor_SetParam(nullptr, f, e); }},
        {"EncProcessor_Process", [&] { Video_Code_Frame c{}; return WVideo_EncProcessor_Process(nullptr, c); }},
        {"CapDS_SetParam", [&] { return WVideo_CapDS_SetParam(cap, param); }},
        {"CapDS_GetParam", [&] { return WVideo_CapDS_GetParam(cap, param); }},
        {"CapDS_AdjustVideoParamByWndSize", [&] { return WVideo_CapDS_AdjustVideoParamByWndSize(cap, 1, 1); }},
        {"CapDS_Attach", [&] { return WVideo_CapDS_Attach(cap, nullptr); }},
        {"CapDS_GetInputCount", [&] { return WVideo_CapDS_GetInputCount(cap); }},
        {"CapDS_GetInputInfo", [&] { return WVideo_CapDS_GetInputInfo(cap, 0, name, 64, type); }},
        {"CapDS_SetVideoInput", [&] { return WVideo_CapDS_SetVideoInput(cap, 0, 0, 1); }},
        {"CapDS_GetVideoColor", [&] { return WVideo_CapDS_GetVideoColor(cap, 0, value); }},
        {"CapDS_SetVideoColor", [&] { return WVideo_CapDS_SetVideoColor(cap, 0, 1); }},
        {"CapRender_AddRender", [&] { return WVideo_CapRender_AddRender(renders, nullptr, WBASE_NOTIFY{}); }},
        {"CapRender_RemoveRender", [&] { return WVideo_CapRender_RemoveRender(renders, 1); }},
        {"CapRender_Show", [&] { return WVideo_CapRender_Show(renders, 1, 1); }},
        {"CapRender_SetRenderPos", [&] { return WVideo_CapRender_SetRenderPos(renders, 1, rect); }},
        {"CapRender_GetRenderPos", [&] { return WVideo_CapRender_GetRenderPos(renders, 1, rect); }},
        {"CapRender_ShowText", [&] { return WVideo_CapRender_ShowText(renders, 1, L"x"); }},
        {"CapRender_ShowText2", [&] { return WVideo_CapRender_ShowText2(renders, 1, L"x", 0, 0, 0, 0, 0); }},
        {"CapRender_ShowText3", [&] { return WVideo_CapRender_ShowText3(renders, 1, 0, L"x", 0, 0, 0, 0, 0); }},
        {"CapRender_SavePicture", [&] { return WVideo_CapRender_SavePicture(renders, 1, L"p"); }},
        {"CapRender_GetState", [&] { return WVideo_CapRender_GetState(renders, 1, state); }},
        {"CapRender_OnDraw", [&] { return WVideo_CapRender_OnDraw(renders, 1); }},
        {"CapRender_SetDisplayMode", [&] { return WVideo_CapRender_SetDisplayMode(renders, 1, 0); }},
        {"CapRender_GetCount", [&] { return WVideo_CapRender_GetCount(renders); }},
        {"CapRender_SetRawDataCallback",
         [&] { return WVideo_CapRender_SetRawDataCallback(renders, 1, nullptr, &RawSink::Callback); }},
        {"CapRender_SetRenderWnd", [&] { return WVideo_CapRender_SetRenderWnd(renders, 1, nullptr); }},
        {"TextWriter_GetTextCount", [&] { return WVideo_TextWriter_GetTextCount(writer); }},
        {"Processor_SetParam", [&] { return WVideo_Processor_SetParam(stage, f, 15, 0, 0, 0, e); }},
        {"Processor_Attach", [&] { return WVideo_Processor_Attach(stage, nullptr); }},
        {"Processor_AdjustVideoParamByWndSize",
         [&] { return WVideo_Processor_AdjustVideoParamByWndSize(stage, 1, 1); }},
        {"FrameRateCtl_RateControl", [&] { return WVideo_FrameRateCtl_RateControl(nullptr); }},
        {"PreciseFrameRateCtl_RateControl", [&] { return WVideo_PreciseFrameRateCtl_RateControl(nullptr); }},
    };
    // The name is printed with a failure, as otherwise the loop would not tell which function
    // broke the rule.
    for (const auto& call : calls) EXPECT_EQ(call.second(), 0) << call.first;

    // The functions without a result do nothing.
    WVideo_EncProcessor_Destroy(nullptr);
    // There is no result to compare for these calls; the test passes if it gets through them and
    // the handles are still null at the end. The pointers and lengths passed along are valid, so
    // the null handle is the one thing wrong.
    WVideo_CapDS_Destroy(cap);
    WVideo_CapDS_EnableDataCallback(cap, 1);
    WVideo_CapDS_SetText(cap, L"x");
    WVideo_CapDS_SetText2(cap, L"x", 0, 0, 0, 0, 0);
    WVideo_CapDS_SetText3(cap, 0, L"x", 0, 0, 0, 0, 0);
    WVideo_CapDS_ShowPropertyPage(cap, nullptr);
    WVideo_CapDS_ShowConfigPage(cap, nullptr);
    WVideo_CapDS_ShowCrossbar(cap, nullptr);
    WVideo_CapDS_WriteVideoSample(cap, 0, &byte, 1);
    WVideo_CapRender_DestroyManager(renders);
    WVideo_CapRender_Clear(renders);
    WVideo_CapRender_SetFormat(renders, f);
    WVideo_CapRender_WriteData(renders, &byte, 1);
    WVideo_TextWriter_DestroyManager(writer);
    WVideo_TextWriter_WriteText(writer, &byte, 1);
    WVideo_TextWriter_SetVideoFormat(writer, f);
    WVideo_TextWriter_SetText(writer, L"x");
    WVideo_TextWriter_SetText2(writer, L"x", 0, 0, 0, 0, 0);
    WVideo_TextWriter_SetText3(writer, 0, L"x", 0, 0, 0, 0, 0);
    WVideo_TextWriter_ClearText(writer);
    WVideo_Processor_Destroy(stage);
    WVideo_Processor_EnableDataCallback(stage, 1);
    WVideo_Processor_SetText(stage, L"x");
    WVideo_Processor_SetText2(stage, L"x", 0, 0, 0, 0, 0);
    WVideo_Processor_SetText3(stage, 0, L"x", 0, 0, 0, 0, 0);
    WVideo_Processor_WriteVideoSample(stage, 0, &byte, 1);
    WVideo_FrameRateCtl_SetFrameRate(nullptr, 15);
    WVideo_FrameRateCtl_Destroy(nullptr);
    WVideo_PreciseFrameRateCtl_SetFrameRate(nullptr, 15);
    WVideo_PreciseFrameRateCtl_Destroy(nullptr);
    EXPECT_EQ(cap, nullptr);
    EXPECT_EQ(stage, nullptr);
}

// --- cameras and their names -----------------------------------------------------------------

class Cameras : public ::testing::Test {
protected:
    // The WVideo_CapDS_* functions take no backend argument, so they find the cameras through this
    // process-wide setting. TearDown clears it before the fixture's backend is destroyed, or later
    // tests would be left with a dangling pointer.
    void SetUp() override { platform::setCameraBackend(&cameras); }
    void TearDown() override { platform::setCameraBackend(nullptr); }
    // Gives a camera of two sizes that runs at 30 fps.
    void add(const char* name) { cameras.add({name, {{320, 240}, {640, 480}}, {}, 30, {}}); }
    platform::SyntheticCameraBackend cameras;
};

TEST_F(Cameras, NamesByIndexWithTheDefaultForAnUnlistedOne) {
    add("Integrated Camera");
    add("Kamera \xC3\xBC");  // UTF-8 in, wide characters out
    EXPECT_EQ(WVideo_CapDS_GetDevicesCount(), 2);
    wchar_t name[64];
    // Fills the buffer with a known letter, so the check after the refused call can tell that
    // nothing was written.
    std::wmemset(name, L'x', 64);
    EXPECT_EQ(WVideo_CapDS_GetDeviceInfo(0, name, 63), 0) << "fewer than 64 characters of room";
    EXPECT_EQ(name[0], L'x');
    EXPECT_EQ(WVideo_CapDS_GetDeviceInfo(0, nullptr, 64), 0);
    EXPECT_GT(WVideo_CapDS_GetDeviceInfo(1, name, 64), 0);
    EXPECT_EQ(std::wstring(name), L"Kamera \u00FC");
    // An index without a camera is no error: the result is positive and the default name is
    // written.
    EXPECT_GT(WVideo_CapDS_GetDeviceInfo(7, name, 64), 0);
    EXPECT_EQ(std::wstring(name), L"Default Video Capture");
    // Two cameras are there already, so three more make five. The count stops at four, and index
    // 4, the fifth camera, is answered with the default name like an index that does not exist.
    for (int i = 0; i < 3; ++i) add("more");
    EXPECT_EQ(WVideo_CapDS_GetDevicesCount(), 4) << "a fifth camera is not listed";
    EXPECT_GT(WVideo_CapDS_GetDeviceInfo(4, name, 64), 0);
    EXPECT_EQ(std::wstring(name), L"Default Video Capture");
    // No extended records on this platform.
    EXPECT_EQ(WVideo_CapDS_GetDeviceInfo(static_cast<VidDevInf*>(nullptr), 4), 0);
    EXPECT_EQ(WVideo_CapDS_NotifyDeviceChange(), 0);
    EXPECT_EQ(WVideo_CapDS_InitDeviceInfo(), 0);
    EXPECT_EQ(WVideo_CapDS_UnInitDeviceInfo(), 0);
}

// --- the camera driver -----------------------------------------------------------------------

struct RawReceiver : WVideo::CVideoDataCallback {
    // Atomic because frames arrive on the camera's delivery thread while the test polls.
    std::atomic<int> frames{0};
    // The test sets this once StopCapture has returned; a frame that comes afterwards is counted
    // in late. A frame still being handed over during the stop does not count.
    std::atomic<bool> closed{false};
    std::atomic<int> late{0};
    std::mutex lock;
    double lastTime = -1;
    long lastLength = 0;
    void OnVideoDataCallback(double time, uint8_t*, long length) override {
        if (closed.load()) ++late;
        std::lock_guard<std::mutex> guard(lock);
        lastTime = time;
        lastLength = length;
        // Raised last, so a test that sees the count go up also finds the time and length of that
        // frame written.
        ++frames;
    }
};

Video_Capture_Param captureParam(int w, int h) {
    return Video_Capture_Param{0, w, h, 15, 0, 0, 0, 0, 0};
}

TEST_F(Cameras, InjectedFramesGetTheTickInSecondsForTimeZero) {
    kvtest::RecordingLog log;
    // The driver gets its backend directly here, and no camera was added to it. StartCapture must
    // succeed all the same, with the format taken from the requested size at 32 bits a pixel.
    WVideo::CVideoCaptureCamera driver(cameras);  // no camera: injection is the only input
    RawReceiver receiver;
    ASSERT_TRUE(driver.StartCapture(captureParam(320, 240), &receiver));
    tagBITMAPINFOHEADER f{};
    driver.GetCaptureFormat(f);
    EXPECT_EQ(f.biBitCount, 32);
    EXPECT_EQ(f.biWidth, 320);
    EXPECT_EQ(f.biSizeImage, 320u * 240 * 4);
    std::vector<uint8_t> frame(320 * 240 * 4);
    advanceMs(1234);
    driver.WriteVideoSample(0, frame.data(), long(frame.size()));
    // The clock moves only through advanceMs in this test, so the tick read here is the one the
    // driver used and an exact comparison holds.
    EXPECT_DOUBLE_EQ(receiver.lastTime, WBASELIB::GetTickCount() / 1000.0);
    // A time other than 0 is passed on as given.
    driver.WriteVideoSample(2.5, frame.data(), long(frame.size()));
    EXPECT_DOUBLE_EQ(receiver.lastTime, 2.5);
    driver.StopCapture();
    // After the stop the frame is refused with a log line although its size is right, so the count
    // below stays at 2.
    driver.WriteVideoSample(0, frame.data(), long(frame.size()));
    EXPECT_EQ(receiver.frames.load(), 2);
    EXPECT_TRUE(hasLine(log, "CVideoCaptureCamera::WriteVideoSample input error!!! lBufferSize = 307200.\n"));
}

TEST_F(Cameras, TheDriverTakesTheFirstTierTheCameraHas) {
    add("cam");
    WVideo::CVideoCaptureCamera driver(cameras);
    RawReceiver receiver;
    // The camera offers 320 x 240 and 640 x 480 but not the requested 640 x 360. The driver
    // settles on 640 x 480 and does not fail.
    ASSERT_TRUE(driver.StartCapture(captureParam(640, 360), &receiver));
    EXPECT_EQ(cameras.startedSize(0), (platform::CameraSize{640, 480}));
    ASSERT_TRUE(kvtest::waitFor([&] { return receiver.frames.load() > 0; }, 5s));
    driver.StopCapture();
    // Taken because the delivery thread writes lastLength under the same lock.
    std::lock_guard<std::mutex> guard(receiver.lock);
    EXPECT_EQ(receiver.lastLength, 640 * 480 * 4);
    tagBITMAPINFOHEADER f{};
    driver.GetCaptureFormat(f);
    // The request was for 360 rows. Code that sizes its buffers must ask for the format again
    // after the start and not rely on what it requested.
    EXPECT_EQ(f.biHeight, 480) << "the format follows the frames";
}

// The synthetic clock moves on its own while it lives, so that cameras deliver frames.
class ClockPump {
public:
    // The thread starts inside the initialiser list and reads stop_ straight away. This works
    // because stop_ is declared before thread_ and is therefore initialised first; swapping the
    // two members would break it.
    ClockPump()
        : thread_([this] {
              while (!stop_.load()) {
                  advanceMs(5);
                  // Paces the clock on purpose: 5 ms of camera time per real millisecond.
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    // The join must come before the members are destroyed, since the thread reads stop_ until its
    // loop ends.
    ~ClockPump() {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Stop joins the camera's delivery thread before the capture goes: repeated while 720p frames
// flow, no frame ever reaches the receiver after StopCapture returned.
TEST_F(Cameras, NoFrameAfterStopWhile720pFramesFlow) {
    cameras.add({"hd", {{1280, 720}}, {}, 60, {}});
    // Declared before the driver, so it is destroyed after it and the clock keeps moving during
    // every stop.
    ClockPump pump;
    WVideo::CVideoCaptureCamera driver(cameras);
    for (int round = 0; round < 200; ++round) {
        // A new receiver for each round, gone at the end of it. The driver lives on, so a frame
        // delivered after the stop would reach a dead object as well as raise late.
        RawReceiver receiver;
        ASSERT_TRUE(driver.StartCapture(captureParam(1280, 720), &receiver));
        // Odd rounds stop while frames are known to flow; even rounds stop straight after the
        // start, possibly before the first frame.
        if (round % 2) {
            ASSERT_TRUE(kvtest::waitFor([&] { return receiver.frames.load() > 0; }, 10s)) << round;
        }
        driver.StopCapture();
        // Set only after StopCapture returned, as the promise begins at that point.
        receiver.closed.store(true);
        EXPECT_FALSE(cameras.running(0));
        EXPECT_EQ(receiver.late.load(), 0) << round;
    }
    // One start for each of the 200 rounds: the driver neither skips a start nor repeats one.
    EXPECT_EQ(cameras.starts(0), 200);
}

// The same through the whole pipeline: no encoded frame after WVideo_CapDS_Destroy returned.
TEST_F(Cameras, NoEncodedFrameAfterDestroy) {
    cameras.add({"hd", {{1280, 720}}, {}, 30, {}});
    ClockPump pump;
    for (int round = 0; round < 10; ++round) {
        // Declared before the handle is created and destroyed after WVideo_CapDS_Destroy, so it is
        // there for the whole life of the pipeline that calls it.
        videotest::EncodedSink sink;
        HVIDEOCAPDS cap = WVideo_CapDS_Create(videotest::deviceDefaults(1280, 720, 1000000), &sink,
                                              &videotest::EncodedSink::Callback);
        ASSERT_TRUE(cap);
        WVideo_CapDS_EnableDataCallback(cap, 1);
        if (round % 2) {
            ASSERT_TRUE(kvtest::waitFor([&] { return sink.count.load() > 0; }, 20s)) << round;
        }
        WVideo_CapDS_Destroy(cap);
        sink.closed.store(true);
        EXPECT_EQ(cap, nullptr);
        // A late frame would come from another thread and need not be there at once, so the sink
        // is watched for another 20 ms before it goes out of scope.
        EXPECT_TRUE(kvtest::neverWithin([&] { return sink.late.load() > 0; }, 20ms)) << round;
    }
}

// An injected frame must have the driver's frame size: any other length would be read as
// that size from a shorter buffer.
TEST_F(Cameras, InjectedFramesOfAForeignLengthAreDropped) {
    kvtest::RecordingLog log;
    videotest::EncodedSink sink;
    HVIDEOCAPDS cap = WVideo_CapDS_Create(videotest::deviceDefaults(), &sink, &videotest::EncodedSink::Callback);
    ASSERT_TRUE(cap) << "no camera: frames can still be injected";
    // Looks into the handle for the stage's own counter, which shows whether a sample was accepted
    // without waiting for an encoded frame.
    const WVideo::CVideoProcessor* stage = cap->Processor();
    ASSERT_TRUE(stage);
    std::vector<uint8_t> frame(320 * 240 * 4);
    // The buffer really holds 307200 bytes; just the stated length is wrong. The driver's format
    // is 320 x 240 at four bytes a pixel, so 1000 is refused and the counter stays at 0.
    WVideo_CapDS_WriteVideoSample(cap, 0, frame.data(), 1000);
    EXPECT_TRUE(hasLine(log, "ERR:Invalid video sample size 1000,correct size = 307200.\n"));
    EXPECT_EQ(stage->GetStats().samplesWritten, 0u);
    WVideo_CapDS_WriteVideoSample(cap, 0, frame.data(), long(frame.size()));
    EXPECT_EQ(stage->GetStats().samplesWritten, 1u);
    Video_CapEnc_Param back{};
    EXPECT_TRUE(WVideo_CapDS_GetParam(cap, back));
    EXPECT_EQ(back.Width, 320);
    WVideo_CapDS_Destroy(cap);
}

// --- end to end ------------------------------------------------------------------------------

// A 30 fps camera under the video device's defaults: 15 +- 1 encoded frames a second of
// 320 x 240, starting with a key frame; a smaller window re-opens the encoder, whose next
// frame is a key frame of the new size.
TEST(CameraEndToEnd, ThirtyFpsCameraGivesFifteenEncodedFramesASecond) {
    videotest::CameraPipeline pipeline(30, {{320, 240}, {640, 480}});
    ASSERT_TRUE(pipeline.start(videotest::deviceDefaults()));
    // After the first second, in which each limiter spends a frame on starting its window.
    pipeline.run(1.0);
    // Gives the number of encoded frames for this stretch of camera time alone, so the frames of
    // the first second are not part of the bounds below.
    const int frames = pipeline.run(4.0);
    std::printf("encoded frames in 4 s of camera time: %d\n", frames);
    // One frame a second of slack on either side of 15: 56 to 64 frames in four seconds.
    EXPECT_GE(frames, 4 * 14);
    EXPECT_LE(frames, 4 * 16);
    std::vector<videotest::EncodedFrame> got = pipeline.sink.take();
    ASSERT_FALSE(got.empty());
    // The sink has collected since the start, including the first second, so element 0 is the very
    // first frame of the stream.
    EXPECT_TRUE(got[0].key);
    for (const videotest::EncodedFrame& f : got) {
        EXPECT_EQ(f.width(), 320);
        EXPECT_EQ(f.height(), 240);
        // The low four bits of the first byte carry the codec number, 3 for H.264.
        EXPECT_EQ(f.bytes[0] & 0x0F, 3) << "H.264";
    }

    // Half of 320 x 240 is exactly four eighths, and both sides are multiples of 8, so the encoder
    // gets 160 x 120 without rounding.
    ASSERT_TRUE(WVideo_CapDS_AdjustVideoParamByWndSize(pipeline.handle(), 160, 120));
    // Used as an index below: take() is expected to give the earlier frames again, so the element
    // at this position is the first one encoded after the window changed.
    const size_t before = got.size();
    pipeline.run(1.0);
    got = pipeline.sink.take();
    ASSERT_GT(got.size(), before);
    EXPECT_TRUE(got[before].key) << "the re-opened encoder starts with a key frame";
    EXPECT_EQ(got[before].width(), 160);
    EXPECT_EQ(got[before].height(), 120);
    // The last frame has the new size too, so the change holds and does not affect just the first
    // frame.
    EXPECT_EQ(got.back().width(), 160);
}

}  // namespace
