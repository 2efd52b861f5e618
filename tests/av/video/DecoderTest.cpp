// The decoders: the FFMPEGDEC plug-in's tables and its binding, pictures of our own encoder,
// bounds of the copy-out (the picture's own size against the destination), RGB output through
// the converter, the WMV9 private-data rules on hand-made frames, and decoders opened and
// closed from several threads at once under the FFLock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "VideoTestSupport.h"
#include "av/video/FFDecConfig.h"
#include "av/video/FFLock.h"
#include "av/video/FFMpegDecContext.h"
#include "av/video/FFMpegDecPlugin.h"
#include "av/video/VideoCodec.h"
#include "support/RecordingFrameLog.h"

namespace {

using videotest::encoderParam;
using videotest::format;
using videotest::i420;
using videotest::movingI420;

// Access units of our encoder (no 7-byte header) for `frames` moving pictures.
std::vector<std::vector<uint8_t>> encode(int w, int h, int frames, int quality = 80) {
    HVIDEOENCODER enc = VIDEO_Encode_StartCompress(encoderParam(0, 15, quality, 0), i420(w, h));
    std::vector<std::vector<uint8_t>> units;
    std::vector<uint8_t> out(1 << 20);
    for (int t = 0; t < frames && enc; ++t) {
        const std::vector<uint8_t> src = movingI420(w, h, t);
        Video_Code_Frame code{src.data(), uint32_t(src.size()), out.data(), int32_t(out.size()), 0};
        if (!VIDEO_Encode_Compress(enc, code)) break;
        units.emplace_back(out.begin(), out.begin() + code.nDstLen);
    }
    VIDEO_Encode_StopCompress(enc);
    return units;
}

// --- the plug-in's tables ---------------------------------------------------------------

struct EntryCase {
    int index;
    uint32_t type;
    const wchar_t* name;
};

class DecoderEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DecoderEntry, DescribesItsCodec) {
    const EntryCase c = GetParam();
    VideoCodecDll table;
    std::memset(&table, 0xFF, sizeof table);
    ASSERT_EQ(S_OK, PMVCodecGetInfo_FFMPEGDEC(c.index, &table));
    EXPECT_EQ(nullptr, table.EncOpen);
    EXPECT_EQ(nullptr, table.Encode);
    EXPECT_EQ(nullptr, table.EncConfig);
    EXPECT_EQ(nullptr, table.EncClose);
    EXPECT_NE(nullptr, table.DecOpen);
    EXPECT_EQ(&_DllDecode_FFMPEGDEC, table.Decode);
    EXPECT_EQ(&_DllDecClose_FFMPEGDEC, table.DecClose);
    VideoCodecPluginInfo info;
    std::memset(&info, 0xFF, sizeof info);
    ASSERT_TRUE(table.GetInfo(&info));
    EXPECT_EQ(2u, info.PluginID);
    EXPECT_EQ(c.type, info.CodecType);
    EXPECT_EQ(0, info.CanEncode);
    EXPECT_EQ(1, info.CanDecode);
    EXPECT_STREQ(c.name, info.Name);
}

INSTANTIATE_TEST_SUITE_P(Entries, DecoderEntry,
                         ::testing::Values(EntryCase{0, 3, L"FFMPEG H264 Decoder"},
                                           EntryCase{1, 2, L"FFMPEG WMV9 Decoder"},
                                           EntryCase{2, 6, L"FFMPEG VP8 Decoder"}));

