// The host writer over a real session to the sharing server's RFB bridge
// (service/servers/vncmp_server.py --rfb-client), and libvncclient connected to the bridge over
// loopback TCP: the handshake chunks of our side go out as they are, the standard client's
// bytes come back cut into one chunk per message with its SetEncodings replaced by the list
// under test, and our updates, with their lengths and the server SetPixelFormat taken out by
// the bridge, decode in libvncclient to the source's pixels.
#include <gtest/gtest.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/connection/SMsgReaderV3.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/LibVncFormat.h"
#include "appshare/support/SessionManagerRig.h"
#include "appshare/support/SharingServerProcess.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/VncMpSessionOwner.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostOutStream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

constexpr int kWidth = 120, kHeight = 70;
constexpr uint16_t kApp = 0x0603;

// Keeps what the reader decodes from the client's chunks, so that the test can check it after each
// reader is gone. SetEncodings is also passed on to the base handler; a SetPixelFormat is not
// overridden here and ends up in cp().
class Requests : public rfb::SMsgHandler {
public:
    void setEncodings(int n, rdr::U32* e) override {
        encodings.assign(e, e + n);
        rfb::SMsgHandler::setEncodings(n, e);
    }
    void framebufferUpdateRequest(const rfb::Rect& r, bool incremental) override {
        requests.push_back(r);
        lastIncremental = incremental;
    }
    std::vector<rdr::U32> encodings;
    std::vector<rfb::Rect> requests;
    // Starts as true, so the later check for false holds only if a full request really came in.
    bool lastIncremental = true;
};

class BridgeToLibVncClient : public kvtest::SessionManagerTest,
                             public ::testing::WithParamInterface<unsigned> {
protected:
    // Every step copes with a test that stopped early, when client or owner may still be null. The
    // owner was built from the base fixture's session manager and services, so it goes before the
    // base TearDown.
    void TearDown() override {
        if (client) kvtest::releaseClient(client);
        if (owner)
            owner->Run([&](CVncMPMsgProcessor&) {
                // The writer holds a pointer to the stream, so it is destroyed first.
                writer.reset();
                os.reset();
            });
        owner.reset();
        kvtest::SessionManagerTest::TearDown();
    }

    std::unique_ptr<kvtest::VncMpSessionOwner> owner;
    // Made, used and destroyed on the owner's thread.
    std::unique_ptr<VNCHOST::CVNCHostOutStream> os;
    std::unique_ptr<VNCHOST::CVNCHostMsgWriter> writer;
    Requests host;
    rfbClient* client = nullptr;
};

