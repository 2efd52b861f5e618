// The viewer's RFB connection against bytes laid out by hand, over a processor whose session
// manager keeps every chunk sent: the version and security choices, the requests (one at a
// time, the first whole), the input gates, the statistics line, an update that ends while the
// worker lags, a colour map that does not fit, and a request left without an update.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/params/Exception.h"
#include "appshare/support/RecordingLogger.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/view/VNCViewConnection.h"
#include "appshare/view/ViewWindowQt.h"
#include "platform/qt/ScreenViewSurface.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes u16(int v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}
Bytes u32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
// ServerInit: width, height U16 | pixel format (bpp 32, depth 24, little-endian, true colour,
// maxima 255, shifts 16 8 0, 3 pad) | name as STRING.
Bytes serverInit(int w, int h) {
    return cat(
        {u16(w), u16(h), {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}, u32(4), text("desk")});
}
// FramebufferUpdateRequest: 03 | incremental | x, y, w, h U16.
Bytes request(bool incremental, int w, int h) {
    return cat({{3, uint8_t(incremental)}, u16(0), u16(0), u16(w), u16(h)});
}
// An update of one Raw 1 x 1 rectangle at (x, y): 00 | pad | count U16 | x y w h U16 | encoding
// S32 0 | length U32 4 | the pixel.
Bytes rawPixelUpdate(int x, int y, uint32_t pixel) {
    return cat({{0, 0},
                u16(1),
                u16(x),
                u16(y),
                u16(1),
                u16(1),
                u32(0),
                u32(4),
                {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)}});
}

class ViewConnection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ok);
        rig.sm.setSessionInfo(SESSIONINFO{});
        conn.reset(new CVNCViewConnection(&lock, [this] { return now; }));
        config.parentView = &parent;
        config.bumpScroll = 1;
        conn->SetConfig(config);
        ASSERT_TRUE(conn->init(&rig.processor));
    }
    // One chunk from the sharer.
    void feed(const Bytes& b) {
        chunk = b;
        conn->OnData(chunk.data(), uint32_t(chunk.size()));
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
    // 3.8, None, result 0, ServerInit of w x h; the first request is taken.
    void handshake(int w = 64, int h = 32) {
        feed(text("RFB 003.008\n"));
        feed({1, 1});
        feed({0, 0, 0, 0});
        feed(serverInit(w, h));
        sent();
    }
    int draws() {
        auto* view = platform::SyntheticScreenViewSurface::lastCreated();
        return view ? view->draws() : 0;
    }

    kvtest::VncMpRig rig;
    std::mutex lock;
    uint32_t now = 5000;
    platform::SyntheticScreenParent parent{640, 480};
    VNCViewConfig config{};
    std::unique_ptr<CVNCViewConnection> conn;
    Bytes chunk;
    size_t seen = 0;
};

TEST_F(ViewConnection, ThreeEightWithNoneReadsTheResultThenSendsClientInitAndOneWholeRequest) {
    EXPECT_TRUE(sent().empty());  // the server speaks first
    feed(text("RFB 003.008\n"));
    EXPECT_EQ(sent(), std::vector<Bytes>{text("RFB 003.008\n")});
    // Count 1, type 1 (None): the choice, one byte.
    feed({1, 1});
    EXPECT_EQ(sent(), std::vector<Bytes>{{1}});
    EXPECT_EQ(conn->state(), rfb::CConnection::RFBSTATE_SECURITY_RESULT);
    // The 4-byte result 0, then ClientInit with shared 0.
    feed({0, 0, 0, 0});
    EXPECT_EQ(sent(), std::vector<Bytes>{{0}});
    EXPECT_EQ(conn->state(), rfb::CConnection::RFBSTATE_INITIALISATION);
    feed(serverInit(64, 32));
    EXPECT_EQ(conn->state(), rfb::CConnection::RFBSTATE_NORMAL);
    EXPECT_EQ(sent(), std::vector<Bytes>{request(false, 64, 32)});
    // A finished paint while no update has ended asks for nothing.
    conn->paintCompleted();
    EXPECT_TRUE(sent().empty());
    feed(rawPixelUpdate(1, 1, 0x00FF0000));
    EXPECT_EQ(sent(), std::vector<Bytes>{request(true, 64, 32)});
    EXPECT_EQ(draws(), 1);
}

