// Updates from the host writer decoded by libvncclient, a standard RFB client, in process: an
// rfbClient on one end of a socketpair, our writer on the other, the RFB shim between them
// (it takes out the rectangle lengths and the server SetPixelFormat, which a standard client
// does not know). Raw, RRE and Hextile at 8, 16 and 32 bits per pixel on four pictures must
// come out pixel-identical to the source; the handshake and the client's first messages are
// read with our own reader on the way.
#include <gtest/gtest.h>
#include <poll.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/connection/SMsgReaderV3.h"
#include "appshare/rfb/connection/WriteSetCursorCallback.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/LibVncClientSession.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/LibVncFormat.h"
#include "appshare/support/PeerCases.h"
#include "support/rfb_shim/RfbShim.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kvtest::kPeerHeight;
using kvtest::kPeerWidth;

class LibVncClientDecodes : public ::testing::TestWithParam<kvtest::EncodingCase>,
                            public rfb::WriteSetCursorCallback {
protected:
    void writeSetCursorCallback() override {
        session.writer->writeSetCursor(3, 2, rfb::Point(1, 1), cursorPixels.data(), cursorMask);
    }

    kvtest::LibVncClientSession session;
    Bytes cursorPixels;
    uint8_t cursorMask[2] = {0xA0, 0x40};
};

TEST_P(LibVncClientDecodes, UpdatesPixelIdenticalToTheSource) {
    const kvtest::EncodingCase c = GetParam();
    std::string skip;
    const kvtest::RgbPicture& pic = kvtest::peerPicture(c.picture, &skip);
    if (!skip.empty()) GTEST_SKIP() << "no screenshot: " << skip;
    const rfb::PixelFormat& pf = kvtest::formatOfBpp(c.bpp);
    ASSERT_TRUE(session.start(kPeerWidth, kPeerHeight, pf, "hextile rre raw copyrect"));

    // The source in the client's format; the host announces the format, then sends the
    // picture as four rectangles of uneven size, with a cursor in the first update.
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, pf, &source);
    cursorPixels.assign(size_t(3 * 2 * pf.bpp / 8), 0x5A);
    session.writer->writeSetPixelFormat(session.host.cp().pf());
    session.writer->cursorChange(this);
    session.writer->writeFramebufferUpdateStart();
    rfb::Rect actual;
    for (const rfb::Rect& r : kvtest::peerRects()) session.writer->writeRect(r, c.encoding, &source, &actual);
    session.writer->writeFramebufferUpdateEnd();
    ASSERT_EQ(session.os.chunks.size(), 2u);
    int dropped = 0;
    ASSERT_TRUE(session.deliver(1, &dropped));
    EXPECT_EQ(dropped, 1);

    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    const size_t bytes = size_t(kPeerWidth) * kPeerHeight * size_t(pf.bpp / 8);
    EXPECT_EQ(0, std::memcmp(session.client->frameBuffer, want, bytes));
    ASSERT_NE(session.client->rcSource, nullptr);
    EXPECT_EQ(0, std::memcmp(session.client->rcSource, cursorPixels.data(), cursorPixels.size()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibVncClientDecodes, testing::ValuesIn(kvtest::allEncodingCases()),
                         kvtest::encodingCaseName);

// An update of every pixel of a 256 x 257 desktop as its own 1 x 1 Raw rectangle: 65792
// rectangles, more than one header counts. libvncclient must take it as whole updates and end
// with the source's pixels.
TEST(LibVncClientManyRects, AnUpdateOfMoreRectanglesThanAHeaderCountsArrivesWhole) {
    constexpr int kW = 256, kH = 257;
    kvtest::LibVncClientSession session;
    const rfb::PixelFormat& pf = kvtest::formatOfBpp(32);
    ASSERT_TRUE(session.start(kW, kH, pf, "raw"));
    rfb::ManagedPixelBuffer source;
    source.setPF(pf);
    source.setSize(kW, kH);
    int stride;
    uint32_t* p = reinterpret_cast<uint32_t*>(source.getPixelsRW(source.getRect(), &stride));
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            p[y * stride + x] = uint32_t(y) << 16 | uint32_t(x) << 8 | uint32_t(x ^ y);
    session.writer->writeFramebufferUpdateStart();
    rfb::Rect actual;
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            session.writer->writeRect(rfb::Rect(x, y, x + 1, y + 1), rfb::encodingRaw, &source, &actual);
    session.writer->writeFramebufferUpdateEnd();
    ASSERT_EQ(session.os.chunks.size(), 1u);
    // 65534 rectangles in the first message, 258 in the second.
    ASSERT_TRUE(session.deliver(2));
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    EXPECT_EQ(0, std::memcmp(session.client->frameBuffer, want, size_t(kW) * kH * 4));
}

}  // namespace
