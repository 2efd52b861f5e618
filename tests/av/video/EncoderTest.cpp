// The H.264 encoder: the plug-in table, the settings x264 is opened with (read back from the
// parameters it was given, from those it runs with, and from the option text it writes into
// the stream), the 7-byte frame header, converted inputs and bounds, and the quality-based
// rate control of mode 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

extern "C" {
#include <x264.h>
}

#include "VideoTestSupport.h"
#include "av/video/ABRRateControl.h"
#include "av/video/H264EncPlugin.h"
#include "av/video/VideoCodec.h"
#include "av/video/VideoEncProcessor.h"
#include "av/video/VideoEncoderX264.h"
#include "keystone/baselib/WTime.h"

namespace {

using videotest::encoderParam;
using videotest::format;
using videotest::i420;
using videotest::movingI420;
using videotest::nalUnits;

// The two codes stand for planar 4:2:0 layouts that differ from I420 in different ways: YV12
// stores V before U and must reach x264 as X264_CSP_YV12, while IYUV has the plane order of I420
// and must map to X264_CSP_I420. Mixing them up would swap the colours without any error.
constexpr uint32_t kYV12 = MakeFourCC("YV12");
constexpr uint32_t kIYUV = MakeFourCC("IYUV");

// --- plug-in table ----------------------------------------------------------------------

TEST(H264EncPlugin, FillsTheEncoderEntriesOnly) {
    VideoCodecDll table;
    // Filling the table with 0xFF first means a null decoder entry below must have been written by
    // the call. From a zeroed table the null checks would pass even if those entries were left
    // alone.
    std::memset(&table, 0xFF, sizeof table);
    EXPECT_EQ(0, PMVCodec_H264ENC(&table));
    EXPECT_EQ(&_DllGetInfo_H264ENC, table.GetInfo);
    EXPECT_EQ(&_DllEncOpen_H264ENC, table.EncOpen);
    EXPECT_EQ(&_DllEncode_H264ENC, table.Encode);
    EXPECT_EQ(&EncConfig_H264ENC, table.EncConfig);
    EXPECT_EQ(&_DllEncClose_H264ENC, table.EncClose);
    EXPECT_EQ(nullptr, table.DecOpen);
    EXPECT_EQ(nullptr, table.Decode);
    EXPECT_EQ(nullptr, table.DecClose);
    // A null table also returns 0, so the return value does not tell a caller whether a table was
    // filled.
    EXPECT_EQ(0, PMVCodec_H264ENC(nullptr));

    VideoCodecPluginInfo info;
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_TRUE(_DllGetInfo_H264ENC(&info));
    EXPECT_EQ(103u, info.PluginID);
    EXPECT_EQ(3u, info.CodecType);
    EXPECT_EQ(1, info.CanEncode);
    EXPECT_EQ(0, info.CanDecode);
    // The OR is zero just when both words are zero, and the 0xFF fill above means both were really
    // cleared.
    EXPECT_EQ(0, info.Reserved[0] | info.Reserved[1]);
    EXPECT_STREQ(L"H264 Codec", info.Name);

    const Video_Encoder_Param p = encoderParam(0, 15, 80, 0);
    const tagBITMAPINFOHEADER f = i420(64, 64);
    // Each entry point is also called with null handles or arguments and has to answer with null
    // or false, or simply return.
    EXPECT_EQ(nullptr, _DllEncOpen_H264ENC(nullptr, &f));
    EXPECT_EQ(nullptr, _DllEncOpen_H264ENC(&p, nullptr));
    EXPECT_FALSE(_DllEncode_H264ENC(nullptr, nullptr));
    EXPECT_FALSE(EncConfig_H264ENC(nullptr, &p));
    _DllEncClose_H264ENC(nullptr);
    EXPECT_EQ(nullptr, _DllDecOpen_H264ENC(&f));
    EXPECT_FALSE(_DllDecode_H264ENC(nullptr, nullptr));
    _DllDecClose_H264ENC(nullptr);
}

// --- what x264 is opened with -------------------------------------------------------------

struct X264Case {
    // Becomes the suffix of the generated test name, so it must be unique in the list and made of
    // letters and digits, as gtest demands.
    const char* name;
    Video_Encoder_Param param;
    uint32_t compression;
    // Decides which of the next two fields is compared: qp for CQP, bitrateKbps for ABR, neither
    // for CRF. The unused ones are 0 in the rows.
    int rcMethod;
    int qp;           // constant quantiser (CQP only)
    int bitrateKbps;  // ABR only
    int keyintMin, keyintMax;
    int csp;
};

// Plain TESTs of the same suite name further down do not run on this fixture. They have no
// GetParam, and gtest lists the parameterised ones under the prefix "Modes/".
class X264Settings : public ::testing::TestWithParam<X264Case> {};

TEST_P(X264Settings, AreWhatTheModeAsksFor) {
    const X264Case& c = GetParam();
    tagBITMAPINFOHEADER f = i420(320, 240);
    f.biCompression = c.compression;
    void* h = _DllEncOpen_H264ENC(&c.param, &f);
    ASSERT_NE(nullptr, h);
    // The handle is a void pointer, so this cast is unchecked and relies on the open call
    // returning exactly this class. It is the one in H264ENC; the mode 2 tests use a different
    // class of the same name in WVideo.
    auto* enc = static_cast<H264ENC::CVideoEncoderX264*>(h);
    const x264_param_t* given = enc->RequestedParams();
    ASSERT_NE(nullptr, given);
    EXPECT_EQ(c.rcMethod, given->rc.i_rc_method);
    if (c.rcMethod == X264_RC_CQP) {
        EXPECT_EQ(c.qp, given->rc.i_qp_constant);
    }
    if (c.rcMethod == X264_RC_ABR) {
        EXPECT_EQ(c.bitrateKbps, given->rc.i_bitrate);
        EXPECT_FLOAT_EQ(0.1f, given->rc.f_rate_tolerance);
    }
    EXPECT_EQ(c.keyintMin, given->i_keyint_min);
    EXPECT_EQ(c.keyintMax, given->i_keyint_max);
    EXPECT_EQ(c.csp, given->i_csp);
    EXPECT_EQ(8, given->i_bitdepth);
    EXPECT_EQ(320, given->i_width);
    EXPECT_EQ(240, given->i_height);
    // The rate is passed as a fraction in thousandths: 15 frames per second becomes 15000 / 1000.
    EXPECT_EQ(uint32_t(c.param.FrameRate * 1000), given->i_fps_num);
    EXPECT_EQ(1000u, given->i_fps_den);
    EXPECT_EQ(0, given->b_vfr_input);
    EXPECT_EQ(0, given->b_opencl);
    EXPECT_EQ(0, given->i_frame_total);
    EXPECT_EQ(0, given->i_bframe) << "tune zerolatency";
    EXPECT_EQ(X264_LOG_WARNING, given->i_log_level);

    // The second half reads the parameters back from the open encoder, since x264 may adjust what
    // it was given. The minimum key interval is such a value: x264 limits it to half the maximum
    // plus one, so 30 / 30 runs as 16 / 30. That is why the maximum alone is compared here.
    x264_param_t running;
    ASSERT_TRUE(enc->EffectiveParams(&running));
    EXPECT_EQ(c.rcMethod, running.rc.i_rc_method);
    if (c.rcMethod == X264_RC_CQP) {
        EXPECT_EQ(c.qp, running.rc.i_qp_constant);
    }
    if (c.rcMethod == X264_RC_ABR) {
        EXPECT_EQ(c.bitrateKbps, running.rc.i_bitrate);
    }
    EXPECT_EQ(c.keyintMax, running.i_keyint_max);
    _DllEncClose_H264ENC(h);
}

// The quantisers fit 51 - quality / 2: 100 gives 1, 80 gives 11, 50 gives 26 and 0 gives 51. The
// minimum key interval equals the frame rate, and a requested maximum below it is raised to it, so
// 15 at 30 frames per second becomes 30 while 60 at 15 stays 60. The ABR bitrate goes from bit/s
// to kbit/s, 256000 to 256. Mode 5 sets no rate control, which leaves x264 at CRF.
INSTANTIATE_TEST_SUITE_P(
    Modes, X264Settings,
    ::testing::Values(
        X264Case{"Quality80", encoderParam(0, 15, 80, 0), MakeFourCC("I420"), X264_RC_CQP, 11, 0, 15, 300,
                 X264_CSP_I420},
        X264Case{"Quality100", encoderParam(0, 15, 100, 0), MakeFourCC("I420"), X264_RC_CQP, 1, 0, 15, 300,
                 X264_CSP_I420},
        X264Case{"Quality0", encoderParam(0, 15, 0, 0), MakeFourCC("I420"), X264_RC_CQP, 51, 0, 15, 300,
                 X264_CSP_I420},
        X264Case{"Mode2TakesTheQualityGiven", encoderParam(2, 15, 50, 512000), MakeFourCC("I420"),
                 X264_RC_CQP, 26, 0, 15, 300, X264_CSP_I420},
        X264Case{"Abr256k", encoderParam(1, 15, 80, 256000), MakeFourCC("I420"), X264_RC_ABR, 0, 256, 15, 300,
                 X264_CSP_I420},
        X264Case{"KeyInterval15At30", encoderParam(0, 30, 80, 0, 15), MakeFourCC("I420"), X264_RC_CQP, 11, 0,
                 30, 30, X264_CSP_I420},
        X264Case{"KeyInterval60At15", encoderParam(0, 15, 80, 0, 60), MakeFourCC("I420"), X264_RC_CQP, 11, 0,
                 15, 60, X264_CSP_I420},
        X264Case{"Yv12", encoderParam(0, 15, 80, 0), kYV12, X264_RC_CQP, 11, 0, 15, 300, X264_CSP_YV12},
        X264Case{"Iyuv", encoderParam(0, 15, 80, 0), kIYUV, X264_RC_CQP, 11, 0, 15, 300, X264_CSP_I420},
        X264Case{"OtherModeKeepsThePreset", encoderParam(5, 15, 80, 256000), MakeFourCC("I420"), X264_RC_CRF,
                 0, 0, 15, 300, X264_CSP_I420}),
    [](const ::testing::TestParamInfo<X264Case>& i) { return std::string(i.param.name); });

TEST(X264Settings, OnlyPlanar420IsTaken) {
    const Video_Encoder_Param p = encoderParam(0, 15, 80, 0);
    // Code 0 is RGB and YUY2 is packed 4:2:2. NV12 is 4:2:0 as well, but its U and V samples share
    // one interleaved plane, so it is refused too.
    for (uint32_t c : {uint32_t(0), MakeFourCC("YUY2"), MakeFourCC("NV12")}) {
        const tagBITMAPINFOHEADER f = format(c, 32, 64, 64);
        EXPECT_EQ(nullptr, _DllEncOpen_H264ENC(&p, &f)) << c;
    }
}

TEST(X264Settings, ReconfiguringReopensWithANewQuantiser) {
    Video_Encoder_Param p = encoderParam(0, 15, 80, 0);
    const tagBITMAPINFOHEADER f = i420(64, 64);
    void* h = _DllEncOpen_H264ENC(&p, &f);
    ASSERT_NE(nullptr, h);
    std::vector<uint8_t> frame = movingI420(64, 64, 0), out(65536);
    Video_Code_Frame code{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
    ASSERT_TRUE(_DllEncode_H264ENC(h, &code));
    // nDstLen is the capacity on the way in and the coded size on the way out, so the frame is
    // rebuilt before each call. Reusing it would offer the second picture just the size of the
    // first.
    code = Video_Code_Frame{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
    ASSERT_TRUE(_DllEncode_H264ENC(h, &code));
    // The second picture must not be a key frame; otherwise the key frame after the
    // reconfiguration would prove nothing about a reopened encoder.
    EXPECT_EQ(0, code.bKeyFrame);
    p.Quality = 40;
    ASSERT_TRUE(EncConfig_H264ENC(h, &p));
    x264_param_t running;
    ASSERT_TRUE(static_cast<H264ENC::CVideoEncoderX264*>(h)->EffectiveParams(&running));
    // 51 - 40 / 2 = 31. The handle stays the same through EncConfig; the x264 encoder behind it is
    // a new one.
    EXPECT_EQ(31, running.rc.i_qp_constant);
    // A new stream: its first picture is an IDR picture.
    code = Video_Code_Frame{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
    ASSERT_TRUE(_DllEncode_H264ENC(h, &code));
    EXPECT_EQ(1, code.bKeyFrame);
    _DllEncClose_H264ENC(h);
}

TEST(X264Compress, ShortSourceAndSmallDestinationFail) {
    const Video_Encoder_Param p = encoderParam(0, 15, 80, 0);
    const tagBITMAPINFOHEADER f = i420(64, 64);
    void* h = _DllEncOpen_H264ENC(&p, &f);
    ASSERT_NE(nullptr, h);
    std::vector<uint8_t> frame = movingI420(64, 64, 0), out(65536, 0xEE);
    // A 64 x 64 I420 picture has 64 x 64 x 3 / 2 = 6144 bytes; 6143 are announced, one too few.
    Video_Code_Frame code{frame.data(), uint32_t(frame.size() - 1), out.data(), int32_t(out.size()), 0};
    EXPECT_FALSE(_DllEncode_H264ENC(h, &code));
    EXPECT_EQ(0, code.nDstLen);
    // The stated capacity is 10 while the buffer really has 65536 bytes, so a write past the limit
    // would land in the 0xEE fill and be caught by the loop below instead of corrupting memory.
    code = Video_Code_Frame{frame.data(), uint32_t(frame.size()), out.data(), 10, 0};
    EXPECT_FALSE(_DllEncode_H264ENC(h, &code));
    EXPECT_EQ(0, code.nDstLen);
    for (uint8_t b : out) ASSERT_EQ(0xEE, b);
    _DllEncClose_H264ENC(h);
}

// --- the 7-byte frame header --------------------------------------------------------------

TEST(EncProcessor, KeyFrameHeaderThenAnAnnexBStreamWithItsParameterSets) {
    WVideo::CVideoEncProcessor step;
    ASSERT_TRUE(step.Create());
    ASSERT_TRUE(step.SetParam(i420(640, 360), encoderParam(0, 15, 80, 0)));
    std::vector<uint8_t> out(1 << 20);
    for (int t = 0; t < 3; ++t) {
        const std::vector<uint8_t> frame = movingI420(640, 360, t);
        // The last field asks for a key frame on the third picture. The first is one anyway
        // because it starts the stream, so pictures 0 and 2 are key frames and picture 1 is not.
        Video_Code_Frame code{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()),
                              int8_t(t == 2)};
        // Read before Process and then compared exactly with the tick in the header, so the test
        // depends on the clock standing still between the two.
        const uint32_t tick = WBASELIB::GetTickCount();
        ASSERT_TRUE(step.Process(code)) << t;
        // byte 0: codec 3 in bits 0-3, key frame in bit 4; 640 / 8 = 0x50; 360 / 8 = 0x2D;
        // bytes 3-6: the tick, little-endian.
        const bool key = t != 1;
        const uint8_t head[7] = {
            uint8_t(key ? 0x13 : 0x03), 0x50, 0x2D, uint8_t(tick), uint8_t(tick >> 8), uint8_t(tick >> 16),
            uint8_t(tick >> 24)};
        EXPECT_EQ(0, std::memcmp(head, out.data(), 7)) << t;
        EXPECT_EQ(key, code.bKeyFrame != 0);
        // 7 header bytes plus a 4-byte start code make 11, so there must be at least one byte of
        // data after them. This also keeps nDstLen - 7 below from going negative and turning into
        // a huge size_t.
        ASSERT_GT(code.nDstLen, 11);
        // The literal holds zero bytes, so it needs memcmp with an explicit length; a string
        // comparison would stop at the first byte.
        EXPECT_EQ(0, std::memcmp("\0\0\0\1", out.data() + 7, 4)) << "Annex B start code";
        const auto nals = nalUnits(out.data() + 7, size_t(code.nDstLen - 7));
        ASSERT_FALSE(nals.empty());
        if (key) {
            EXPECT_EQ(7, nals[0].type) << "sequence parameter set first";
            // Stops the test before nals[1] is read. Types 7, 8 and 5 are the sequence parameter
            // set, the picture parameter set and an IDR slice. Other units may stand between the
            // second and the last, which is why the slice is looked up from the back.
            ASSERT_GE(nals.size(), 3u);
            EXPECT_EQ(8, nals[1].type);
            EXPECT_EQ(5, nals.back().type);
        } else {
            // Type 1 is a slice of a non-IDR picture. As the first unit it shows that no parameter
            // sets are repeated in front of an ordinary picture.
            EXPECT_EQ(1, nals[0].type);
        }
        videotest::advanceMs(66);
    }
    // A capacity of 6 cannot even hold the 7-byte header.
    Video_Code_Frame tooSmall{out.data(), 16, out.data(), 6, 0};
    EXPECT_FALSE(step.Process(tooSmall));
}

TEST(EncProcessor, NoCodecNoFrames) {
    WVideo::CVideoEncProcessor step;
    Video_Encoder_Param p = encoderParam(0, 15, 80, 0);
    p.CodecType = 4;
    EXPECT_FALSE(step.SetParam(i420(64, 64), p));
    std::vector<uint8_t> frame = movingI420(64, 64, 0), out(65536);
    Video_Code_Frame code{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
    // The frame and the buffer are large enough for 64 x 64, yet Process has to fail after the
    // refused SetParam.
    EXPECT_FALSE(step.Process(code));
}

// --- converted inputs -------------------------------------------------------------------

TEST(CodecTableEncoder, ConvertsRgbAndRefusesWhatItCannotConvert) {
    const Video_Encoder_Param p = encoderParam(0, 15, 80, 0);
    // An input format that cannot be converted is refused when the encoder is opened, not at the
    // first frame.
    EXPECT_EQ(nullptr, VIDEO_Encode_StartCompress(p, format(0, 8, 64, 48)));
    HVIDEOENCODER h = VIDEO_Encode_StartCompress(p, format(0, 32, 64, 48));
    ASSERT_NE(nullptr, h);
    std::vector<uint8_t> rgb(64 * 48 * 4, 0x80), out(65536);
    Video_Code_Frame code{rgb.data(), uint32_t(rgb.size()), out.data(), int32_t(out.size()), 0};
    EXPECT_TRUE(VIDEO_Encode_Compress(h, code));
    EXPECT_GT(code.nDstLen, 0);
    // One 4-byte pixel short of 64 x 48 x 4 = 12288 bytes. The source length is judged by the RGB
    // input format, not by the smaller I420 picture it is converted to.
    code = Video_Code_Frame{rgb.data(), uint32_t(rgb.size() - 4), out.data(), int32_t(out.size()), 0};
    EXPECT_FALSE(VIDEO_Encode_Compress(h, code));
    EXPECT_EQ(0, code.nDstLen);
    VIDEO_Encode_StopCompress(h);
}

// --- mode 2 -------------------------------------------------------------------------------

struct QualityCase {
    // The bitrate is in bit/s. The normalised value is what it would be for the same bits per
    // pixel at 320 x 240 and 15 frames per second.
    int width, height, frameRate, bitrate;
    int normalised, quality;
};

class AbrQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(AbrQuality, FollowsTheTable) {
    const QualityCase c = GetParam();
    WVideo::CABRRateControl rc;
    // ABRInputParam takes the bitrate before the frame rate, the reverse of QualityCase. Both are
    // integers, so swapping them would still compile.
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, WVideo::kQualityTableLength,
                        WVideo::ABRInputParam{c.width, c.height, c.bitrate, c.frameRate}));
    EXPECT_EQ(c.normalised, rc.GetNormalizedBitrate());
    EXPECT_EQ(c.quality, rc.GetQP());
}

// Between two rows of the table the quality is interpolated and cut to an integer; outside them it
// stays at 10 or 95. In the last case 640 x 360 is 3 x the reference size and 30 is 2 x its frame
// rate, so 1000000 / 6 = 166666, and 50 + 38666 x 10 / 128000 gives 53.
INSTANTIATE_TEST_SUITE_P(
    Rows, AbrQuality,
    ::testing::Values(QualityCase{640, 480, 15, 512000, 128000, 50},  // 640 x 480 is 4 x the reference
                      QualityCase{320, 240, 15, 300000, 300000, 61},  // 60 + 44000 x 10 / 256000
                      QualityCase{320, 240, 15, 96000, 96000, 42},    // 35 + 32000 x 15 / 64000
                      QualityCase{320, 240, 15, 10000, 10000, 10},    // below the first row
                      QualityCase{320, 240, 15, 20000, 20000, 10},
                      QualityCase{320, 240, 15, 1024000, 1024000, 80},
                      QualityCase{320, 240, 15, 9000000, 9000000, 95},  // above the last row
                      QualityCase{640, 360, 30, 1000000, 166666, 53}));

TEST(AbrRateControl, RefusesNoTableOrNoFrames) {
    WVideo::CABRRateControl rc;
    EXPECT_FALSE(rc.Init(nullptr, 7, WVideo::ABRInputParam{320, 240, 64000, 15}));
    EXPECT_FALSE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 64000, 0}));
    // GetQP still answers after a failed Init, so the caller has to check the result of Init and
    // cannot tell from this 80 that no table was used.
    EXPECT_EQ(80, rc.GetQP());
}

