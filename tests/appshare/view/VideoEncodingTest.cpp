// The Video encoding between the host writer and the viewer's reader: the rounded rectangle
// and its payload layout, the key-frame policy with an injected tick, the codec reopened on a
// new quality, formats it refuses, payloads it must not read past, and a decoded picture that
// stands upright and close to its source.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/encodings/VideoEncoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/UpdateRig.h"
#include "av/video/WVideo.h"

namespace {

using kvtest::Bytes;
using kvtest::ChunkReader;
using kvtest::ourRect;
using kvtest::ourUpdate;
using kvtest::RecordingCMsgHandler;

constexpr int kVideo = rfb::encodingVideo;

// The video library, initialised as the AppShare module does when it creates a component.
const bool g_videoBound = WVideo_Initialize(nullptr, nullptr);

uint32_t g_tick = 0;
uint32_t fakeTick() {
    return g_tick;
}

uint32_t u32At(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A host writer at one format with a Video encoder on a fake tick; each frame is one update.
class VideoRig {
public:
    VideoRig(const rfb::PixelFormat& pf, int w, int h) {
        cp.width = w;
        cp.height = h;
        cp.setPF(pf);
        writer.reset(new VNCHOST::CVNCHostMsgWriter(&cp, &os));
        encoder.reset(rfb::VideoEncoder::create(writer.get()));
        static_cast<rfb::VideoEncoder*>(encoder.get())->setTickSource(fakeTick);
    }
    // The update's chunk, or none when the encoder wrote nothing.
    Bytes frame(const rfb::Rect& r, rfb::ImageGetter* ig, bool* wrote = nullptr) {
        os.chunks.clear();
        writer->writeFramebufferUpdateStart();
        rfb::Rect actual;
        const bool ok = encoder->writeRect(r, ig, &actual);
        if (wrote) *wrote = ok;
        writer->writeFramebufferUpdateEnd();
        return os.chunks.empty() ? Bytes() : os.chunks.back();
    }
    // The header byte of a one-rectangle update: after the update header (4), the rectangle
    // header (12), the rectangle length (4) and N (4).
    static int headerByte(const Bytes& chunk) { return chunk.size() > 24 ? chunk[24] : -1; }

    rfb::ConnParams cp;
    kvtest::CapturingHostOutStream os;
    std::unique_ptr<VNCHOST::CVNCHostMsgWriter> writer;
    std::unique_ptr<rfb::Encoder> encoder;
};

struct ParamsScope {
    ~ParamsScope() {
        rfb::params::qualityLevel.setParam(35);
        rfb::params::forceKeyFrame.setParam(false);
    }
};

TEST(VideoEncoding, A1366By768RectangleGoesOutAs1360By768WithItsLengthAndHeaderByte) {
    ASSERT_TRUE(g_videoBound);
    ParamsScope scope;
    g_tick = 100000;
    const kvtest::RgbPicture pic = kvtest::photoPicture(1366, 768);
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, kvtest::rgb888(), &source);
    VideoRig rig(kvtest::rgb888(), 1366, 768);
    const Bytes chunk = rig.frame(source.getRect(), &source);
    ASSERT_GT(chunk.size(), 25u);
    // x, y, w, h, encoding 8; rectangle length = 4 + N; N = 1 + frame length.
    EXPECT_EQ(Bytes(chunk.begin() + 4, chunk.begin() + 16), (Bytes{0, 0, 0, 0, 0x05, 0x50, 0x03, 0, 0, 0, 0, 8}));
    const uint32_t length = u32At(chunk, 16), n = u32At(chunk, 20);
    EXPECT_EQ(length, 4 + n);
    EXPECT_EQ(chunk.size(), 24 + size_t(n));
    EXPECT_EQ(VideoRig::headerByte(chunk), 0x31);  // key frame, codec 3
    // H.264 Annex B from the codec: a start code.
    EXPECT_EQ(Bytes(chunk.begin() + 25, chunk.begin() + 28), (Bytes{0, 0, 0}));
}

TEST(VideoEncoding, KeyFramesOnTheFirstFrameOnRequestAfter15SecondsAndAfterATickWrap) {
    ParamsScope scope;
    const kvtest::RgbPicture pic = kvtest::photoPicture(64, 48);
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, kvtest::rgb565(), &source);
    VideoRig rig(kvtest::rgb565(), 64, 48);
    struct Step {
        const char* what;
        uint32_t tick;
        bool force;
        bool key;
    };
    const Step steps[] = {
        {"first frame", 4000000000u, false, true},
        {"next frame", 4000000100u, false, false},
        {"forceKeyFrame", 4000000200u, true, true},
        {"14999 ms after it", 4000015199u, false, false},
        {"15000 ms after it", 4000015200u, false, true},
        {"the tick wrapped", 5u, false, true},
        {"after the wrap", 10u, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g_tick = s.tick;
        rfb::params::forceKeyFrame.setParam(s.force);
        const Bytes chunk = rig.frame(source.getRect(), &source);
        EXPECT_EQ(VideoRig::headerByte(chunk) & 1, s.key ? 1 : 0);
        EXPECT_FALSE(rfb::params::forceKeyFrame);
    }
    // A new quality reopens the codec: its first frame is a key frame.
    g_tick = 11;
    rfb::params::qualityLevel.setParam(45);
    EXPECT_EQ(VideoRig::headerByte(rig.frame(source.getRect(), &source)), 0x31);
    g_tick = 12;
    EXPECT_EQ(VideoRig::headerByte(rig.frame(source.getRect(), &source)), 0x30);
}

TEST(VideoEncoding, AnEightBitFormatOrATooSmallRectangleWritesNothing) {
    ParamsScope scope;
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(kvtest::textPicture(64, 64), kvtest::bgr233(), &source);
    VideoRig rig(kvtest::bgr233(), 64, 64);
    bool wrote = true;
    const Bytes chunk = rig.frame(source.getRect(), &source, &wrote);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(chunk, (Bytes{0, 0, 0, 0}));  // an update without rectangles

    rfb::ManagedPixelBuffer source32;
    kvtest::fillBuffer(kvtest::textPicture(64, 64), kvtest::rgb888(), &source32);
    VideoRig rig32(kvtest::rgb888(), 64, 64);
    rig32.frame(rfb::Rect(0, 0, 7, 64), &source32, &wrote);
    EXPECT_FALSE(wrote);
    rig32.frame(source32.getRect(), &source32, &wrote);
    EXPECT_TRUE(wrote);
}

TEST(VideoDecoding, PayloadsItCannotUseDrawNothingAndTheNextRectangleIsRead) {
    // A fill after each Video rectangle shows the reader went on.
    const Bytes fill = ourRect(0, 0, 1, 1, rfb::encodingTight, {0x80, 0, 255, 0});
    struct Case {
        const char* what;
        const rfb::PixelFormat* pf;
        Bytes payload;
    };
    const Case cases[] = {
        {"N of 0", &kvtest::rgb888(), {0, 0, 0, 0}},
        {"N of 1", &kvtest::rgb888(), {0, 0, 0, 1, 0x31}},
        {"N - 1 beyond the rectangle", &kvtest::rgb888(), {0, 0, 0x10, 0, 0x31, 0, 0, 0, 1, 0x67}},
        {"not a frame", &kvtest::rgb888(), {0, 0, 0, 5, 0x31, 1, 2, 3, 4}},
        {"an unknown codec", &kvtest::rgb888(), {0, 0, 0, 5, 0xF1, 0, 0, 0, 1}},
        {"an 8-bit format", &kvtest::bgr233(), {0, 0, 0, 5, 0x31, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCMsgHandler handler(16, 16, *c.pf);
        ChunkReader reader(&handler);
        reader.feed(ourUpdate({ourRect(0, 8, 16, 8, kVideo, c.payload), fill}));
        EXPECT_EQ(handler.count("image"), 0u);
        EXPECT_EQ(handler.count("fill"), 1u);
        EXPECT_EQ(handler.calls.back(), "end update");
    }
}

// Peak signal-to-noise ratio of two rgb888 buffers over their colour bytes.
double psnr(const Bytes& a, const uint8_t* b, size_t pixels) {
    double sum = 0;
    for (size_t i = 0; i < pixels * 4; i++) {
        if (i % 4 == 3) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(pixels * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

TEST(VideoDecoding, OurFramesDecodeUprightAndCloseToTheSource) {
    ParamsScope scope;
    g_tick = 1;
    for (const rfb::PixelFormat* pf : {&kvtest::rgb888(), &kvtest::rgb565()}) {
        SCOPED_TRACE(pf->bpp);
        // The photograph with a white band at the top: upside down would be plain to see.
        kvtest::RgbPicture pic = kvtest::photoPicture(160, 96);
        std::fill(pic.rgb.begin(), pic.rgb.begin() + 160 * 16 * 3, uint8_t(255));
        rfb::ManagedPixelBuffer source;
        kvtest::fillBuffer(pic, *pf, &source);
        VideoRig rig(*pf, 160, 96);
        RecordingCMsgHandler handler(160, 96, *pf);
        ChunkReader reader(&handler);
        for (int i = 0; i < 3; i++) reader.feed(rig.frame(source.getRect(), &source));
        ASSERT_EQ(handler.count("image 0,0 160x96"), 3u);
        const Bytes got = handler.pixels();
        int stride;
        const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
        if (pf->bpp == 32) {
            EXPECT_GT(psnr(got, want, 160 * 96), 30.0);
            EXPECT_GT(got[(5 * 160 + 80) * 4], 235);  // the top band is white
        } else {
            uint16_t top, bottom;
            std::memcpy(&top, &got[(5 * 160 + 80) * 2], 2);
            std::memcpy(&bottom, &got[(90 * 160 + 80) * 2], 2);
            EXPECT_GT(top >> 11, 28);
            EXPECT_NE(top, bottom);
        }
    }
}

}  // namespace
