// The codec path against programs that are not this client: our encoded frames, headers
// stripped, are read by ffprobe and decoded by ffmpeg (frame count, size, PSNR with ffmpeg's
// own psnr filter, and the row order of converted RGB input); streams made by the x264 program
// and by ffmpeg's libvpx encoder decode in ours to the very bytes ffmpeg decodes (VP8 through
// libvpx's own decoder); the rate of an average-bitrate stream is measured over 10 s; and a
// synthetic camera's frames, captured and encoded through WVideo_CapDS_Create, decode in ffmpeg
// to the pattern the camera drew.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CameraPipelineDriver.h"
#include "VideoTestSupport.h"
#include "av/video/VideoCodec.h"
#include "av/video/VideoEncProcessor.h"
#include "support/TestSupport.h"

namespace {

using videotest::encoderParam;
using videotest::format;
using videotest::i420;
using videotest::movingI420;

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    const std::vector<uint8_t> b = readFile(path);
    return std::string(b.begin(), b.end());
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Runs a program (argument vector, no shell); its standard output and error go to `out`.
int run(const std::vector<std::string>& argv, const std::string& out = "") {
    kvtest::PeerProcess p(argv, out);
    if (!p.started() || !p.waitExit(std::chrono::seconds(120))) return -1;
    const int st = p.status();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class VideoPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ffmpeg = kvtest::findProgram("ffmpeg");
        ffprobe = kvtest::findProgram("ffprobe");
        x264 = kvtest::findProgram("x264");
    }
    void SetUp() override {
        if (ffmpeg.empty() || ffprobe.empty()) GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    }
    // Decodes `input` with ffmpeg to raw I420 (extra arguments go before the input).
    std::vector<uint8_t> ffmpegDecode(const std::string& input, const std::vector<std::string>& before = {}) {
        std::vector<std::string> argv = {ffmpeg, "-hide_banner", "-loglevel", "error", "-y"};
        argv.insert(argv.end(), before.begin(), before.end());
        const std::string out = dir.file("ffmpeg-" + std::to_string(++runs) + ".yuv");
        argv.insert(argv.end(), {"-i", input, "-f", "rawvideo", "-pix_fmt", "yuv420p", out});
        EXPECT_EQ(0, run(argv, dir.file("ffmpeg.log"))) << readText(dir.file("ffmpeg.log"));
        return readFile(out);
    }
    // A source clip of ffmpeg's test picture as raw I420.
    std::string testClip(int w, int h, int frames) {
        const std::string path = dir.file("clip" + std::to_string(w) + ".yuv");
        EXPECT_EQ(
            0, run({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) + ":rate=15", "-frames:v",
                    std::to_string(frames), "-f", "rawvideo", "-pix_fmt", "yuv420p", path}));
        return path;
    }
    // Our decoder on each access unit in turn, the pictures concatenated.
    std::vector<uint8_t> ourDecode(int type, const std::vector<std::vector<uint8_t>>& units, int w, int h) {
        HVIDEODECODER dec = VIDEO_Decode_StartDecompress(type, i420(w, h));
        EXPECT_NE(nullptr, dec);
        std::vector<uint8_t> all, picture(size_t(w) * h * 3 / 2);
        for (const auto& u : units) {
            Video_Code_Frame f{u.data(), uint32_t(u.size()), picture.data(), int32_t(picture.size()), 0};
            if (VIDEO_Decode_Decompress(dec, f))
                all.insert(all.end(), picture.begin(), picture.begin() + f.nDstLen);
        }
        VIDEO_Decode_StopDecompress(dec);
        return all;
    }

    static std::string ffmpeg, ffprobe, x264;
    kvtest::TempDir dir;
    int runs = 0;
};
std::string VideoPeer::ffmpeg, VideoPeer::ffprobe, VideoPeer::x264;

