// libvncclient, a standard RFB client, on one end of a socketpair and our host writer on the
// other, in process: the handshake (version 3.8, security None, ServerInit from our writer),
// the client's pixel format and encodings read back with our reader, and updates passed
// through the RFB shim (which takes out the rectangle lengths and the server SetPixelFormat).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appshare/host/VNCHostMsgWriter.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/rfb/connection/SMsgReaderV3.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/CapturingHostOutStream.h"
#include "appshare/support/LibVncClientRelease.h"
#include "appshare/support/LibVncFormat.h"
#include "support/rfb_shim/RfbShim.h"

namespace kvtest {

class LibVncClientSession {
public:
    using Bytes = std::vector<uint8_t>;

    // The host side: what the standard client asked for, read with our reader.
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

    LibVncClientSession() {
        rfbEnableClientLogging = FALSE;
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        // A client read that waits five seconds fails instead of hanging the test.
        timeval tv{5, 0};
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~LibVncClientSession() {
        if (client) {
            client->sock = RFB_INVALID_SOCKET;  // closed below
            releaseClient(client);
        }
        ::close(fds[0]);
        ::close(fds[1]);
    }
    LibVncClientSession(const LibVncClientSession&) = delete;
    LibVncClientSession& operator=(const LibVncClientSession&) = delete;

    // Runs the handshake for a w x h desktop; the client then asks for `pf` and `encodings`.
    // Failures are reported through gtest; false when the session cannot go on.
    bool start(int w, int h, const rfb::PixelFormat& pf, const char* encodings) {
        host.cp().width = w;
        host.cp().height = h;
        host.cp().setPF(pf);
        host.cp().setName("korvani test");
        writer.reset(new VNCHOST::CVNCHostMsgWriter(&host.cp(), &os));
        host.cp().majorVersion = 3;
        host.cp().minorVersion = 8;
        rdr::MemOutStream version;
        host.cp().writeVersion(&version);
        Bytes hello(static_cast<const uint8_t*>(version.data()), static_cast<const uint8_t*>(version.data()) + 12);
        hello.insert(hello.end(), {1, 1, 0, 0, 0, 0});
        writer->writeServerInit();
        hello.insert(hello.end(), os.chunks.back().begin(), os.chunks.back().end());
        if (!writeAll(hello)) return false;

        client = rfbGetClient(8, 3, 4);
        client->sock = fds[1];
        client->appData.encodingsString = encodings;
        if (!InitialiseRFBConnection(client)) {
            ADD_FAILURE() << "libvncclient refused the handshake";
            return false;
        }
        EXPECT_EQ(client->si.framebufferWidth, w);
        EXPECT_STREQ(client->desktopName, "korvani test");
        // Its version, its choice of None, ClientInit.
        const Bytes reply = readExactly(14);
        if (reply.size() != 14) return false;
        EXPECT_EQ(std::string(reply.begin(), reply.begin() + 12), "RFB 003.008\n");
        EXPECT_EQ(reply[12], 1);

        client->format = toLibVncFormat(pf);
        client->width = w;
        client->height = h;
        if (!client->MallocFrameBuffer(client) || !SetFormatAndEncodings(client)) return false;
        // SetPixelFormat (20 bytes) and SetEncodings (4 + 4n), read with our reader.
        Bytes asked = readExactly(24);
        if (asked.size() != 24) return false;
        const size_t n = size_t(asked[22]) << 8 | asked[23];
        const Bytes list = readExactly(4 * n);
        asked.insert(asked.end(), list.begin(), list.end());
        ByteInStream in(asked);
        rfb::SMsgReaderV3 reader(&host, &in);
        reader.readMsg();
        reader.readMsg();
        EXPECT_TRUE(host.gotFormat && host.gotEncodings);
        EXPECT_TRUE(host.cp().pf().equal(pf));
        os.chunks.clear();
        return host.gotFormat && host.gotEncodings;
    }

    // The chunks our writer made since the last call, through the shim to the client, which
    // reads until it has finished `updates` updates. The type-10 messages dropped on the way
    // are counted in `*dropped` when given.
    bool deliver(int updates, int* dropped = nullptr) {
        rfbshim::WireFormat wire{};
        rdr::MemOutStream pfBytes;
        host.cp().pf().write(&pfBytes);
        std::memcpy(wire.data(), pfBytes.data(), 16);
        if (!shim) shim.reset(new rfbshim::OursToStandard(wire));
        Bytes standard;
        for (const Bytes& chunk : os.chunks) {
            const Bytes s = shim->convert(chunk);
            standard.insert(standard.end(), s.begin(), s.end());
        }
        os.chunks.clear();
        if (dropped) *dropped = shim->droppedFormatMessages();
        static int finished;
        finished = 0;
        client->FinishedFrameBufferUpdate = [](rfbClient*) { finished++; };
        std::thread feeder([&] { writeAll(standard); });
        // Every message is an update or a dropped one: a bound on the reads.
        for (int i = 0; i < 4 * updates + 4 && finished < updates; i++)
            if (!HandleRFBServerMessage(client)) break;
        feeder.join();
        EXPECT_EQ(finished, updates);
        return finished == updates;
    }

    int fds[2] = {-1, -1};
    rfbClient* client = nullptr;
    HostSide host;
    CapturingHostOutStream os;
    std::unique_ptr<VNCHOST::CVNCHostMsgWriter> writer;

private:
    bool writeAll(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = ::write(fds[0], b.data() + done, b.size() - done);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // Exactly `n` bytes from the client, waiting at most five seconds for each part.
    Bytes readExactly(size_t n) {
        Bytes out(n);
        size_t done = 0;
        while (done < n) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t got = ::read(fds[0], out.data() + done, n - done);
            if (got <= 0) break;
            done += size_t(got);
        }
        out.resize(done);
        return out;
    }

    std::unique_ptr<rfbshim::OursToStandard> shim;
};

}  // namespace kvtest
