// The sharer's RFB server over the session-backed socket, against bytes laid out by hand: the
// handshake, the viewer's input reaching a recording injector through the desktop, the
// sharing settings applied to the connection, and the desktop's capture and changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appshare/host/SCustomDesktop.h"
#include "appshare/host/VNCHostConnection.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/host/VncHostMP.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/support/RecordingLogger.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostSocket.h"
#include "av/video/WVideo.h"
#include "platform/screen/DesktopShare.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Event = platform::RecordingInjector::Event;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes u16(int v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes u32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
// KeyEvent: 04 | down | 2 pad | key U32.
Bytes keyMsg(uint32_t key, bool down) { return cat({{4, uint8_t(down), 0, 0}, u32(key)}); }
// PointerEvent: 05 | mask | x U16 | y U16.
Bytes pointerMsg(int mask, int x, int y) { return cat({{5, uint8_t(mask)}, u16(x), u16(y)}); }
// FramebufferUpdateRequest: 03 | incremental | x, y, w, h U16.
Bytes requestMsg(bool incremental, int x, int y, int w, int h) {
    return cat({{3, uint8_t(incremental)}, u16(x), u16(y), u16(w), u16(h)});
}
// SetEncodings: 02 | pad | count U16 | S32 each.
Bytes encodingsMsg(std::initializer_list<int32_t> list) {
    Bytes out = cat({{2, 0}, u16(int(list.size()))});
    for (int32_t e : list) out = cat({out, u32(uint32_t(e))});
    return out;
}

// A display of 2560 x 1440 (s = 2) shared whole, a server over it and the sharer's one
// connection on a processor whose session manager keeps every chunk sent.
class HostServer : public ::testing::Test {
protected:
    HostServer() { VNCHost_GetDefaultConfig(&config); }
    void SetUp() override {
        ASSERT_TRUE(rig.ok);
        rig.sm.setSessionInfo(SESSIONINFO{});
        desktop.setShareRect(rfb::Rect(0, 0, 1280, 720));
        socket.reset(new VNCHOST::CVNCHostSocket(&rig.processor, 4194304));
        server.reset(new rfb::VNCServerST("VNC Server", &desktop));
        conn = new VNCHOST::CVNCHostConnection(server.get(), socket.get());
        ASSERT_TRUE(conn->init());
    }
    void TearDown() override {
        server.reset();
        socket.reset();
    }
    // One chunk from the viewer.
    void feed(const Bytes& b) {
        chunk = b;
        socket->hostInStream().SetData(chunk.data(), uint32_t(chunk.size()));
        conn->processMessages();
    }
    // The chunks sent since the last call: VncData fragments (04 13 | seq U16 | count |
    // index | payload) joined by their sequence number.
    std::vector<Bytes> sent() {
        std::vector<Bytes> out;
        auto calls = rig.sm.taken();
        int lastSeq = -1;
        for (size_t i = seen; i < calls.size(); ++i) {
            const int seq = calls[i][2] | calls[i][3] << 8;
            if (seq != lastSeq) out.emplace_back();
            lastSeq = seq;
            out.back().insert(out.back().end(), calls[i].begin() + 6, calls[i].end());
        }
        seen = calls.size();
        return out;
    }
    // 3.8, None, shared, with the settings of `config`.
    void handshake() {
        conn->SetConfig(config);
        feed(text("RFB 003.008\n"));
        feed({1});
        feed({1});
        sent();
    }

    kvtest::VncMpRig rig{CVncMPMsgProcessor::kHostReassemblyCapacity};
    platform::ScriptedDesktopSource source{2560, 1440, 0x00336699};
    platform::RecordingInjector injector;
    rfb::mac::SCustomDesktop desktop{&source, &injector, &injector};
    std::unique_ptr<VNCHOST::CVNCHostSocket> socket;
    std::unique_ptr<rfb::VNCServerST> server;
    VNCHOST::CVNCHostConnection* conn = nullptr;
    VNCHostConfig config;
    Bytes chunk;
    size_t seen = 0;
};

