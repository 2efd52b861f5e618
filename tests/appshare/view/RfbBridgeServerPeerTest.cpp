// The viewer reader over a real session to the sharing server's RFB bridge
// (service/servers/vncmp_server.py --rfb-server), which is connected over loopback TCP to a
// libvncserver server: the server's handshake reaches us one step per chunk, the bridge
// gives libvncserver the encoding under test after our ClientInit, and the updates arrive
// with the rectangle lengths the bridge derived from each standard payload. Raw, RRE and
// Hextile must decode to the server's framebuffer; for ZRLE and Tight, whose decoders come
// later, stand-ins that read nothing show that every length is right: each update ends
// exactly at the end of its chunk.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <rfb/rfb.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/SessionManagerRig.h"
#include "appshare/support/SharingServerProcess.h"
#include "appshare/support/TestFrames.h"
#include "appshare/support/VncMpSessionOwner.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/view/VNCClientMsgWriter.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostOutStream.h"

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

constexpr int kWidth = 160, kHeight = 100;
constexpr uint16_t kApp = 0x0603;

// A decoder that reads nothing: the reader finds the next rectangle by the length alone.
class SkippingDecoder : public rfb::Decoder {
public:
    static rfb::Decoder* create(rfb::CMsgReader*) { return new SkippingDecoder; }
    void readRect(const rfb::Rect&, rfb::CMsgHandler*) override {}
};

// A libvncserver server on a free loopback port, its events handled on a thread of its own.
class LibVncServerProcess {
public:
    explicit LibVncServerProcess(const kvtest::RgbPicture& picture) {
        rfbLogEnable(0);
        char name[] = "test";
        char* argv[] = {name, nullptr};
        int argc = 1;
        screen = rfbGetScreen(&argc, argv, kWidth, kHeight, 8, 3, 4);
        const rfbPixelFormat& f = screen->serverFormat;
        format = rfb::PixelFormat(f.bitsPerPixel, f.depth, f.bigEndian, f.trueColour, f.redMax, f.greenMax,
                                  f.blueMax, f.redShift, f.greenShift, f.blueShift);
        kvtest::fillBuffer(picture, format, &pixels);
        int stride;
        screen->frameBuffer = reinterpret_cast<char*>(pixels.getPixelsRW(pixels.getRect(), &stride));
        screen->desktopName = "libvncserver desk";
        // No cursor drawn into the pixels it sends: they must be the framebuffer's.
        rfbSetCursor(screen, nullptr);
        port = kvtest::freeLoopbackPort();
        screen->port = port;
        screen->ipv6port = 0;
        screen->listenInterface = htonl(INADDR_LOOPBACK);
        rfbInitServer(screen);
        thread = std::thread([this] {
            while (!stop) rfbProcessEvents(screen, 10000);  // waits at most 10 ms for a socket
        });
    }
    ~LibVncServerProcess() {
        stop = true;
        thread.join();
        rfbShutdownServer(screen, TRUE);
        screen->frameBuffer = nullptr;
        rfbScreenCleanup(screen);
    }
    rfbScreenInfoPtr screen = nullptr;
    rfb::PixelFormat format;
    rfb::ManagedPixelBuffer pixels;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
};

class BridgeFromLibVncServer : public kvtest::SessionManagerTest,
                               public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override {
        kvtest::SessionManagerTest::SetUp();
        for (unsigned e : {16u, 7u})
            if (!rfb::Decoder::supported(e)) {
                rfb::Decoder::registerDecoder(e, SkippingDecoder::create);
                standIns.push_back(e);
            }
    }
    void TearDown() override {
        if (owner)
            owner->Run([&](CVncMPMsgProcessor&) {
                writer.reset();
                os.reset();
            });
        owner.reset();
        kvtest::SessionManagerTest::TearDown();
        for (unsigned e : standIns) rfb::Decoder::unregisterDecoder(e);
    }
    // Waits for chunk number `n` (from 0) and returns it.
    Bytes chunk(size_t n) {
        Bytes c;
        owner->WaitFor(
            [&] {
                if (owner->chunks.size() <= n) return false;
                c = owner->chunks[n];
                return true;
            },
            milliseconds(10000));
        return c;
    }
    void send(const Bytes& b) {
        owner->Run(
            [&](CVncMPMsgProcessor& p) { p.WriteData(const_cast<uint8_t*>(b.data()), uint32_t(b.size())); });
    }

    std::vector<unsigned> standIns;
    std::unique_ptr<kvtest::VncMpSessionOwner> owner;
    std::unique_ptr<VNCHOST::CVNCHostOutStream> os;  // owner's thread only
    std::unique_ptr<CVNCClientMsgWriter> writer;
};

