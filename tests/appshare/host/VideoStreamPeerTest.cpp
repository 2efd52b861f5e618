// The coded frames of 100 Video updates of 1366 x 768, cut out of their rectangles and written
// one after another as an Annex B file: ffprobe must call it H.264 of 1360 x 768, and ffmpeg's
// own decoder must show every tenth frame upright and within 30 dB of its source at the
// default quality (35).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/ToolRun.h"
#include "av/video/WVideo.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 1366, kH = 768, kCodedW = 1360, kFrames = 100;

const bool g_videoBound = WVideo_Initialize(nullptr, nullptr);

// Frame t: a window onto a larger photograph that drifts two pixels a frame.
const kvtest::RgbPicture& bigPhoto() {
    static const kvtest::RgbPicture p = kvtest::photoPicture(kW + 2 * kFrames, kH);
    return p;
}
kvtest::RgbPicture frameAt(int t) {
    return kvtest::cropPicture(bigPhoto(), 2 * t, 0, kW, kH);
}

TEST(VideoStream, HundredFramesAreH264OfTheRoundedSizeAndDecodeUprightInFfmpeg) {
    ASSERT_TRUE(g_videoBound);
    ASSERT_EQ(int(rfb::params::qualityLevel), 35);
    rfb::ConnParams cp;
    cp.width = kW;
    cp.height = kH;
    cp.setPF(kvtest::rgb888());
    kvtest::CapturingHostOutStream os;
    VNCHOST::CVNCHostMsgWriter writer(&cp, &os);
    Bytes annexB;
    for (int t = 0; t < kFrames; t++) {
        rfb::ManagedPixelBuffer source;
        kvtest::fillBuffer(frameAt(t), kvtest::rgb888(), &source);
        os.chunks.clear();
        writer.writeFramebufferUpdateStart();
        rfb::Rect actual;
        ASSERT_TRUE(writer.writeRect(source.getRect(), rfb::encodingVideo, &source, &actual));
        writer.writeFramebufferUpdateEnd();
        const Bytes& c = os.chunks.back();
        // Update header 4, rectangle header 12, rectangle length 4, N 4, frame header byte.
        const size_t n = size_t(c[20]) << 24 | size_t(c[21]) << 16 | size_t(c[22]) << 8 | c[23];
        ASSERT_EQ(c.size(), 24 + n);
        annexB.insert(annexB.end(), c.begin() + 25, c.end());
    }
    kvtest::TempDir dir;
    kvtest::writeFile(dir.file("screen.h264"), annexB);
    const kvtest::ToolResult probe = kvtest::runTool(
        {"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height", "-of", "default=noprint_wrappers=1", dir.file("screen.h264")},
        dir);
    ASSERT_TRUE(probe.exited0) << probe.output;
    EXPECT_EQ(probe.output, "codec_name=h264\nwidth=1360\nheight=768\n");

    const std::string raw = dir.file("frames.rgb");
    const kvtest::ToolResult decode = kvtest::runTool(
        {"/usr/bin/ffmpeg", "-v", "error", "-i", dir.file("screen.h264"), "-vf", "select=not(mod(n\\,10))",
         "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "rgb24", raw},
        dir);
    ASSERT_TRUE(decode.exited0) << decode.output;
    std::ifstream in(raw, std::ios::binary);
    const Bytes frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frameBytes = size_t(kCodedW) * kH * 3;
    ASSERT_EQ(frames.size(), frameBytes * 10);
    for (int k = 0; k < 10; k++) {
        const kvtest::UprightPsnr psnr = kvtest::uprightPsnr(frames.data() + size_t(k) * frameBytes, kCodedW, frameAt(k * 10));
        EXPECT_GE(psnr.upright, 30.0) << "frame " << k * 10;
        EXPECT_GT(psnr.upright, psnr.flipped + 5) << "frame " << k * 10 << " is upside down";
    }
}

}  // namespace
