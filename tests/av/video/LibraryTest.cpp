// The video library's flat interface: initialisation binds the plug-ins once however often it
// runs and logs each run, and every handle function answers false, 0 or null for a null handle.
#include "av/video/WVideo.h"

#include <gtest/gtest.h>

#include <string>

#include "av/video/FFDecConfig.h"
#include "av/video/H264Config.h"
#include "support/RecordingFrameLog.h"

namespace {

// A line counts once however many times it holds the text, since each comparison adds 0 or 1.
size_t countLines(kvtest::RecordingLog& log, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
}

TEST(Library, SecondInitialiseKeepsTheBindingsAndLogsAgain) {
    // The test main initialised the library once already.
    const VideoCodecDll h264 = WVideo::FFDecConfig().H264Table();
    // The tables are held by value, so the checks below compare the bindings from before the
    // repeated calls with those after them.
    const VideoCodecDll vp8 = WVideo::FFDecConfig().Vp8Table();
    const VideoCodecDll enc = WVideo::H264Config().Table();
    // Without this check, two null pointers would compare equal below and the test would pass with
    // nothing bound.
    ASSERT_NE(nullptr, h264.DecOpen);
    kvtest::RecordingLog log;
    EXPECT_TRUE(WVideo_Initialize(nullptr, &kvtest::printToFrameLog));
    EXPECT_TRUE(WVideo_Initialize(nullptr, &kvtest::printToFrameLog));
    EXPECT_EQ(2u, countLines(log, "Initialized video,Module = 0.\n"));
    EXPECT_EQ(h264.DecOpen, WVideo::FFDecConfig().H264Table().DecOpen);
    EXPECT_EQ(vp8.DecOpen, WVideo::FFDecConfig().Vp8Table().DecOpen);
    EXPECT_EQ(enc.EncOpen, WVideo::H264Config().Table().EncOpen);
}

// The bindings are shared by the whole process, so the second initialise also restores them for
// tests that run later. While they are released, opening an encoder yields null, with the same
// parameters that succeed afterwards.
TEST(Library, ReleaseUnbindsUntilTheNextInitialise) {
    WVideo_Release();
    Video_Encoder_Param param{3, 0, 15, 80, 100, 0, 300, 0};
    tagBITMAPINFOHEADER format{40, 64, 64, 3, 12, MakeFourCC("I420"), 64 * 64 * 3 / 2, 0, 0, 0, 0};
    EXPECT_EQ(nullptr, VIDEO_Encode_StartCompress(param, format));
    ASSERT_TRUE(WVideo_Initialize(nullptr, &kvtest::printToFrameLog));
    HVIDEOENCODER encoder = VIDEO_Encode_StartCompress(param, format);
    EXPECT_NE(nullptr, encoder);
    VIDEO_Encode_StopCompress(encoder);
}

TEST(Library, LogFunctionCanBeTakenAway) {
    kvtest::RecordingLog log;
    // A null log function is accepted and initialisation still succeeds; messages are then
    // discarded, not held back for the next function. The second call puts the function back, for
    // this test and for later ones.
    ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr));
    WVideo::VideoLog("INF:dropped.\n");
    ASSERT_TRUE(WVideo_Initialize(nullptr, &kvtest::printToFrameLog));
    WVideo::VideoLog("INF:kept.\n");
    EXPECT_EQ(0u, countLines(log, "dropped"));
    EXPECT_EQ(1u, countLines(log, "kept"));
}

TEST(Library, EncodingStepEncodesBehindTheHeader) {
    HVIDEOENCPROCESSOR step = WVideo_EncProcessor_Create();
    ASSERT_NE(nullptr, step);
    tagBITMAPINFOHEADER format{40, 64, 48, 3, 12, MakeFourCC("I420"), 64 * 48 * 3 / 2, 0, 0, 0, 0};
    ASSERT_TRUE(
        WVideo_EncProcessor_SetParam(step, format, Video_Encoder_Param{3, 0, 15, 80, 100, 0, 300, 0}));
    // A flat picture with every luma and chroma byte at 0x80: 64 * 48 * 3 / 2 = 4608 bytes.
    std::string picture(format.biSizeImage, '\x80');
    std::string out(64 * 1024, '\0');
    Video_Code_Frame frame{reinterpret_cast<const uint8_t*>(picture.data()), uint32_t(picture.size()),
                           reinterpret_cast<uint8_t*>(&out[0]), int32_t(out.size()), 0};
    ASSERT_TRUE(WVideo_EncProcessor_Process(step, frame));
    EXPECT_EQ(1, frame.bKeyFrame);
    EXPECT_EQ(0x13, uint8_t(out[0]));  // H.264, key frame
    // The header carries the size in units of 8 pixels: 64 / 8 = 8 and 48 / 8 = 6.
    EXPECT_EQ(8, out[1]);
    EXPECT_EQ(6, out[2]);
    WVideo_EncProcessor_Destroy(step);
}

TEST(Library, NullHandlesAnswerFalse) {
    uint8_t b[16] = {};
    Video_Code_Frame frame{b, sizeof b, b, sizeof b, 0};
    tagBITMAPINFOHEADER format{};
    EXPECT_FALSE(WVideo_EncProcessor_SetParam(nullptr, format, Video_Encoder_Param{}));
    EXPECT_FALSE(WVideo_EncProcessor_Process(nullptr, frame));
    // Destroy returns nothing to check; coming back from the call is the whole test.
    WVideo_EncProcessor_Destroy(nullptr);
}

}  // namespace