TEST(DecoderPlugin, CountsThreeAndRefusesOtherIndices) {
    int count = 0;
    EXPECT_EQ(0, PMVCodecGetCount_FFMPEGDEC(&count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(0, PMVCodecGetCount_FFMPEGDEC(nullptr));
    VideoCodecDll table{};
    EXPECT_EQ(E_INVALIDARG, PMVCodecGetInfo_FFMPEGDEC(3, &table));
    EXPECT_EQ(static_cast<HRESULT>(0x80070057u), PMVCodecGetInfo_FFMPEGDEC(-1, &table));
    EXPECT_EQ(E_INVALIDARG, PMVCodecGetInfo_FFMPEGDEC(0, nullptr));
    // The module entry gives the H.264 table.
    VideoCodecDll first{}, h264{};
    EXPECT_EQ(0, PMVCodec_FFMPEGDEC(&first));
    ASSERT_EQ(S_OK, PMVCodecGetInfo_FFMPEGDEC(0, &h264));
    EXPECT_EQ(0, std::memcmp(&first, &h264, sizeof first));
    EXPECT_EQ(0, PMVCodec_FFMPEGDEC(nullptr));
    EXPECT_EQ(nullptr, _DllDecOpen2_FFMPEGDEC(nullptr, 3));
    EXPECT_FALSE(_DllDecode_FFMPEGDEC(nullptr, nullptr));
    _DllDecClose_FFMPEGDEC(nullptr);
}

TEST(DecoderBinding, BindsTheThreeTablesOnce) {
    WVideo::CFFDecConfig config;
    {
        kvtest::RecordingLog log;
        ASSERT_TRUE(config.Init(nullptr));
        const auto lines = log.lines();
        ASSERT_EQ(3u, lines.size());
        EXPECT_EQ("FFDecConfig Load WMV9 Decoder Success.", lines[0]);
        EXPECT_EQ("FFDecConfig Load VP8 Decoder Success.", lines[1]);
        EXPECT_EQ("Init FFDecConfig Success..\n", lines[2]);
    }
    VideoCodecPluginInfo info{};
    for (const VideoCodecDll* t : {&config.Wmv9Table(), &config.H264Table(), &config.Vp8Table()})
        ASSERT_NE(nullptr, t->DecOpen);
    config.Vp8Table().GetInfo(&info);
    EXPECT_EQ(6u, info.CodecType);
    config.Wmv9Table().GetInfo(&info);
    EXPECT_EQ(2u, info.CodecType);
    {
        kvtest::RecordingLog log;
        ASSERT_TRUE(config.Init(nullptr));
        ASSERT_EQ(1u, log.lines().size()) << "a second start binds nothing new";
    }
    config.Release();
    EXPECT_EQ(nullptr, config.H264Table().DecOpen);
    EXPECT_EQ(nullptr, config.Vp8Table().DecOpen);
}

// --- pictures and bounds -----------------------------------------------------------------

TEST(H264Decoder, DecodesOurStreamFrameByFrame) {
    const auto units = encode(320, 240, 10);
    ASSERT_EQ(10u, units.size());
    HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, i420(320, 240));
    ASSERT_NE(nullptr, dec);
    std::vector<uint8_t> picture(320 * 240 * 3 / 2);
    for (int t = 0; t < 10; ++t) {
        Video_Code_Frame f{units[size_t(t)].data(), uint32_t(units[size_t(t)].size()), picture.data(),
                           int32_t(picture.size()), 0};
        ASSERT_TRUE(VIDEO_Decode_Decompress(dec, f)) << t;
        EXPECT_EQ(int32_t(picture.size()), f.nDstLen);
        const std::vector<uint8_t> src = movingI420(320, 240, t);
        EXPECT_GE(videotest::psnr(src.data(), picture.data(), src.size()), 35.0) << t;
    }
    VIDEO_Decode_StopDecompress(dec);
}

// The picture lent from the decoder's own frame holds what the copy-out writes, frame by
// frame; a frame that fails leaves the picture before it lent, and a decoder that has decoded
// nothing lends nothing.
TEST(H264Decoder, LentPictureEqualsTheCopyOutAndOutlivesAFailedFrame) {
    const auto units = encode(320, 240, 6);
    ASSERT_EQ(6u, units.size());
    HVIDEODECODER copying = VIDEO_Decode_StartDecompress(3, i420(320, 240));
    HVIDEODECODER lending = VIDEO_Decode_StartDecompress(3, i420(320, 240));
    ASSERT_NE(nullptr, copying);
    ASSERT_NE(nullptr, lending);
    Video_Picture picture{};
    EXPECT_FALSE(VIDEO_Decode_DecompressPicture(lending, units[1].data(), uint32_t(units[1].size()), picture))
        << "a P picture before any key frame";
    EXPECT_EQ(nullptr, picture.plane[0]);
    std::vector<uint8_t> copy(320 * 240 * 3 / 2);
    for (size_t t = 0; t < units.size(); ++t) {
        Video_Code_Frame f{units[t].data(), uint32_t(units[t].size()), copy.data(), int32_t(copy.size()), 0};
        ASSERT_TRUE(VIDEO_Decode_Decompress(copying, f)) << t;
        ASSERT_TRUE(
            VIDEO_Decode_DecompressPicture(lending, units[t].data(), uint32_t(units[t].size()), picture))
            << t;
        ASSERT_EQ(320, picture.width);
        ASSERT_EQ(240, picture.height);
        std::vector<uint8_t> lent;
        for (int p = 0; p < 3; ++p) {
            const int w = p ? 160 : 320, h = p ? 120 : 240;
            ASSERT_GE(picture.stride[p], w);
            for (int y = 0; y < h; ++y)
                lent.insert(lent.end(), picture.plane[p] + y * picture.stride[p],
                            picture.plane[p] + y * picture.stride[p] + w);
        }
        EXPECT_EQ(copy, lent) << "frame " << t;
    }
    const Video_Picture before = picture;
    const uint8_t junk[] = {0, 0, 0, 1, 0x65, 0xFF, 0x13, 0x77};
    EXPECT_FALSE(VIDEO_Decode_DecompressPicture(lending, junk, sizeof junk, picture));
    EXPECT_EQ(before.plane[0], picture.plane[0]);
    EXPECT_EQ(before.width, picture.width);
    VIDEO_Decode_StopDecompress(copying);
    VIDEO_Decode_StopDecompress(lending);
}

TEST(H264Decoder, NoPictureYetLeavesTheDestination) {
    const auto units = encode(320, 240, 3);
    HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, i420(320, 240));
    ASSERT_NE(nullptr, dec);
    // A P picture with no parameter sets or reference before it.
    std::vector<uint8_t> picture(320 * 240 * 3 / 2, 0xEE);
    Video_Code_Frame f{units[1].data(), uint32_t(units[1].size()), picture.data(), int32_t(picture.size()),
                       0};
    EXPECT_FALSE(VIDEO_Decode_Decompress(dec, f));
    for (uint8_t b : picture) ASSERT_EQ(0xEE, b);
    // Garbage and an empty frame fail the same way.
    const uint8_t junk[] = {0, 0, 0, 1, 0x65, 0xFF, 0x13, 0x77};
    f = Video_Code_Frame{junk, sizeof junk, picture.data(), int32_t(picture.size()), 0};
    EXPECT_FALSE(VIDEO_Decode_Decompress(dec, f));
    f = Video_Code_Frame{junk, 0, picture.data(), int32_t(picture.size()), 0};
    EXPECT_FALSE(VIDEO_Decode_Decompress(dec, f));
    for (uint8_t b : picture) ASSERT_EQ(0xEE, b);
    VIDEO_Decode_StopDecompress(dec);
}