// Window scripts at 15 frames per second and 64000 bit/s: bytes of each frame of each window.
struct Window {
    // The controller's window at 15 frames per second is 15 frames, one second of the target:
    // 64000 bits or 8000 bytes. Scripts use 15 here so that their windows line up with the
    // controller's.
    int frames;
    uint32_t bytes;  // per non-zero frame; the first frame of the window only when `once`
    bool once;
};

// Feeds the scripted frames to the controller and returns how often it reported a new quality.
// changedAt gets the zero-based index of the window with the first change, or -1 if there was
// none.
int runWindows(WVideo::CABRRateControl& rc, const std::vector<Window>& windows, int* changedAt) {
    int count = 0;
    *changedAt = -1;
    for (size_t w = 0; w < windows.size(); ++w)
        for (int f = 0; f < windows[w].frames; ++f) {
            bool changed = false;
            // A size of 0 stands for a skipped frame. It adds no bits but still counts towards the
            // length of the window.
            rc.OnFrame(windows[w].once && f > 0 ? 0 : windows[w].bytes, changed);
            if (changed) {
                ++count;
                if (*changedAt < 0) *changedAt = int(w);
            }
        }
    return count;
}

TEST(AbrRateControl, WindowOverTwiceTheTargetFlagsTheRestOfIt) {
    WVideo::CABRRateControl rc;
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 64000, 15}));
    bool changed = false;
    // 3 x 64000 / 8 = 24000 bytes are 192000 bits, above the 128000 that twice the target allows,
    // so the flag is set by the very first frame.
    rc.OnFrame(3 * 64000 / 8, changed);  // one frame of three times the window's bits
    EXPECT_TRUE(rc.IsOverTwice());
    for (int f = 1; f < 14; ++f) {
        rc.OnFrame(0, changed);
        EXPECT_TRUE(rc.IsOverTwice()) << "a skipped frame keeps the flags";
    }
    // The loop above sent frames 2 to 14, so this call completes the window and clears the flag
    // for the next one.
    rc.OnFrame(0, changed);  // the window's 15th frame ends it
    EXPECT_FALSE(rc.IsOverTwice());
    EXPECT_FALSE(changed) << "one window over target changes nothing";
}