TEST_P(BridgeFromLibVncServer, UpdatesArriveWithTheirLengths) {
    const unsigned encoding = GetParam();
    LibVncServerProcess lib(kvtest::textPicture(kWidth, kHeight));
    kvtest::SharingServerProcess server({"--rfb-server", "127.0.0.1:" + std::to_string(lib.port),
                                         "--rfb-encodings", std::to_string(encoding)});
    ASSERT_FALSE(server.link().empty()) << server.output();
    owner.reset(
        new kvtest::VncMpSessionOwner(sm, services.memory(), CVncMPMsgProcessor::kViewReassemblyCapacity));
    ASSERT_TRUE(owner->Open(server.link(), kApp, milliseconds(10000)));

    // Version, security types, result: one chunk each, answered by our side.
    const Bytes version = chunk(0);
    ASSERT_EQ(std::string(version.begin(), version.end()), "RFB 003.008\n") << server.output();
    send(version);
    const Bytes types = chunk(1);
    ASSERT_GE(types.size(), 2u);
    ASSERT_EQ(types[0], types.size() - 1);
    send({1});
    EXPECT_EQ(chunk(2), (Bytes{0, 0, 0, 0}));
    send({1});

    kvtest::RecordingCMsgHandler handler(0, 0, lib.format);
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader(&handler, &in, &handler);
    Bytes init = chunk(3);
    in.SetData(init.data(), uint32_t(init.size()));
    reader.readServerInit();
    EXPECT_FALSE(in.HasData());
    EXPECT_EQ(handler.cp().width, kWidth);
    EXPECT_STREQ(handler.cp().name(), "libvncserver desk");
    handler.fb.setSize(kWidth, kHeight);

    owner->Run([&](CVncMPMsgProcessor& p) {
        os.reset(new VNCHOST::CVNCHostOutStream(&p, 64));
        writer.reset(new CVNCClientMsgWriter(&handler.cp(), os.get()));
        writer->writeFramebufferUpdateRequest(rfb::Rect(0, 0, kWidth, kHeight), false);
    });
    // The update, in one chunk or more (a server may split it into several updates).
    size_t next = 4;
    for (int i = 0; i < 20 && handler.count("end update") == 0; i++) {
        Bytes c = chunk(next++);
        ASSERT_FALSE(c.empty()) << server.output();
        in.SetData(c.data(), uint32_t(c.size()));
        while (in.HasData()) reader.readMsg();
        EXPECT_EQ(reader.rectsLeft(), 0);  // every update ends exactly with its chunk
    }
    ASSERT_EQ(handler.count("end update"), 1u);
    EXPECT_GE(handler.count("begin"), 1u);
    EXPECT_EQ(handler.count("begin "), handler.count("end ") - handler.count("end update"));
    if (encoding == rfb::encodingRaw || encoding == rfb::encodingRRE || encoding == rfb::encodingHextile) {
        int stride;
        const uint8_t* want = lib.pixels.getPixelsRW(lib.pixels.getRect(), &stride);
        EXPECT_TRUE(handler.pixels() == Bytes(want, want + size_t(kWidth) * kHeight * 4));
    }
    // Every rectangle in the encoding under test ("begin x,y wxh encoding").
    const std::string suffix = " " + std::to_string(encoding);
    for (const std::string& line : handler.calls)
        if (line.compare(0, 6, "begin ") == 0) {
            EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
        }
    EXPECT_TRUE(server.Events("rfb_bad").empty()) << server.Events("rfb_bad").at(0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, BridgeFromLibVncServer, testing::Values(0u, 2u, 5u, 16u, 7u),
                         [](const testing::TestParamInfo<unsigned>& i) {
                             return std::string(rfb::encodingName(int(i.param)));
                         });

}  // namespace