// The decoder is opened for 320 x 240 but the stream's sequence parameter set says 640 x 360:
// the picture's own size decides, so it fails a destination sized for the opening and fills
// one sized for the picture.
TEST(H264Decoder, PictureLargerThanTheDestinationFailsInsteadOfWriting) {
    const auto big = encode(640, 360, 1);
    ASSERT_EQ(1u, big.size());
    HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, i420(320, 240));
    ASSERT_NE(nullptr, dec);
    std::vector<uint8_t> small(320 * 240 * 3 / 2 + 64, 0xEE);
    Video_Code_Frame f{big[0].data(), uint32_t(big[0].size()), small.data(), 320 * 240 * 3 / 2, 0};
    EXPECT_FALSE(VIDEO_Decode_Decompress(dec, f));
    for (uint8_t b : small) ASSERT_EQ(0xEE, b);

    std::vector<uint8_t> large(640 * 360 * 3 / 2);
    f = Video_Code_Frame{big[0].data(), uint32_t(big[0].size()), large.data(), int32_t(large.size()), 0};
    ASSERT_TRUE(VIDEO_Decode_Decompress(dec, f));
    EXPECT_EQ(640 * 360 * 3 / 2, f.nDstLen);
    const std::vector<uint8_t> src = movingI420(640, 360, 0);
    EXPECT_GE(videotest::psnr(src.data(), large.data(), src.size()), 35.0);
    VIDEO_Decode_StopDecompress(dec);
}

