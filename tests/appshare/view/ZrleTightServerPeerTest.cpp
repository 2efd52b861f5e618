// ZRLE and Tight rectangles of libvncserver (rfbSendRectEncodingZRLE and
// rfbSendRectEncodingTight, on one client record, so on its continuous zlib streams) read by
// the viewer's reader in process: the RFB shim inserts the rectangle lengths. The pixels must
// be libvncserver's framebuffer's, or for Tight with a JPEG quality within 30 dB of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/LibVncServerRecord.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/TestFrames.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "support/rfb_shim/RfbShim.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kW = 180, kH = 120;

struct ServerCase {
    const char* name;
    unsigned encoding;
    const rfb::PixelFormat* pf;
    int quality;  // Tight's JPEG quality level, -1 lossless
};

// PSNR over the colour channels of two buffers of `pf`.
double psnr(const Bytes& got, const uint8_t* want, const rfb::PixelFormat& pf) {
    double sum = 0;
    const size_t n = size_t(kW) * kH;
    const size_t bpp = size_t(pf.bpp / 8);
    for (size_t i = 0; i < n; i++) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, &got[i * bpp], bpp);
        std::memcpy(&b, &want[i * bpp], bpp);
        const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
        const int maxes[3] = {pf.redMax, pf.greenMax, pf.blueMax};
        for (int c = 0; c < 3; c++) {
            const double d = (double(a >> shifts[c] & unsigned(maxes[c])) - double(b >> shifts[c] & unsigned(maxes[c]))) *
                             255.0 / maxes[c];
            sum += d * d;
        }
    }
    const double mse = sum / double(n * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

class LibVncServerZrleTight : public ::testing::TestWithParam<ServerCase> {};

TEST_P(LibVncServerZrleTight, DecodeInOurReader) {
    const ServerCase c = GetParam();
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(kvtest::mixedPicture(kW, kH, 120, 60), *c.pf, &source);
    kvtest::LibVncServerRecord server(source);
    ASSERT_NE(server.client, nullptr);
    server.setTightQuality(c.quality);
    // Rectangles of 60 x 60 (under 4096 pixels: one rectangle per call), in two updates.
    kvtest::RecordingCMsgHandler handler(kW, kH, *c.pf);
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader(&handler, &in, &handler);
    for (int half = 0; half < 2; half++) {
        Bytes update = {0, 0, 0, 3};
        for (int x = 0; x < kW; x += 60) {
            const Bytes standard = server.rect(c.encoding, rfb::Rect(x, half * 60, x + 60, half * 60 + 60));
            ASSERT_GE(standard.size(), 12u);
            const Bytes ours = rfbshim::insertRectLength(standard);
            update.insert(update.end(), ours.begin(), ours.end());
        }
        in.SetData(update.data(), uint32_t(update.size()));
        for (int i = 0; i < 4; i++) reader.readMsg();
        EXPECT_FALSE(in.HasData());
    }
    EXPECT_EQ(handler.count("begin"), 6u);
    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    const Bytes got = handler.pixels();
    if (c.encoding == rfb::encodingTight && c.quality >= 0) {
        EXPECT_GE(psnr(got, want, *c.pf), 30.0);
        return;
    }
    // Our Tight decoder puts 2 in the top byte of a 24-bit mode pixel; the colours must agree.
    const bool mode24 = c.encoding == rfb::encodingTight && c.pf->bpp == 32 && c.pf->depth == 24;
    size_t diff = 0;
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i] && !(mode24 && i % 4 == 3)) diff++;
    EXPECT_EQ(diff, 0u);
}

const ServerCase kCases[] = {
    {"zrle_8bpp", rfb::encodingZRLE, &kvtest::bgr233(), -1},
    {"zrle_16bpp", rfb::encodingZRLE, &kvtest::rgb565(), -1},
    {"zrle_32bpp", rfb::encodingZRLE, &kvtest::rgb888(), -1},
    {"tight_lossless_8bpp", rfb::encodingTight, &kvtest::bgr233(), -1},
    {"tight_lossless_16bpp", rfb::encodingTight, &kvtest::rgb565(), -1},
    {"tight_lossless_32bpp", rfb::encodingTight, &kvtest::rgb888(), -1},
    {"tight_jpeg_32bpp", rfb::encodingTight, &kvtest::rgb888(), 6},
    {"tight_jpeg_16bpp", rfb::encodingTight, &kvtest::rgb565(), 6},
};
INSTANTIATE_TEST_SUITE_P(Encodings, LibVncServerZrleTight, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ServerCase>& i) { return std::string(i.param.name); });

}  // namespace