struct VersionRow {
    const char* server;
    const char* answer;  // or null: the handshake fails
    const char* error;
};

TEST_F(ViewConnection, ServerVersionsAreMappedOrRefused) {
    const VersionRow rows[] = {
        {"RFB 004.001\n", "RFB 003.008\n", nullptr},
        {"RFB 003.009\n", "RFB 003.008\n", nullptr},
        {"RFB 003.007\n", "RFB 003.007\n", nullptr},
        {"RFB 003.005\n", "RFB 003.003\n", nullptr},
        {"RFB 003.002\n", nullptr, "Server gave unsupported RFB protocol version 3.2"},
        {"RFB 002.009\n", nullptr, "Server gave unsupported RFB protocol version 2.9"},
        {"XYZ 003.008\n", nullptr, "reading version failed: not an RFB server?"},
    };
    for (const VersionRow& row : rows) {
        TearDown();
        SetUp();
        sent();
        if (row.answer) {
            // In two chunks: the text is collected.
            const Bytes all = text(row.server);
            feed(Bytes(all.begin(), all.begin() + 5));
            EXPECT_TRUE(sent().empty()) << row.server;
            feed(Bytes(all.begin() + 5, all.end()));
            EXPECT_EQ(sent(), std::vector<Bytes>{text(row.answer)}) << row.server;
            continue;
        }
        try {
            feed(text(row.server));
            ADD_FAILURE() << row.server << " was taken";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), row.error);
        }
        EXPECT_TRUE(sent().empty()) << row.server;
        EXPECT_EQ(conn->state(), rfb::CConnection::RFBSTATE_INVALID) << row.server;
    }
}

TEST_F(ViewConnection, ThreeThreeWithNoneSendsClientInitAtOnce) {
    feed(text("RFB 003.003\n"));
    sent();
    feed({0, 0, 0, 1});  // the server's U32 type: None; no choice, no result
    EXPECT_EQ(sent(), std::vector<Bytes>{{0}});
    EXPECT_EQ(conn->state(), rfb::CConnection::RFBSTATE_INITIALISATION);
}

struct SecurityRow {
    const char* name;
    Bytes types, result;
    const char* error;
    const char* logLine;
};

TEST_F(ViewConnection, SecurityFailures) {
    kvtest::RecordingLogger log;
    log.listen("CConnection");
    const SecurityRow rows[] = {
        {"vncauth only", {1, 2}, {}, "No matching security types", "CConnection: No matching security types"},
        // Count 0: the reason as STRING.
        {"refused", cat({{0}, u32(4), text("busy")}), {}, "busy", nullptr},
        // Result 2 in 3.8: the reason as STRING.
        {"too many",
         {1, 1},
         cat({u32(2), u32(9), text("try later")}),
         "try later",
         "CConnection: auth failed - too many tries"},
        {"unknown result", {1, 1}, u32(7), "Unknown security result from server", nullptr},
    };
    for (const SecurityRow& row : rows) {
        TearDown();
        SetUp();
        log.lines.clear();
        feed(text("RFB 003.008\n"));
        sent();
        try {
            feed(row.types);
            if (!row.result.empty()) {
                EXPECT_EQ(sent(), std::vector<Bytes>{{1}}) << row.name;
                feed(row.result);
            }
            ADD_FAILURE() << row.name << " was taken";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), row.error) << row.name;
        }
        EXPECT_TRUE(sent().empty()) << row.name;
        if (row.logLine) {
            EXPECT_TRUE(log.has(row.logLine)) << row.name;
        }
    }
}