// RGB output goes through the converter without an extra flip: an upright picture comes out
// bottom row first, as a bitmap stores it.
TEST(H264Decoder, RgbOutputIsConvertedBottomRowFirst) {
    const int w = 64, h = 48;
    std::vector<uint8_t> gradient(size_t(w * h * 3 / 2), 128);
    for (int y = 0; y < h; ++y) std::memset(&gradient[size_t(y * w)], 30 + y * 4, size_t(w));
    HVIDEOENCODER enc = VIDEO_Encode_StartCompress(encoderParam(0, 15, 90, 0), i420(w, h));
    std::vector<uint8_t> unit(65536);
    Video_Code_Frame code{gradient.data(), uint32_t(gradient.size()), unit.data(), int32_t(unit.size()), 0};
    ASSERT_TRUE(VIDEO_Encode_Compress(enc, code));
    VIDEO_Encode_StopCompress(enc);

    HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, format(0, 32, w, h));
    ASSERT_NE(nullptr, dec);
    std::vector<uint8_t> rgb(size_t(w * h * 4), 0xEE);
    Video_Code_Frame f{unit.data(), uint32_t(code.nDstLen), rgb.data(), int32_t(rgb.size()) - 1, 0};
    EXPECT_FALSE(VIDEO_Decode_Decompress(dec, f)) << "no room for the whole RGB frame";
    for (uint8_t b : rgb) ASSERT_EQ(0xEE, b);
    VIDEO_Decode_StopDecompress(dec);

    dec = VIDEO_Decode_StartDecompress(3, format(0, 32, w, h));
    f = Video_Code_Frame{unit.data(), uint32_t(code.nDstLen), rgb.data(), int32_t(rgb.size()), 0};
    ASSERT_TRUE(VIDEO_Decode_Decompress(dec, f));
    EXPECT_EQ(w * h * 4, f.nDstLen);
    // Stored rows go from bright (the picture's bottom) to dark (its top).
    for (int y = 1; y < h; ++y) EXPECT_LT(rgb[size_t(y * w * 4)], rgb[size_t((y - 1) * w * 4)]) << y;
    VIDEO_Decode_StopDecompress(dec);
}

// A negative height asks for the picture top row first; the size is that of the positive one.
TEST(H264Decoder, ANegativeHeightGivesRgbTopRowFirst) {
    const int w = 64, h = 48;
    std::vector<uint8_t> gradient(size_t(w * h * 3 / 2), 128);
    for (int y = 0; y < h; ++y) std::memset(&gradient[size_t(y * w)], 30 + y * 4, size_t(w));
    HVIDEOENCODER enc = VIDEO_Encode_StartCompress(encoderParam(0, 15, 90, 0), i420(w, h));
    std::vector<uint8_t> unit(65536);
    Video_Code_Frame code{gradient.data(), uint32_t(gradient.size()), unit.data(), int32_t(unit.size()), 0};
    ASSERT_TRUE(VIDEO_Encode_Compress(enc, code));
    VIDEO_Encode_StopCompress(enc);

    for (int bits : {32, 16}) {
        SCOPED_TRACE(bits);
        tagBITMAPINFOHEADER out = format(0, bits, w, h);
        out.biHeight = -h;
        HVIDEODECODER dec = VIDEO_Decode_StartDecompress(3, out);
        ASSERT_NE(nullptr, dec);
        std::vector<uint8_t> rgb(size_t(w * h * bits / 8), 0xEE);
        Video_Code_Frame f{unit.data(), uint32_t(code.nDstLen), rgb.data(), int32_t(rgb.size()), 0};
        ASSERT_TRUE(VIDEO_Decode_Decompress(dec, f));
        EXPECT_EQ(w * h * bits / 8, f.nDstLen);
        // Stored rows go from dark (the picture's top) to bright (its bottom): the grey of the
        // first pixel of each row grows (at 16 bits the whole value, red in its top bits).
        auto grey = [&](int y) {
            const uint8_t* p = &rgb[size_t(y * w * bits / 8)];
            return bits == 32 ? int(p[1]) : int(p[0] | p[1] << 8);
        };
        for (int y = 4; y < h; y += 4) EXPECT_GT(grey(y), grey(y - 4)) << y;
        VIDEO_Decode_StopDecompress(dec);
    }
}