TEST(AbrRateControl, TwoWindowsOverTargetLowerTheQuality) {
    WVideo::CABRRateControl rc;
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 64000, 15}));
    int at = -1;
    // Over 1.5 x from the first frame of each window: 30 over-target frames of 2 x 15, so the
    // normalised bitrate falls to its floor of 20000.
    EXPECT_EQ(1, runWindows(rc, {{15, 64000 * 2 / 8, true}, {15, 64000 * 2 / 8, true}}, &at));
    EXPECT_EQ(1, at);
    EXPECT_EQ(20000, rc.GetNormalizedBitrate());
    EXPECT_EQ(10, rc.GetQP());

    // Over target from the 11th frame of each window (bits > 1.5 x from frame 11 on): 5 + 5
    // frames of 30, so 96000 x (1 - 10 / 30) = 64000.
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 96000, 15}));
    // 1800 bytes or 14400 bits a frame. Ten frames make 144000, exactly 1.5 x 96000 and not yet
    // over it; the 11th makes 158400 and is the first to count, leaving frames 11 to 15 in each
    // window.
    const uint32_t perFrame = 96000 * 15 / 100 / 8;  // 0.15 x target each: 1.5 x after 10 frames
    EXPECT_EQ(1, runWindows(rc, {{15, perFrame, false}, {15, perFrame, false}}, &at));
    EXPECT_EQ(64000, rc.GetNormalizedBitrate());
    EXPECT_EQ(35, rc.GetQP());

    // A window within target between two over it restarts the count.
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 64000, 15}));
    // The middle window has 15 x 533 bytes = 63960 bits, just within the 64000 target. The two
    // windows over target are then not in a row, so quality 35, the table's value for 64000,
    // stays.
    EXPECT_EQ(
        0, runWindows(rc, {{15, 64000 * 2 / 8, true}, {15, 64000 / 8 / 15, false}, {15, 64000 * 2 / 8, true}},
                      &at));
    EXPECT_EQ(35, rc.GetQP());
}

