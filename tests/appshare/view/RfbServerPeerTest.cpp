// Rectangles from libvncserver, a standard RFB server, read by the viewer's reader in
// process: a client record of libvncserver on one end of a socketpair writes each rectangle
// with rfbSendRectEncodingRaw, RRE or Hextile; the RFB shim inserts the rectangle length that
// this system's variant carries; the update goes to our reader as one chunk. The pixels must
// come out as libvncserver's framebuffer holds them, and its Raw payloads must be byte for
// byte what our Raw encoder writes.
#include <gtest/gtest.h>

#include <cstring>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/LibVncServerRecord.h"
#include "appshare/support/PeerCases.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "support/rfb_shim/RfbShim.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kvtest::kPeerHeight;
using kvtest::kPeerWidth;

class LibVncServerRects : public ::testing::TestWithParam<kvtest::EncodingCase> {};

TEST_P(LibVncServerRects, DecodeInOurReaderToTheSamePixels) {
    const kvtest::EncodingCase c = GetParam();
    std::string skip;
    const kvtest::RgbPicture& pic = kvtest::peerPicture(c.picture, &skip);
    if (!skip.empty()) GTEST_SKIP() << "no screenshot: " << skip;
    const rfb::PixelFormat& pf = kvtest::formatOfBpp(c.bpp);
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, pf, &source);
    kvtest::LibVncServerRecord server(source);
    ASSERT_NE(server.client, nullptr);

    // Update header with the count, then each rectangle in our form.
    Bytes update = {0, 0, 0, 4};
    rfb::ConnParams cp;
    cp.setPF(pf);
    kvtest::CapturingHostOutStream ours;
    VNCHOST::CVNCHostMsgWriter writer(&cp, &ours);
    for (const rfb::Rect& r : kvtest::peerRects()) {
        const Bytes standard = server.rect(c.encoding, r);
        ASSERT_GE(standard.size(), 12u);
        const Bytes converted = rfbshim::insertRectLength(standard);
        update.insert(update.end(), converted.begin(), converted.end());
        if (c.encoding == rfb::encodingRaw) {
            // Our Raw rectangle of the same area, in our form, is the same bytes.
            rfb::Rect actual;
            writer.writeFramebufferUpdateStart(1);
            writer.writeRect(r, rfb::encodingRaw, &source, &actual);
            writer.writeFramebufferUpdateEnd();
            const Bytes& chunk = ours.chunks.back();
            EXPECT_TRUE(Bytes(chunk.begin() + 4, chunk.end()) == converted)
                << "Raw at " << r.tl.x << "," << r.tl.y;
        }
    }

    kvtest::RecordingCMsgHandler handler(kPeerWidth, kPeerHeight, pf);
    VNCHOST::CVNCHostInStream in;
    in.SetData(update.data(), uint32_t(update.size()));
    CVNCClientMsgReader reader(&handler, &in, &handler);
    for (int i = 0; i < 5; i++) reader.readMsg();
    EXPECT_FALSE(in.HasData());
    EXPECT_EQ(handler.calls.back(), "end update");
    EXPECT_EQ(handler.count("begin"), 4u);
    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    EXPECT_TRUE(handler.pixels() ==
                Bytes(want, want + size_t(kPeerWidth) * kPeerHeight * size_t(pf.bpp / 8)));
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibVncServerRects, testing::ValuesIn(kvtest::allEncodingCases()),
                         kvtest::encodingCaseName);

}  // namespace