TEST(H264Decoder, PluginOutputsYv12WithVFirst) {
    const auto units = encode(64, 48, 1);
    tagBITMAPINFOHEADER yv12 = i420(64, 48);
    yv12.biCompression = MakeFourCC("YV12");
    const tagBITMAPINFOHEADER planar = i420(64, 48);
    void* a = _DllDecOpen2_FFMPEGDEC(&yv12, 3);
    void* b = _DllDecOpen2_FFMPEGDEC(&planar, 3);
    ASSERT_TRUE(a && b);
    std::vector<uint8_t> pa(64 * 48 * 3 / 2), pb(pa.size());
    Video_Code_Frame fa{units[0].data(), uint32_t(units[0].size()), pa.data(), int32_t(pa.size()), 0};
    Video_Code_Frame fb{units[0].data(), uint32_t(units[0].size()), pb.data(), int32_t(pb.size()), 0};
    ASSERT_TRUE(_DllDecode_FFMPEGDEC(a, &fa));
    ASSERT_TRUE(_DllDecode_FFMPEGDEC(b, &fb));
    const size_t luma = 64 * 48, chroma = luma / 4;
    EXPECT_EQ(0, std::memcmp(pa.data(), pb.data(), luma));
    EXPECT_EQ(0, std::memcmp(pa.data() + luma, pb.data() + luma + chroma, chroma)) << "V first";
    EXPECT_EQ(0, std::memcmp(pa.data() + luma + chroma, pb.data() + luma, chroma));
    _DllDecClose_FFMPEGDEC(a);
    _DllDecClose_FFMPEGDEC(b);
}

// --- WMV9 private data ------------------------------------------------------------------

// A WMV3 (simple/main profile) sequence header, the 32 bits of STRUCT_C (SMPTE 421M Annex J)
// in the order libavcodec reads them: PROFILE 01 (main), RES_Y411 0, RES_SPRITE 0,
// FRMRTQ_POSTPROC 111, BITRTQ_POSTPROC 11111, LOOPFILTER 1, RES_X8 0, MULTIRES 0, RES_FASTTX 1,
// FASTUVMC 0, EXTENDED_MV 0, DQUANT 00, VSTRANSFORM 1, RES_TRANSTAB 0, OVERLAP 0, SYNCMARKER 0,
// RANGERED 0, MAXBFRAMES 000, QUANTIZER 00, FINTERPFLAG 0, RES_RTM_FLAG 1.
//   0100 1111 | 1111 1001 | 0000 1000 | 0000 0001
const std::vector<uint8_t> kWmv3Header = {0x4F, 0xF9, 0x08, 0x01};
// The same with FRMRTQ_POSTPROC 011: a different but valid header.
const std::vector<uint8_t> kWmv3Header2 = {0x47, 0xF9, 0x08, 0x01};

// marker "I" (0x49), i32 length little-endian, private data, then the frame data.
std::vector<uint8_t> wmv9Frame(int32_t length, const std::vector<uint8_t>& data, size_t frameBytes = 8) {
    std::vector<uint8_t> f(5 + data.size() + frameBytes, 0x5A);
    f[0] = 'I';
    for (int i = 0; i < 4; ++i) f[size_t(1 + i)] = uint8_t(uint32_t(length) >> (8 * i));
    std::copy(data.begin(), data.end(), f.begin() + 5);
    return f;
}

bool decode(void* h, const std::vector<uint8_t>& frame) {
    std::vector<uint8_t> picture(64 * 48 * 3 / 2);
    Video_Code_Frame f{frame.data(), uint32_t(frame.size()), picture.data(), int32_t(picture.size()), 0};
    return _DllDecode_FFMPEGDEC(h, &f);
}

bool opened(void* h) {
    auto* ctx = static_cast<FFMPEG_DEC::FFDecContext*>(h);
    return ctx->codec && avcodec_is_open(ctx->codec);
}