TEST_F(HostServer, HandshakeOffers38NoneAndSendsTheShareSize) {
    EXPECT_EQ(sent(), std::vector<Bytes>{text("RFB 003.008\n")});
    feed(text("RFB 003.008\n"));
    // Security types: count 1, type 1 (None).
    EXPECT_EQ(sent(), (std::vector<Bytes>{{1, 1}}));
    feed({1});
    // The security result U32 0 right after the choice.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0, 0, 0, 0}}));
    EXPECT_EQ(conn->state(), rfb::SConnection::RFBSTATE_INITIALISATION);
    feed({1});
    // ServerInit: width, height U16; pixel format (bpp 32, depth 24, little-endian, true
    // colour, maxima 255, shifts 16 8 0, 3 pad); name length U32 and "VNC Server".
    const Bytes serverInit = cat({u16(1280), u16(720), {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0},
                                  u32(10), text("VNC Server")});
    const std::vector<Bytes> after = sent();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after[0], serverInit);
    EXPECT_EQ(conn->state(), rfb::SConnection::RFBSTATE_NORMAL);
}

struct VersionRow {
    const char* version;
    Bytes answer;
    const char* logLine;  // or null
    bool closed;
};

TEST_F(HostServer, ClientVersionsAreMappedOrRefused) {
    kvtest::RecordingLogger log;
    log.listen("SConnection");
    const VersionRow rows[] = {
        // 3.5 is treated as 3.3: the server names the type, U32 1, and needs no choice.
        {"RFB 003.005\n", {0, 0, 0, 1}, "SConnection: Client uses unofficial protocol version 3.5", false},
        {"RFB 003.009\n", {1, 1}, "SConnection: Assuming compatibility with version 3.8", false},
        // Failure: U8 0 (3.8 form), then the reason as STRING.
        {"RFB 004.000\n",
         cat({{0}, u32(56), text("Error: client needs protocol version 4.0, server has 3.8")}),
         nullptr, true},
    };
    for (const VersionRow& row : rows) {
        TearDown();
        SetUp();
        sent();
        feed(text(row.version));
        EXPECT_EQ(sent(), std::vector<Bytes>{row.answer}) << row.version;
        if (row.logLine) {
            EXPECT_TRUE(log.has(row.logLine)) << row.version;
        }
        EXPECT_EQ(conn->state() == rfb::SConnection::RFBSTATE_CLOSING, row.closed) << row.version;
        if (row.closed) {
            EXPECT_STREQ(conn->closeReason(), "Error: client needs protocol version 4.0, server has 3.8");
        }
    }
}

TEST_F(HostServer, InputReachesTheDesktopAtDisplayPositions) {
    config.acceptKeyEvents = config.acceptPointerEvents = 1;
    handshake();
    feed(pointerMsg(1, 100, 50));
    feed(pointerMsg(0, 100, 50));
    feed(pointerMsg(0x08, 10, 10));
    feed(pointerMsg(0x18, 10, 10));
    feed(pointerMsg(0x04, 3, 4));
    feed(pointerMsg(0, 3, 4));
    feed(pointerMsg(0, 60000, 60000));
    feed(keyMsg(0xFE20, true));  // ISO_Left_Tab without Shift
    feed(keyMsg(0xFE20, false));
    feed(keyMsg(0x41, true));
    const std::vector<Event> got = injector.events();
    struct Want {
        Event::Kind kind;
        int a, b, c;
    };
    const Want want[] = {
        {Event::Pointer, 200, 100, 1}, {Event::Pointer, 200, 100, 0}, {Event::Scroll, 1, 0, 0},
        {Event::Scroll, 1, 0, 0},      {Event::Scroll, 0, 0, 0},      {Event::Pointer, 6, 8, 4},
        {Event::Pointer, 6, 8, 0},     {Event::Pointer, 2558, 1438, 0},
        {Event::Key, 0xFFE1, 1, 0},    {Event::Key, 0xFF09, 1, 0},    {Event::Key, 0xFFE1, 0, 0},
        {Event::Key, 0xFFE1, 1, 0},    {Event::Key, 0xFF09, 0, 0},    {Event::Key, 0xFFE1, 0, 0},
        {Event::Key, 0x41, 1, 0},
    };
    ASSERT_EQ(got.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        if (want[i].kind == Event::Pointer) {
            EXPECT_EQ(got[i].x, want[i].a) << i;
            EXPECT_EQ(got[i].y, want[i].b) << i;
            EXPECT_EQ(got[i].buttons, want[i].c) << i;
        } else if (want[i].kind == Event::Key) {
            EXPECT_EQ(got[i].keysym, uint32_t(want[i].a)) << i;
            EXPECT_EQ(got[i].down, want[i].b != 0) << i;
        } else {
            EXPECT_EQ(got[i].down, want[i].a != 0) << i;
        }
    }
    // Every event handed to the desktop (14, one of them both scroll steps) woke the display.
    EXPECT_EQ(injector.events(true).size() - got.size(), 14u);
    // A key still held when the connection goes is released.
    injector.clear();
    server.reset();
    const std::vector<Event> released = injector.events();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].keysym, 0x41u);
    EXPECT_FALSE(released[0].down);
}

