// A libvncserver screen over a copy of a pixel buffer, and one client record of it on a
// socketpair whose pixel format is the screen's (so nothing is translated): the standard
// server's encoders in process (Raw, RRE, Hextile, ZRLE, Tight), for the peer tests and the
// encoding benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <rfb/rfb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/LibVncFormat.h"

namespace kvtest {

class LibVncServerRecord {
public:
    explicit LibVncServerRecord(const rfb::ManagedPixelBuffer& source) {
        rfbLogEnable(0);
        const rfb::PixelFormat& pf = source.getPF();
        char name[] = "test";
        char* argv[] = {name, nullptr};
        int argc = 1;
        screen = rfbGetScreen(&argc, argv, source.width(), source.height(), 8, 3, pf.bpp / 8);
        screen->serverFormat = toLibVncFormat(pf);
        screen->depth = pf.depth;
        const size_t bytes = size_t(source.width()) * size_t(source.height()) * size_t(pf.bpp / 8);
        frame = static_cast<char*>(std::malloc(bytes));
        int stride;
        std::memcpy(frame,
                    const_cast<rfb::ManagedPixelBuffer&>(source).getPixelsRW(source.getRect(), &stride),
                    bytes);
        screen->frameBuffer = frame;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        // A new client's first bytes are peeked at for a web-socket request; the version of a
        // client already there answers that at once, and nothing reads it later.
        if (::write(fds[0], "RFB 003.008\n", 12) != 12) return;
        client = rfbNewClient(screen, fds[1]);
        if (!client) return;
        client->format = screen->serverFormat;
        rfbSetTranslateFunction(client);
        client->tightEncoding = rfbEncodingTight;
        client->tightCompressLevel = 9;
        setTightQuality(-1);
        drain();  // its protocol version
    }
    ~LibVncServerRecord() {
        // Our end goes first: the clean-up then sees the end of the stream at once.
        ::close(fds[0]);
        if (screen) {
            screen->frameBuffer = nullptr;
            rfbScreenCleanup(screen);
        }
        std::free(frame);
    }
    LibVncServerRecord(const LibVncServerRecord&) = delete;
    LibVncServerRecord& operator=(const LibVncServerRecord&) = delete;

    // Tight's JPEG quality level (0 ... 9; -1 lossless), with the 1-100 quality libvncserver
    // takes from it.
    void setTightQuality(int level) {
        static const int kTurboQuality[10] = {15, 29, 41, 42, 62, 77, 79, 86, 92, 100};
        client->tightQualityLevel = level;
        client->turboQualityLevel = level < 0 ? -1 : kTurboQuality[level];
        client->turboSubsampLevel = 0;
    }
    // One rectangle into the record's update buffer (written out when it fills).
    bool send(unsigned encoding, const rfb::Rect& r) {
        const int x = r.tl.x, y = r.tl.y, w = r.width(), h = r.height();
        switch (encoding) {
            case rfb::encodingRaw:
                return rfbSendRectEncodingRaw(client, x, y, w, h);
            case rfb::encodingRRE:
                return rfbSendRectEncodingRRE(client, x, y, w, h);
            case rfb::encodingZRLE:
                // The ZRLE coder writes the client's preferred encoding into the header (it
                // serves ZYWRLE as well).
                client->preferredEncoding = rfbEncodingZRLE;
                return rfbSendRectEncodingZRLE(client, x, y, w, h);
            case rfb::encodingTight:
                return rfbSendRectEncodingTight(client, x, y, w, h);
            default:
                return rfbSendRectEncodingHextile(client, x, y, w, h);
        }
    }
    // One rectangle as the server writes it (header and payload); for rectangles that fit in
    // the socket's buffer.
    std::vector<uint8_t> rect(unsigned encoding, const rfb::Rect& r) {
        if (!send(encoding, r) || !rfbSendUpdateBuf(client)) return {};
        return drain();
    }
    // The bytes of `rects` in one go, read on a thread as they are written.
    int64_t countBytes(unsigned encoding, const std::vector<rfb::Rect>& rects) {
        int64_t total = 0;
        std::atomic<bool> written{false};
        std::thread reader([&] {
            uint8_t buf[65536];
            for (;;) {
                const ssize_t n = ::recv(fds[0], buf, sizeof(buf), MSG_DONTWAIT);
                if (n > 0) {
                    total += n;
                    continue;
                }
                if (written) break;  // all was written before the socket ran empty
                pollfd p{fds[0], POLLIN, 0};
                ::poll(&p, 1, 10);
            }
        });
        for (const rfb::Rect& r : rects) send(encoding, r);
        rfbSendUpdateBuf(client);
        written = true;
        reader.join();
        return total;
    }
    // From here on the record writes to /dev/null.
    void writeToNull() {
        ::close(client->sock);
        client->sock = ::open("/dev/null", O_WRONLY);
    }

    rfbScreenInfoPtr screen = nullptr;
    rfbClientPtr client = nullptr;

private:
    // Everything the socket holds now (the server wrote it before its call returned).
    std::vector<uint8_t> drain() {
        std::vector<uint8_t> out;
        uint8_t buf[65536];
        for (;;) {
            const ssize_t n = ::recv(fds[0], buf, sizeof(buf), MSG_DONTWAIT);
            if (n <= 0) break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    int fds[2] = {-1, -1};
    char* frame = nullptr;
};

}  // namespace kvtest