// 30 frames of 640 x 360 at quality 80 through the encoding step; the 7-byte headers come off
// and the access units, concatenated, form an Annex B file.
TEST_F(VideoPeer, OurStreamDecodesInFfmpegWithItsSizeFramesAndQuality) {
    constexpr int w = 640, h = 360, frames = 30;
    WVideo::CVideoEncProcessor step;
    ASSERT_TRUE(step.SetParam(i420(w, h), encoderParam(0, 15, 80, 0)));
    std::vector<uint8_t> source, stream, out(1 << 20);
    for (int t = 0; t < frames; ++t) {
        const std::vector<uint8_t> frame = movingI420(w, h, t);
        source.insert(source.end(), frame.begin(), frame.end());
        Video_Code_Frame code{frame.data(), uint32_t(frame.size()), out.data(), int32_t(out.size()), 0};
        ASSERT_TRUE(step.Process(code)) << t;
        ASSERT_EQ(0x50, out[1]);
        ASSERT_EQ(0x2D, out[2]);
        stream.insert(stream.end(), out.begin() + 7, out.begin() + code.nDstLen);
        videotest::advanceMs(67);
    }
    const std::string h264 = dir.file("stream.h264"), src = dir.file("source.yuv");
    writeFile(h264, stream);
    writeFile(src, source);

    const std::string probe = dir.file("probe.txt");
    ASSERT_EQ(
        0, run({ffprobe, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", h264},
               probe));
    const std::string p = readText(probe);
    EXPECT_NE(std::string::npos, p.find("codec_name=h264")) << p;
    EXPECT_NE(std::string::npos, p.find("width=640")) << p;
    EXPECT_NE(std::string::npos, p.find("height=360")) << p;
    EXPECT_NE(std::string::npos, p.find("nb_read_frames=30")) << p;

    EXPECT_EQ(source.size(), ffmpegDecode(h264).size()) << "the same number of frames";

    // Both inputs are timed frame by frame, so that the filter pairs frame n with frame n.
    const std::string log = dir.file("psnr.txt");
    ASSERT_EQ(0, run({ffmpeg, "-hide_banner", "-i", h264, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                      "640x360", "-i", src, "-lavfi",
                      "[0:v]setpts=N/(15*TB)[a];[1:v]setpts=N/(15*TB)[b];[a][b]psnr", "-f", "null", "-"},
                     log));
    const std::string text = readText(log);
    const size_t at = text.find("average:");
    ASSERT_NE(std::string::npos, at) << text;
    const double average = std::atof(text.c_str() + at + 8);
    RecordProperty("psnr_average_db", std::to_string(average));
    EXPECT_GE(average, 35.0) << text.substr(at, 40);
}

// 32-bit RGB goes into the encoder through the converter set up "without flip": a bitmap
// stored bottom row first is coded upright, so memory's last row is the picture's top.
TEST_F(VideoPeer, RgbInputStoredBottomRowFirstIsCodedUpright) {
    constexpr int w = 64, h = 48;
    std::vector<uint8_t> rgb(size_t(w * h * 4));
    for (int y = 0; y < h; ++y) std::memset(&rgb[size_t(y * w * 4)], 30 + 4 * y, size_t(w * 4));
    HVIDEOENCODER enc = VIDEO_Encode_StartCompress(encoderParam(0, 15, 90, 0), format(0, 32, w, h));
    ASSERT_NE(nullptr, enc);
    std::vector<uint8_t> out(65536);
    Video_Code_Frame code{rgb.data(), uint32_t(rgb.size()), out.data(), int32_t(out.size()), 0};
    ASSERT_TRUE(VIDEO_Encode_Compress(enc, code));
    VIDEO_Encode_StopCompress(enc);
    const std::string h264 = dir.file("rgb.h264");
    writeFile(h264, std::vector<uint8_t>(out.begin(), out.begin() + code.nDstLen));
    const std::vector<uint8_t> picture = ffmpegDecode(h264);
    ASSERT_EQ(size_t(w * h * 3 / 2), picture.size());
    // Luma rows of the decoded picture, top to bottom: from bright to dark.
    for (int y = 1; y < h; ++y) EXPECT_LT(picture[size_t(y * w)], picture[size_t((y - 1) * w)]) << y;
}

TEST_F(VideoPeer, StreamOfTheX264ProgramDecodesLikeFfmpeg) {
    if (x264.empty()) GTEST_SKIP() << "the x264 program is missing";
    constexpr int w = 320, h = 240;
    const std::string clip = testClip(w, h, 30), stream = dir.file("x264.264");
    ASSERT_EQ(0, run({x264, "--quiet", "--preset", "medium", "--tune", "zerolatency", "--fps", "15",
                      "--input-res", "320x240", "-o", stream, clip},
                     dir.file("x264.log")))
        << readText(dir.file("x264.log"));
    const std::vector<uint8_t> reference = ffmpegDecode(stream);
    ASSERT_EQ(size_t(30 * w * h * 3 / 2), reference.size());
    const auto units = videotest::accessUnits(readFile(stream));
    ASSERT_EQ(30u, units.size());
    const std::vector<uint8_t> ours = ourDecode(3, units, w, h);
    ASSERT_EQ(reference.size(), ours.size());
    EXPECT_TRUE(reference == ours) << "our pictures differ from ffmpeg's";
}

// IVF (the file form of libvpx): a 32-byte file header ("DKIF", version, header size, FourCC,
// width, height, rate, scale, frame count, unused), then per frame a 4-byte little-endian
// size, an 8-byte time stamp and the frame.
std::vector<std::vector<uint8_t>> ivfFrames(const std::vector<uint8_t>& file) {
    std::vector<std::vector<uint8_t>> frames;
    if (file.size() < 32 || std::memcmp(file.data(), "DKIF", 4) != 0) return frames;
    size_t at = size_t(file[6] | file[7] << 8);
    while (at + 12 <= file.size()) {
        const size_t n = size_t(file[at]) | size_t(file[at + 1]) << 8 | size_t(file[at + 2]) << 16 |
                         size_t(file[at + 3]) << 24;
        at += 12;
        if (at + n > file.size()) break;
        frames.emplace_back(file.begin() + long(at), file.begin() + long(at + n));
        at += n;
    }
    return frames;
}

TEST_F(VideoPeer, Vp8StreamOfFfmpegDecodesLikeLibvpx) {
    constexpr int w = 320, h = 240;
    const std::string ivf = dir.file("vp8.ivf");
    ASSERT_EQ(0, run({ffmpeg,
                      "-hide_banner",
                      "-loglevel",
                      "error",
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=320x240:rate=15",
                      "-frames:v",
                      "30",
                      "-c:v",
                      "libvpx",
                      "-deadline",
                      "realtime",
                      "-cpu-used",
                      "8",
                      "-b:v",
                      "300k",
                      "-f",
                      "ivf",
                      ivf},
                     dir.file("vpx.log")))
        << readText(dir.file("vpx.log"));
    // libvpx's own decoder, not libavcodec's.
    const std::vector<uint8_t> reference = ffmpegDecode(ivf, {"-c:v", "libvpx"});
    ASSERT_EQ(size_t(30 * w * h * 3 / 2), reference.size());
    const auto frames = ivfFrames(readFile(ivf));
    ASSERT_EQ(30u, frames.size());
    const std::vector<uint8_t> ours = ourDecode(6, frames, w, h);
    ASSERT_EQ(reference.size(), ours.size());
    EXPECT_TRUE(reference == ours) << "our pictures differ from libvpx's";
}

// Mode 1 at 256000 bit/s on 10 s of moving 640 x 360 content at 15 frames per second.
TEST_F(VideoPeer, AverageBitrateStreamKeepsItsRate) {
    constexpr int w = 640, h = 360, fps = 15;
    const std::string clip = testClip(w, h, 10 * fps);
    const std::vector<uint8_t> frames = readFile(clip);
    ASSERT_EQ(size_t(10 * fps * w * h * 3 / 2), frames.size());
    HVIDEOENCODER enc = VIDEO_Encode_StartCompress(encoderParam(1, fps, 80, 256000, 30), i420(w, h));
    ASSERT_NE(nullptr, enc);
    std::vector<uint8_t> out(1 << 20), stream;
    for (int t = 0; t < 10 * fps; ++t) {
        Video_Code_Frame code{frames.data() + size_t(t) * w * h * 3 / 2, uint32_t(w * h * 3 / 2), out.data(),
                              int32_t(out.size()), 0};
        ASSERT_TRUE(VIDEO_Encode_Compress(enc, code)) << t;
        stream.insert(stream.end(), out.begin(), out.begin() + code.nDstLen);
    }
    VIDEO_Encode_StopCompress(enc);
    const double bitsPerSecond = double(stream.size()) * 8 / 10;
    RecordProperty("bits_per_second", std::to_string(bitsPerSecond));
    EXPECT_NEAR(256000, bitsPerSecond, 0.15 * 256000);
    // ffprobe reads the stream as H.264 of that size.
    const std::string h264 = dir.file("abr.h264"), probe = dir.file("abr.txt");
    writeFile(h264, stream);
    ASSERT_EQ(0, run({ffprobe, "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", h264},
                     probe));
    EXPECT_EQ("640,360", readText(probe).substr(0, 7));
}

// A 30 fps synthetic camera under the video device's defaults for two seconds: the encoded
// frames, headers stripped, decode in ffmpeg; each decoded picture names the camera frame it
// came from in its top band, and its luma matches that frame's pattern (BT.601 studio range,
// Y = ((66 R + 129 G + 25 B + 128) >> 8) + 16) at 30 dB or better.
TEST_F(VideoPeer, CameraFramesDecodeInFfmpegToThePatternTheCameraDrew) {
    constexpr int w = 320, h = 240;
    videotest::CameraPipeline pipeline(30, {{w, h}});
    ASSERT_TRUE(pipeline.start(videotest::deviceDefaults(w, h, 400000)));
    pipeline.run(2.0);
    pipeline.stop();
    std::vector<uint8_t> stream;
    const std::vector<videotest::EncodedFrame> frames = pipeline.sink.take();
    ASSERT_GE(frames.size(), 25u);
    for (const videotest::EncodedFrame& f : frames)
        stream.insert(stream.end(), f.bytes.begin() + WVideo::kVideoFrameHeaderBytes, f.bytes.end());
    const std::string h264 = dir.file("camera.h264");
    writeFile(h264, stream);
    const std::vector<uint8_t> decoded = ffmpegDecode(h264);
    const size_t pictureBytes = size_t(w) * h * 3 / 2;
    ASSERT_EQ(decoded.size(), frames.size() * pictureBytes);

    std::vector<uint8_t> bgra(size_t(w) * h * 4), luma(size_t(w) * h);
    double worst = 99;
    uint32_t previous = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint8_t* y = decoded.data() + i * pictureBytes;
        // The number: 16 cells side by side in the top eighth, white for 1.
        uint32_t number = 0;
        const int cell = w / platform::kPatternNumberBits;
        for (int bit = 0; bit < platform::kPatternNumberBits; ++bit)
            number = number << 1 | (y[size_t(h / 16) * w + size_t(bit * cell + cell / 2)] > 124 ? 1 : 0);
        if (i > 0) {
            EXPECT_GT(number, previous) << "picture " << i;
        }
        previous = number;
        platform::SyntheticCameraPattern(number, w, h, bgra.data());
        for (size_t p = 0; p < luma.size(); ++p) {
            const int b = bgra[p * 4], g = bgra[p * 4 + 1], r = bgra[p * 4 + 2];
            luma[p] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
        worst = std::min(worst, videotest::psnr(y, luma.data(), luma.size()));
    }
    RecordProperty("camera_psnr_worst_db", std::to_string(worst));
    EXPECT_GE(worst, 30.0);
}

}  // namespace
