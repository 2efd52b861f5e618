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
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/PixelBuffer.h"
#include "appshare/rfb/SMsgHandler.h"
#include "appshare/rfb/SMsgReaderV3.h"
#include "appshare/rfb/WriteSetCursorCallback.h"
#include "appshare/rfb/encodings.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/LibVncFormat.h"
#include "appshare/support/PeerCases.h"
#include "support/rfb_shim/RfbShim.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kvtest::kPeerHeight;
using kvtest::kPeerWidth;

// Writes all of `b` to `fd`; false on an error.
bool writeAll(int fd, const Bytes& b) {
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads exactly `n` bytes from `fd`, waiting at most five seconds for each part.
Bytes readExactly(int fd, size_t n) {
    Bytes out(n);
    size_t done = 0;
    while (done < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t got = ::read(fd, out.data() + done, n - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    out.resize(done);
    return out;
}

// The host side of the test: what the standard client asked for, read with our reader.
class HostSide : public rfb::SMsgHandler {
public:
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::SMsgHandler::setPixelFormat(pf);
        gotFormat = true;
    }
    void setEncodings(int n, rdr::U32* e) override {
        rfb::SMsgHandler::setEncodings(n, e);
        gotEncodings = true;
    }
    bool gotFormat = false, gotEncodings = false;
};

class LibVncClientDecodes : public ::testing::TestWithParam<kvtest::EncodingCase>,
                            public rfb::WriteSetCursorCallback {
protected:
    void SetUp() override {
        rfbEnableClientLogging = FALSE;
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        // A client read that waits five seconds fails instead of hanging the test.
        timeval tv{5, 0};
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    void TearDown() override {
        if (client) {
            client->sock = RFB_INVALID_SOCKET;  // closed below
            kvtest::releaseClient(client);
        }
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void writeSetCursorCallback() override {
        writer->writeSetCursor(3, 2, rfb::Point(1, 1), cursorPixels.data(), cursorMask);
    }

    int fds[2] = {-1, -1};
    rfbClient* client = nullptr;
    HostSide host;
    kvtest::CapturingHostOutStream os;
    std::unique_ptr<VNCHOST::CVNCHostMsgWriter> writer;
    Bytes cursorPixels;
    uint8_t cursorMask[2] = {0xA0, 0x40};
};

TEST_P(LibVncClientDecodes, UpdatesPixelIdenticalToTheSource) {
    const kvtest::EncodingCase c = GetParam();
    std::string skip;
    const kvtest::RgbPicture& pic = kvtest::peerPicture(c.picture, &skip);
    if (!skip.empty()) GTEST_SKIP() << "no screenshot: " << skip;
    const rfb::PixelFormat& pf = kvtest::formatOfBpp(c.bpp);

    // Handshake, server side, written ahead: version 3.8, security None, result OK, ServerInit
    // (from our writer).
    host.cp().width = kPeerWidth;
    host.cp().height = kPeerHeight;
    host.cp().setPF(kvtest::rgb888());
    host.cp().setName("korvani test");
    writer.reset(new VNCHOST::CVNCHostMsgWriter(&host.cp(), &os));
    host.cp().majorVersion = 3;
    host.cp().minorVersion = 8;
    rdr::MemOutStream version;
    host.cp().writeVersion(&version);
    Bytes serverHello(static_cast<const uint8_t*>(version.data()),
                      static_cast<const uint8_t*>(version.data()) + 12);
    serverHello.insert(serverHello.end(), {1, 1, 0, 0, 0, 0});
    writer->writeServerInit();
    serverHello.insert(serverHello.end(), os.chunks.back().begin(), os.chunks.back().end());
    ASSERT_TRUE(writeAll(fds[0], serverHello));

    client = rfbGetClient(8, 3, 4);
    client->sock = fds[1];
    client->appData.encodingsString = "hextile rre raw copyrect";
    ASSERT_TRUE(InitialiseRFBConnection(client));
    EXPECT_EQ(client->si.framebufferWidth, kPeerWidth);
    EXPECT_STREQ(client->desktopName, "korvani test");
    // Its version, its choice of None, ClientInit.
    const Bytes hello = readExactly(fds[0], 14);
    ASSERT_EQ(hello.size(), 14u);
    EXPECT_EQ(std::string(hello.begin(), hello.begin() + 12), "RFB 003.008\n");
    EXPECT_EQ(hello[12], 1);

    client->format = kvtest::toLibVncFormat(pf);
    client->width = kPeerWidth;
    client->height = kPeerHeight;
    ASSERT_TRUE(client->MallocFrameBuffer(client));
    ASSERT_TRUE(SetFormatAndEncodings(client));
    // SetPixelFormat (20 bytes) and SetEncodings (4 + 4n), read with our reader.
    Bytes asked = readExactly(fds[0], 24);
    ASSERT_EQ(asked.size(), 24u);
    const size_t n = size_t(asked[22]) << 8 | asked[23];
    const Bytes list = readExactly(fds[0], 4 * n);
    asked.insert(asked.end(), list.begin(), list.end());
    kvtest::ByteInStream in(asked);
    rfb::SMsgReaderV3 reader(&host, &in);
    reader.readMsg();
    reader.readMsg();
    ASSERT_TRUE(host.gotFormat && host.gotEncodings);
    ASSERT_TRUE(host.cp().pf().equal(pf));

    // The source in the client's format; the host announces the format, then sends the
    // picture as four rectangles of uneven size, with a cursor in the first update.
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, pf, &source);
    cursorPixels.assign(size_t(3 * 2 * pf.bpp / 8), 0x5A);
    os.chunks.clear();
    writer->writeSetPixelFormat(host.cp().pf());
    writer->cursorChange(this);
    writer->writeFramebufferUpdateStart();
    rfb::Rect actual;
    for (const rfb::Rect& r : kvtest::peerRects()) writer->writeRect(r, c.encoding, &source, &actual);
    writer->writeFramebufferUpdateEnd();
    ASSERT_EQ(os.chunks.size(), 2u);

    rfbshim::WireFormat wire{};
    rdr::MemOutStream pfBytes;
    pf.write(&pfBytes);
    std::memcpy(wire.data(), pfBytes.data(), 16);
    rfbshim::OursToStandard shim(wire);
    Bytes standard;
    for (const Bytes& chunk : os.chunks) {
        const Bytes s = shim.convert(chunk);
        standard.insert(standard.end(), s.begin(), s.end());
    }
    EXPECT_EQ(shim.droppedFormatMessages(), 1);

    static bool finished;
    finished = false;
    client->FinishedFrameBufferUpdate = [](rfbClient*) { finished = true; };
    std::thread feeder([&] { writeAll(fds[0], standard); });
    for (int i = 0; i < 4 && !finished; i++)
        if (!HandleRFBServerMessage(client)) break;
    feeder.join();
    ASSERT_TRUE(finished);

    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    const size_t bytes = size_t(kPeerWidth) * kPeerHeight * size_t(pf.bpp / 8);
    EXPECT_EQ(0, std::memcmp(client->frameBuffer, want, bytes));
    ASSERT_NE(client->rcSource, nullptr);
    EXPECT_EQ(0, std::memcmp(client->rcSource, cursorPixels.data(), cursorPixels.size()));
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibVncClientDecodes, testing::ValuesIn(kvtest::allEncodingCases()),
                         kvtest::encodingCaseName);

}  // namespace