TEST(Wmv9Decoder, OpensAtTheFirstFrameThatCarriesItsPrivateData) {
    const tagBITMAPINFOHEADER out = i420(64, 48);
    void* h = _DllDecOpen2_FFMPEGDEC(&out, 2);
    ASSERT_NE(nullptr, h);
    auto* ctx = static_cast<FFMPEG_DEC::FFDecContext*>(h);
    EXPECT_FALSE(opened(h)) << "WMV9 waits for its private data";

    // Another marker before any private data: the frame fails, the decoder stays unopened.
    EXPECT_FALSE(decode(h, {'P', 0x5A, 0x5A, 0x5A}));
    EXPECT_FALSE(opened(h));
    EXPECT_EQ(1, ctx->firstFrame);

    // Length outside 0..16, or longer than the frame: refused before anything is read.
    const std::vector<uint8_t> seventeen(17, 0);
    EXPECT_FALSE(decode(h, wmv9Frame(17, seventeen)));
    EXPECT_FALSE(decode(h, wmv9Frame(-1, {})));
    EXPECT_FALSE(decode(h, wmv9Frame(16, std::vector<uint8_t>(10, 0), 0)));
    EXPECT_FALSE(decode(h, {'I', 4, 0, 0}));
    EXPECT_FALSE(opened(h));

    // "I" with 4 bytes opens it (the frame data after them is no picture).
    decode(h, wmv9Frame(4, kWmv3Header));
    EXPECT_TRUE(opened(h));
    EXPECT_EQ(0, ctx->firstFrame);
    EXPECT_EQ(4, ctx->privateLength);

    // 17 bytes fail and keep what was stored; a frame without private data goes on.
    EXPECT_FALSE(decode(h, wmv9Frame(17, seventeen)));
    EXPECT_EQ(4, ctx->privateLength);
    decode(h, {'P', 0x5A, 0x5A, 0x5A});
    EXPECT_TRUE(opened(h));

    // New private data reopens the decoder with it.
    const AVCodecContext* before = ctx->codec;
    decode(h, wmv9Frame(4, kWmv3Header2));
    EXPECT_TRUE(opened(h));
    EXPECT_NE(before, ctx->codec);
    EXPECT_EQ(0, std::memcmp(kWmv3Header2.data(), ctx->privateData, 4));
    _DllDecClose_FFMPEGDEC(h);
}

TEST(Wmv9Decoder, PrivateDataTheDecoderRefusesEndsIt) {
    const tagBITMAPINFOHEADER out = i420(64, 48);
    void* h = _DllDecOpen2_FFMPEGDEC(&out, 2);
    ASSERT_NE(nullptr, h);
    // RES_TRANSTAB 1 is forbidden, so libavcodec refuses this header.
    EXPECT_FALSE(decode(h, wmv9Frame(4, {0x4F, 0xF9, 0x0C, 0x01})));
    EXPECT_EQ(nullptr, static_cast<FFMPEG_DEC::FFDecContext*>(h)->codec);
    EXPECT_FALSE(decode(h, wmv9Frame(4, kWmv3Header))) << "every later frame fails";
    _DllDecClose_FFMPEGDEC(h);
}

// --- concurrency --------------------------------------------------------------------------

TEST(FFLock, IsRecursiveAndExcludesOtherThreads) {
    FFMPEG_DEC::FFLock lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock()) << "the owner may lock again";
    std::atomic<int> other{-1};
    std::thread([&] { other = lock.TryLock() ? 1 : 0; }).join();
    EXPECT_EQ(0, other.load());
    lock.UnLock();
    lock.UnLock();
    std::thread([&] {
        other = lock.TryLock() ? 1 : 0;
        if (other) lock.UnLock();
    }).join();
    EXPECT_EQ(1, other.load());
    FFMPEG_DEC::FFAutoLock none(nullptr);
}

TEST(DecoderThreads, EightThreadsOpenDecodeAndCloseAtOnce) {
    const auto units = encode(160, 120, 1);
    ASSERT_EQ(1u, units.size());
    constexpr int kThreads = 8, kRounds = 12;
    std::atomic<int> decoded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::vector<uint8_t> picture(160 * 120 * 4);
            for (int r = 0; r < kRounds; ++r) {
                // Every other thread converts to RGB, so converters come and go too.
                const tagBITMAPINFOHEADER out = t % 2 ? format(0, 32, 160, 120) : i420(160, 120);
                HVIDEODECODER dec = VIDEO_Decode_StartDecompress(t % 3 == 2 ? 4 : 3, out);
                if (!dec) continue;
                Video_Code_Frame f{units[0].data(), uint32_t(units[0].size()), picture.data(),
                                   int32_t(picture.size()), 0};
                if (VIDEO_Decode_Decompress(dec, f)) ++decoded;
                VIDEO_Decode_StopDecompress(dec);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(kThreads * kRounds, decoded.load());
}

}  // namespace