TEST_P(BridgeToLibVncClient, HandshakeRequestsAndUpdatesCrossTheBridge) {
    const unsigned encoding = GetParam();
    kvtest::SharingServerProcess server({"--rfb-client", "--rfb-encodings", "5,0,-239"});
    ASSERT_FALSE(server.link().empty()) << server.output();
    ASSERT_NE(server.rfbPort(), 0);
    owner.reset(
        new kvtest::VncMpSessionOwner(sm, services.memory(), CVncMPMsgProcessor::kHostReassemblyCapacity));
    ASSERT_TRUE(owner->Open(server.link(), kApp, milliseconds(10000)));

    // Our side speaks first and all at once: version 3.8, None, result OK, ServerInit.
    host.cp().width = kWidth;
    host.cp().height = kHeight;
    host.cp().setPF(kvtest::rgb888());
    host.cp().setName("bridged desk");
    host.cp().majorVersion = 3;
    host.cp().minorVersion = 8;
    // Nothing here waits for the client: the result U32 0 is written before any choice has been
    // read, and the choice is checked further down as chunk 1. The fields of cp() are filled in
    // beforehand because the version and ServerInit are written from them.
    owner->Run([&](CVncMPMsgProcessor& p) {
        os.reset(new VNCHOST::CVNCHostOutStream(&p, 1024));
        writer.reset(new VNCHOST::CVNCHostMsgWriter(&host.cp(), os.get()));
        host.cp().writeVersion(os.get());
        os->writeU8(1);
        os->writeU8(1);
        os->flush();
        os->writeU32(0);
        os->flush();
        writer->writeServerInit();
    });

    rfbEnableClientLogging = FALSE;
    client = rfbGetClient(8, 3, 4);
    // The library releases this string with free, so the old one is freed and the new one comes
    // from strdup.
    std::free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = server.rfbPort();
    // Has to be set before rfbInitClient, which sends SetPixelFormat and sizes the frame buffer
    // from it.
    client->format = kvtest::toLibVncFormat(kvtest::rgb565());
    client->appData.encodingsString = "tight zrle ultra copyrect hextile zlib corre rre raw";
    if (!rfbInitClient(client, nullptr, nullptr)) {
        // Without this TearDown would release the client a second time.
        client = nullptr;  // freed by libvncclient
        FAIL() << "libvncclient did not connect through the bridge\n" << server.output();
    }
    // A blocking read on the socket gives up after 5 seconds instead of hanging the test.
    timeval tv{5, 0};
    setsockopt(client->sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    EXPECT_STREQ(client->desktopName, "bridged desk");

    // The client's bytes, one message per chunk: version, choice, ClientInit, SetPixelFormat,
    // SetEncodings (the list under test), FramebufferUpdateRequest.
    ASSERT_TRUE(owner->WaitFor([&] { return owner->chunks.size() >= 6; }, milliseconds(10000)));
    std::vector<Bytes> chunks;
    // The predicate returns true at its first call, so this only copies the chunks, by the same
    // route as the wait above reads them.
    owner->WaitFor(
        [&] {
            chunks = owner->chunks;
            return true;
        },
        milliseconds(0));
    ASSERT_EQ(chunks.size(), 6u);
    EXPECT_EQ(std::string(chunks[0].begin(), chunks[0].end()), "RFB 003.008\n");
    EXPECT_EQ(chunks[1], Bytes{1});
    // Only the length is checked, since the shared flag is the client's own choice.
    EXPECT_EQ(chunks[2].size(), 1u);
    // Type, 3 pad bytes and a 16-byte pixel format make 20.
    EXPECT_EQ(chunks[3].size(), 20u);
    // Type, pad and a U16 count, then three S32 encodings: 16 bytes, however many the client
    // itself listed.
    EXPECT_EQ(chunks[4].size(), 4u + 3 * 4);
    EXPECT_EQ(chunks[5].size(), 10u);
    // The first three chunks are handshake bytes, which are not typed messages. Each later chunk
    // must be used up by a single readMsg, which proves one whole message per chunk.
    for (size_t i = 3; i < 6; i++) {
        VNCHOST::CVNCHostInStream in;
        in.SetData(chunks[i].data(), uint32_t(chunks[i].size()));
        rfb::SMsgReaderV3 reader(&host, &in);
        reader.readMsg();
        EXPECT_FALSE(in.HasData());
    }
    // cp() began as rgb888, so equality shows that the client's SetPixelFormat was applied.
    EXPECT_TRUE(host.cp().pf().equal(kvtest::rgb565()));
    EXPECT_EQ(host.encodings, (std::vector<rdr::U32>{5, 0, rdr::U32(-239)}));
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.requests[0], rfb::Rect(0, 0, kWidth, kHeight));
    EXPECT_FALSE(host.lastIncremental);

    // The server's format, then the picture in four rectangles.
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(kvtest::textPicture(kWidth, kHeight), kvtest::rgb565(), &source);
    owner->Run([&](CVncMPMsgProcessor&) {
        writer->writeSetPixelFormat(host.cp().pf());
        writer->writeFramebufferUpdateStart();
        rfb::Rect actual;
        // The rectangles split the picture at x = 50 and y = 30 and cover it completely, as the
        // compare below needs. No side is a multiple of 16 (50 = 3 * 16 + 2, 30 = 16 + 14), so
        // Hextile also has to code partial edge tiles.
        for (const rfb::Rect& r : {rfb::Rect(0, 0, 50, 30), rfb::Rect(50, 0, kWidth, 30),
                                   rfb::Rect(0, 30, 50, kHeight), rfb::Rect(50, 30, kWidth, kHeight)})
            writer->writeRect(r, encoding, &source, &actual);
        writer->writeFramebufferUpdateEnd();
    });
    // The callback is a plain function pointer, so its lambda cannot capture and the flag must be
    // static. It outlives each parameter's run and is therefore cleared by hand.
    static bool finished;
    finished = false;
    client->FinishedFrameBufferUpdate = [](rfbClient*) { finished = true; };
    for (int i = 0; i < 10 && !finished; i++) {
        // The timeout is in microseconds, 5 seconds a turn. Zero means nothing arrived and a
        // negative value is an error; both end the loop.
        if (WaitForMessage(client, 5000000) <= 0) break;
        if (!HandleRFBServerMessage(client)) break;
    }
    ASSERT_TRUE(finished) << server.output();
    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    // Compares 120 * 70 * 2 = 16800 bytes in one go, which relies on both buffers having rows
    // without padding.
    EXPECT_EQ(0, std::memcmp(client->frameBuffer, want, size_t(kWidth) * kHeight * 2));

    bool sawFormat = false;
    for (const std::string& e : server.Events("rfb"))
        if (kvtest::jsonField(e, "kind") == "setpixelformat" && kvtest::jsonField(e, "dir") == "to_client")
            sawFormat = true;
    EXPECT_TRUE(sawFormat);
    // The message is evaluated only when the check fails, so at(0) is not reached on an empty
    // list.
    EXPECT_TRUE(server.Events("rfb_bad").empty()) << server.Events("rfb_bad").at(0);
}

// Raw, RRE and Hextile. RRE (2) is not in the list the bridge puts into SetEncodings; it is still
// sent because the test hands the encoding straight to writeRect.
INSTANTIATE_TEST_SUITE_P(Encodings, BridgeToLibVncClient, testing::Values(0u, 2u, 5u),
                         [](const testing::TestParamInfo<unsigned>& i) {
                             return std::string(rfb::encodingName(int(i.param)));
                         });

}  // namespace
