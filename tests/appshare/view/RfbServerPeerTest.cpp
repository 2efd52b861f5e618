// Rectangles from libvncserver, a standard RFB server, read by the viewer's reader in
// process: a client record of libvncserver on one end of a socketpair writes each rectangle
// with rfbSendRectEncodingRaw, RRE or Hextile; the RFB shim inserts the rectangle length that
// this system's variant carries; the update goes to our reader as one chunk. The pixels must
// come out as libvncserver's framebuffer holds them, and its Raw payloads must be byte for
// byte what our Raw encoder writes.
#include <gtest/gtest.h>
#include <rfb/rfb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/PixelBuffer.h"
#include "appshare/rfb/encodings.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/TestFrames.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "support/rfb_shim/RfbShim.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 160, kHeight = 100;

// Everything `fd` holds now (the server wrote it before its call returned).
Bytes drain(int fd) {
    Bytes out;
    uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

const kvtest::RgbPicture& picture(int kind, std::string* skip) {
    static const kvtest::RgbPicture solid = kvtest::solidPicture(kWidth, kHeight, 200, 40, 10);
    static const kvtest::RgbPicture text = kvtest::textPicture(kWidth, kHeight);
    static const kvtest::RgbPicture noise = kvtest::noisePicture(kWidth, kHeight, 11);
    static std::string why;
    static const kvtest::RgbPicture screen = kvtest::xvfbScreenshot(kWidth, kHeight, &why);
    switch (kind) {
        case 0:
            return solid;
        case 1:
            return text;
        case 2:
            if (!screen.width) *skip = why;
            return screen;
        default:
            return noise;
    }
}

struct Case {
    unsigned encoding;
    int bpp;
    int picture;
};

std::string caseName(const testing::TestParamInfo<Case>& info) {
    static const char* const pictures[] = {"solid", "text", "xvfb", "noise"};
    return std::string(rfb::encodingName(int(info.param.encoding))) + "_" + std::to_string(info.param.bpp) +
           "bpp_" + pictures[info.param.picture];
}

// A libvncserver screen over a copy of `source`, and one client record on a socketpair.
class LibVncServer {
public:
    LibVncServer(const rfb::ManagedPixelBuffer& source, const rfb::PixelFormat& pf) {
        rfbLogEnable(0);
        char name[] = "test";
        char* argv[] = {name, nullptr};
        int argc = 1;
        const int bytes = pf.bpp / 8;
        screen = rfbGetScreen(&argc, argv, kWidth, kHeight, 8, 3, bytes);
        rfbPixelFormat& f = screen->serverFormat;
        f.depth = uint8_t(pf.depth);
        f.bigEndian = pf.bigEndian;
        f.trueColour = pf.trueColour;
        f.redMax = uint16_t(pf.redMax);
        f.greenMax = uint16_t(pf.greenMax);
        f.blueMax = uint16_t(pf.blueMax);
        f.redShift = uint8_t(pf.redShift);
        f.greenShift = uint8_t(pf.greenShift);
        f.blueShift = uint8_t(pf.blueShift);
        screen->depth = pf.depth;
        frame = static_cast<char*>(std::malloc(size_t(kWidth) * kHeight * size_t(bytes)));
        int stride;
        std::memcpy(frame,
                    const_cast<rfb::ManagedPixelBuffer&>(source).getPixelsRW(source.getRect(), &stride),
                    size_t(kWidth) * kHeight * size_t(bytes));
        screen->frameBuffer = frame;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        // A new client's first bytes are peeked at for a web-socket request; the version of a
        // client already there answers that at once, and nothing reads it later.
        static const char kVersion[] = "RFB 003.008\n";
        if (::write(fds[0], kVersion, 12) != 12) return;
        client = rfbNewClient(screen, fds[1]);
        if (!client) return;
        client->format = screen->serverFormat;
        rfbSetTranslateFunction(client);
        drain(fds[0]);  // its protocol version
    }
    ~LibVncServer() {
        // Our end goes first: the server's clean-up then sees the end of the stream at once
        // instead of waiting for more input.
        ::close(fds[0]);
        if (screen) {
            screen->frameBuffer = nullptr;
            rfbScreenCleanup(screen);
        }
        std::free(frame);
    }

    // One rectangle as the server writes it (header and payload).
    Bytes rect(unsigned encoding, const rfb::Rect& r) {
        const int x = r.tl.x, y = r.tl.y, w = r.width(), h = r.height();
        const bool ok = encoding == rfb::encodingRaw   ? rfbSendRectEncodingRaw(client, x, y, w, h)
                        : encoding == rfb::encodingRRE ? rfbSendRectEncodingRRE(client, x, y, w, h)
                                                       : rfbSendRectEncodingHextile(client, x, y, w, h);
        if (!ok || !rfbSendUpdateBuf(client)) return Bytes();
        return drain(fds[0]);
    }

    rfbScreenInfoPtr screen = nullptr;
    rfbClientPtr client = nullptr;
    int fds[2] = {-1, -1};
    char* frame = nullptr;
};

class LibVncServerRects : public ::testing::TestWithParam<Case> {};

TEST_P(LibVncServerRects, DecodeInOurReaderToTheSamePixels) {
    const Case c = GetParam();
    std::string skip;
    const kvtest::RgbPicture& pic = picture(c.picture, &skip);
    if (!skip.empty()) GTEST_SKIP() << "no screenshot: " << skip;
    const rfb::PixelFormat& pf = c.bpp == 8    ? kvtest::bgr233()
                                 : c.bpp == 16 ? kvtest::rgb565()
                                               : kvtest::rgb888();
    rfb::ManagedPixelBuffer source;
    kvtest::fillBuffer(pic, pf, &source);
    LibVncServer server(source, pf);
    ASSERT_NE(server.client, nullptr);

    const rfb::Rect rects[] = {rfb::Rect(0, 0, 77, 43), rfb::Rect(77, 0, kWidth, 43),
                               rfb::Rect(0, 43, 77, kHeight), rfb::Rect(77, 43, kWidth, kHeight)};
    // Update header with the count, then each rectangle in our form.
    Bytes update = {0, 0, 0, 4};
    rfb::ConnParams cp;
    cp.setPF(pf);
    kvtest::CapturingHostOutStream ours;
    VNCHOST::CVNCHostMsgWriter writer(&cp, &ours);
    for (const rfb::Rect& r : rects) {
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

    kvtest::RecordingCMsgHandler handler(kWidth, kHeight, pf);
    VNCHOST::CVNCHostInStream in;
    in.SetData(update.data(), uint32_t(update.size()));
    CVNCClientMsgReader reader(&handler, &in, &handler);
    for (int i = 0; i < 5; i++) reader.readMsg();
    EXPECT_FALSE(in.HasData());
    EXPECT_EQ(handler.calls.back(), "end update");
    EXPECT_EQ(handler.count("begin"), 4u);
    int stride;
    const uint8_t* want = source.getPixelsRW(source.getRect(), &stride);
    EXPECT_TRUE(handler.pixels() == Bytes(want, want + size_t(kWidth) * kHeight * size_t(pf.bpp / 8)));
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (unsigned e : {0u, 2u, 5u})
        for (int bpp : {8, 16, 32})
            for (int p = 0; p < 4; p++) out.push_back({e, bpp, p});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Encodings, LibVncServerRects, testing::ValuesIn(allCases()), caseName);

}  // namespace