TEST_F(HostServer, WithTheDefaultSettingsNothingIsInjected) {
    handshake();
    feed(pointerMsg(1, 100, 50));
    feed(keyMsg(0x41, true));
    feed(keyMsg(0x41, false));
    EXPECT_TRUE(injector.events(true).empty());
}

TEST_F(HostServer, TheSharerDecidesTheEncodings) {
    config.useCopyRect = 1;
    handshake();
    feed(encodingsMsg({16, 5, 1, -239}));
    conn->SetConfig(config);
    EXPECT_EQ(std::vector<int32_t>(conn->cp().encodings(), conn->cp().encodings() + conn->cp().nEncodings()),
              (std::vector<int32_t>{1, -239, -223, 8}));
    // Outside mode 0 CopyRect is neither used nor listed.
    config.shareMode = 3;
    config.shareRect = VNCRect{0, 0, 640, 360};
    conn->SetConfig(config);
    EXPECT_EQ(config.useCopyRect, 0);
    EXPECT_EQ(std::vector<int32_t>(conn->cp().encodings(), conn->cp().encodings() + conn->cp().nEncodings()),
              (std::vector<int32_t>{-239, -223, 8}));
}

TEST_F(HostServer, TheLowQualityFormatIsSentOnce) {
    handshake();
    config.encoding = 5;
    config.imageQuality = 1;
    conn->SetConfig(config);
    // Type 10 | 3 pad | bpp 8, depth 6, little-endian, true colour, maxima 3 3 3, shifts 4 2 0.
    const Bytes format = {10, 0, 0, 0, 8, 6, 0, 1, 0, 3, 0, 3, 0, 3, 4, 2, 0, 0, 0, 0};
    EXPECT_EQ(sent(), std::vector<Bytes>{format});
    conn->SetConfig(config);
    EXPECT_TRUE(sent().empty());
}

TEST_F(HostServer, RequestsAreCutToTheFramebuffer) {
    config.useLocalCursor = 0;  // no cursor rectangle in the first update
    config.encoding = 0;
    config.imageQuality = 3;
    handshake();
    struct Row {
        int x, y, w, h;
        int rx, ry, rw, rh;  // the one Raw rectangle sent, w 0 for none
    } rows[] = {
        {0, 0, 5000, 5000, 0, 0, 1280, 720},
        {60000, 0, 100, 100, 0, 0, 0, 0},
        {1270, 715, 100, 100, 1270, 715, 10, 5},
    };
    for (const Row& r : rows) {
        feed(requestMsg(false, r.x, r.y, r.w, r.h));
        const std::vector<Bytes> out = sent();
        if (r.rw == 0) {
            EXPECT_TRUE(out.empty()) << r.x;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << r.x;
        // Update: 00 | pad | count U16 | x y w h U16 | encoding S32 | length U32 | pixels.
        const Bytes head = cat({{0, 0}, u16(1), u16(r.rx), u16(r.ry), u16(r.rw), u16(r.rh), u32(0),
                                u32(uint32_t(r.rw * r.rh * 4))});
        ASSERT_GE(out[0].size(), head.size());
        EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + long(head.size())), head) << r.x;
        EXPECT_EQ(out[0].size(), head.size() + size_t(r.rw * r.rh * 4));
    }
}