TEST(AbrRateControl, ThreeHundredWindowsUnderTargetRaiseTheQuality) {
    WVideo::CABRRateControl rc;
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 64000, 15}));
    // Each window at half the target: the room is 2, limited to 1.5.
    std::vector<Window> windows(300, Window{15, 64000 / 2 / 8, true});
    int at = -1;
    EXPECT_EQ(1, runWindows(rc, windows, &at));
    EXPECT_EQ(299, at) << "the 300th window in a row";
    // 64000 x 1.5 = 96000, which the table turns into 35 + 32000 x 15 / 64000 = 42 after cutting
    // the fraction.
    EXPECT_EQ(96000, rc.GetNormalizedBitrate());
    EXPECT_EQ(42, rc.GetQP());
    // A window at the target in the run starts the count again.
    ASSERT_TRUE(rc.Init(WVideo::kQualityTable, 7, WVideo::ABRInputParam{320, 240, 64000, 15}));
    // 8000 bytes are exactly the target, so this window is not under it. It splits the run into
    // 150 and 149 windows, and neither reaches 300.
    windows[150] = Window{15, 64000 / 8, true};
    EXPECT_EQ(0, runWindows(rc, windows, &at));
}

TEST(Mode2Encoder, OpensAtTheTableQuality) {
    HVIDEOENCODER h = VIDEO_Encode_StartCompress(encoderParam(2, 15, 80, 512000), i420(640, 480));
    ASSERT_NE(nullptr, h);
    // The cast gives null if the factory made another kind of encoder, so it also checks that mode
    // 2 gets the class with the rate control.
    auto* enc = dynamic_cast<WVideo::CVideoEncoderX264*>(h);
    ASSERT_NE(nullptr, enc);
    // The 80 passed in is replaced: 640 x 480 at 512000 bit/s normalises to 128000, and the table
    // gives 50 for that. The plug-in's own mode 2 case above uses the quality it is handed.
    EXPECT_EQ(50, enc->GetParam().Quality);
    ASSERT_NE(nullptr, enc->GetRateControl());
    EXPECT_EQ(128000, enc->GetRateControl()->GetNormalizedBitrate());
    std::vector<uint8_t> frame = movingI420(640, 480, 0), out(1 << 20);
    Video_Code_Frame code{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
    ASSERT_TRUE(VIDEO_Encode_Compress(h, code));
    // The quantiser as x264 itself wrote it into the stream.
    const std::string options = videotest::x264Options(out.data(), size_t(code.nDstLen));
    EXPECT_EQ("cqp", videotest::x264Option(options, "rc")) << options;
    // 51 - 50 / 2 = 26, so the table's quality, not the caller's 80, reached x264.
    EXPECT_EQ("26", videotest::x264Option(options, "qp")) << options;
    VIDEO_Encode_StopCompress(h);
}

TEST(Mode2Encoder, SkipsTheRestOfAWindowOverTwiceItsTargetAndThenLowersTheQuality) {
    HVIDEOENCODER h = VIDEO_Encode_StartCompress(encoderParam(2, 15, 80, 64000), i420(320, 240));
    ASSERT_NE(nullptr, h);
    auto* enc = dynamic_cast<WVideo::CVideoEncoderX264*>(h);
    EXPECT_EQ(35, enc->GetParam().Quality);
    std::vector<uint8_t> out(1 << 20);
    for (int window = 0; window < 3; ++window) {
        for (int f = 0; f < 15; ++f) {
            // The seed differs for every frame. With the same noise again, a picture could be
            // predicted from the one before and would code to very few bits, leaving its window
            // within target.
            const std::vector<uint8_t> frame = videotest::noiseI420(320, 240, uint32_t(window * 15 + f));
            Video_Code_Frame code{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
            // Kept rather than asserted, because a skipped frame is reported as a failure with
            // length 0 and that is the expected result for frames 1 to 14 of the first two
            // windows.
            const bool ok = VIDEO_Encode_Compress(h, code);
            if (f == 0) {
                ASSERT_TRUE(ok) << "window " << window;
                // Noise codes far above the window's 64000 bits in one frame.
                EXPECT_GT(code.nDstLen * 8, 2 * 64000);
                // The stream starts with an IDR picture; after two windows over target the encoder
                // was reopened at a lower quality, which starts a new one.
                EXPECT_EQ(window != 1, code.bKeyFrame != 0) << "window " << window;
            } else if (window < 2) {
                EXPECT_FALSE(ok) << "window " << window << " frame " << f;
                EXPECT_EQ(0, code.nDstLen);
            }
        }
        if (window == 1) {
            // Checked after the second window and before any frame of the third. All 30 frames
            // counted as over target, so the normalised bitrate fell to its floor of 20000, and
            // the reopened encoder starts the third window with a key frame.
            EXPECT_EQ(10, enc->GetParam().Quality) << "20000 bit/s normalised: quality 10";
        }
    }
    VIDEO_Encode_StopCompress(h);
}

}  // namespace