TEST_F(ViewConnection, InputGoesOutOnlyWhereAllowed) {
    conn->clientCutText("early", 5);  // before the normal state, even when allowed
    config.allowSendCutText = 1;
    conn->SetConfig(config);
    conn->clientCutText("early", 5);
    EXPECT_TRUE(sent().empty());
    handshake();
    config.allowSendCutText = 0;
    conn->SetConfig(config);
    conn->keyEvent(0x41, true);
    conn->pointerEvent(rfb::Point(3, 4), 1);
    conn->clientCutText("x", 1);
    EXPECT_TRUE(sent().empty());
    config.allowKeyEvent = config.allowPointerEvent = config.allowSendCutText = 1;
    conn->SetConfig(config);
    // KeyEvent: 04 | down | 2 pad | key U32, in one chunk.
    conn->keyEvent(0x41, true);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{4, 1, 0, 0, 0, 0, 0, 0x41}}));
    // PointerEvent: 05 | mask | x U16 | y U16.
    conn->pointerEvent(rfb::Point(3, 4), 1);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{5, 1, 0, 3, 0, 4}}));
    // ClientCutText: 06 | 3 pad | length U32 | text.
    conn->clientCutText("x", 1);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{6, 0, 0, 0, 0, 0, 0, 1, 'x'}}));
}

TEST(ViewConnectionStatistics, TheLineOfAStatisticsWindow) {
    EXPECT_EQ(CVNCViewConnection::FormatRecvState(4000000, 20, 2000), "4000kbps,10rps,400kbpf");
    EXPECT_EQ(CVNCViewConnection::FormatRecvState(123456, 0, 1500), "123kbps,0rps,0kbpf");
}

TEST_F(ViewConnection, AnUpdateEndingWhileBusyIsDrawnAndAnsweredOnceTheWorkerCatchesUp) {
    handshake();
    feed(rawPixelUpdate(0, 0, 0x00112233));
    sent();
    const int before = draws();
    conn->SetBusyFlag(true);
    feed(rawPixelUpdate(2, 2, 0x00445566));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(draws(), before);
    conn->SetBusyFlag(true);  // still lagging: still waiting
    EXPECT_TRUE(sent().empty());
    conn->SetBusyFlag(false);
    EXPECT_EQ(sent(), std::vector<Bytes>{request(true, 64, 32)});
    EXPECT_EQ(draws(), before + 1);
}

TEST_F(ViewConnection, AColourMapBeyondItsEntriesEndsTheConnection) {
    handshake();
    // SetColourMapEntries: 01 | pad | first U16 | n U16 | n x (r, g, b U16).
    Bytes colours = cat({{1, 0}, u16(250), u16(10)});
    colours.resize(colours.size() + 60, 0x80);
    EXPECT_THROW(feed(colours), rdr::Exception);
    EXPECT_TRUE(sent().empty());
    // Entries that fit are taken.
    TearDown();
    SetUp();
    handshake();
    Bytes fits = cat({{1, 0}, u16(250), u16(6)});
    fits.resize(fits.size() + 36, 0x80);
    EXPECT_NO_THROW(feed(fits));
    // After the server's SetPixelFormat (0a | 3 pad | format) to an 8-bit colour map of depth 4
    // only 16 entries exist.
    TearDown();
    SetUp();
    handshake();
    feed({10, 0, 0, 0, 8, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes sixteen = cat({{1, 0}, u16(0), u16(16)});
    sixteen.resize(sixteen.size() + 96, 0x40);
    EXPECT_NO_THROW(feed(sixteen));
    Bytes past = cat({{1, 0}, u16(10), u16(7)});
    past.resize(past.size() + 42, 0x40);
    EXPECT_THROW(feed(past), rdr::Exception);
}

TEST_F(ViewConnection, ARequestLeftWithoutAnUpdateIsSentAgainWhole) {
    handshake();
    now += CVNCViewConnection::kDefaultUpdateTimeoutMs - 1;
    conn->CheckUpdateTimeout();
    EXPECT_TRUE(sent().empty());
    now += 1;
    conn->CheckUpdateTimeout();
    EXPECT_EQ(sent(), std::vector<Bytes>{request(false, 64, 32)});
    // An update that arrives ends the wait; the next request is incremental again.
    feed(rawPixelUpdate(0, 0, 1));
    EXPECT_EQ(sent(), std::vector<Bytes>{request(true, 64, 32)});
    now += CVNCViewConnection::kDefaultUpdateTimeoutMs - 1;
    conn->CheckUpdateTimeout();
    EXPECT_TRUE(sent().empty());
}

}  // namespace