// The frame header byte of the one Video rectangle of an update: 00 | pad | count U16 |
// x y w h U16 | encoding S32 (8) | length U32 | N U32 | header (bit 0 key frame, codec << 4).
int videoFrameHeader(const Bytes& update) {
    if (update.size() < 25 || update[3] != 1) return -1;
    if (Bytes(update.begin() + 12, update.begin() + 16) != u32(8)) return -1;
    return update[24];
}

TEST_F(HostServer, ANonIncrementalVideoRequestGivesAKeyFrame) {
    ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr));
    config.useLocalCursor = 0;  // the Video rectangle alone in each update
    config.encoding = 8;
    handshake();
    ASSERT_EQ(conn->cp().currentEncoding(), 8);
    struct Row {
        bool incremental;
        bool keyFrame;
    } rows[] = {{false, true}, {true, false}, {true, false}, {false, true}, {true, false}};
    int step = 0;
    for (const Row& r : rows) {
        // The screen moves between updates, so that every frame has something to code.
        source.fill(platform::ScreenRect{step * 40, 100, 40, 40}, 0x00FFFFFFu - uint32_t(step));
        source.addChange(platform::ScreenRect{step * 40, 100, 40, 40});
        feed(requestMsg(r.incremental, 0, 0, 1280, 720));
        const std::vector<Bytes> out = sent();
        ASSERT_EQ(out.size(), 1u) << step;
        const int header = videoFrameHeader(out[0]);
        ASSERT_GE(header, 0) << step;
        EXPECT_EQ((header & 1) != 0, r.keyFrame) << step;
        EXPECT_FALSE(bool(rfb::params::forceKeyFrame)) << "the encoder clears it, step " << step;
        step++;
    }
}

TEST_F(HostServer, InMode3ClicksOutsideTheShareAreDropped) {
    config.acceptPointerEvents = 1;
    config.shareMode = 3;
    config.shareRect = VNCRect{0, 0, 320, 240};
    config.encoding = 0;
    config.imageQuality = 3;
    handshake();
    feed(requestMsg(false, 0, 0, 1280, 720));
    feed(pointerMsg(1, 600, 400));
    feed(pointerMsg(1, 100, 100));
    const std::vector<Event> got = injector.events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 200);
}

TEST_F(HostServer, CapturesSampleTheDisplayAndChangesAreScaled) {
    EXPECT_EQ(desktop.scale(), 2);
    source.fill(platform::ScreenRect{2000, 1000, 10, 10}, 0x00FF0000);
    source.setPixel(2001, 1001, 0x0000FF00);  // an odd pixel, never sampled
    config.encoding = 0;
    config.imageQuality = 3;
    handshake();
    source.addChange(platform::ScreenRect{2000, 1000, 10, 10});
    feed(requestMsg(false, 0, 0, 1280, 720));
    sent();
    rfb::PixelBuffer* pb = server->getPixelBuffer();
    int stride = 0;
    const rfb::Rect px(1000, 500, 1001, 501);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(pb->getPixelsR(px, &stride)), 0x00FF0000u);
    // The next incremental update holds the change as (1000, 500)-(1005, 505).
    source.fill(platform::ScreenRect{2000, 1000, 10, 10}, 0x000000FF);
    source.addChange(platform::ScreenRect{2000, 1000, 10, 10});
    feed(requestMsg(true, 0, 0, 1280, 720));
    const std::vector<Bytes> out = sent();
    ASSERT_EQ(out.size(), 1u);
    const Bytes head = cat({{0, 0}, u16(1), u16(1000), u16(500), u16(5), u16(5), u32(0), u32(100)});
    ASSERT_GE(out[0].size(), head.size());
    EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + long(head.size())), head);
}

}  // namespace
