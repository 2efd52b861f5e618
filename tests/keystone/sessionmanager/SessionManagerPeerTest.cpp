// The session manager opening sessions to the Python session peer on loopback: payload
// scrambling as it appears on the wire, the acknowledgement cadence, the send window, the
// payload limits, keep-alive, a peer that falls silent, the deferred SessionBye and the pause
// of socket reading for a client that stops taking events. Times are shortened.
#include <gtest/gtest.h>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "keystone/sessionmanager/SessionPacket.h"

using namespace smtest;
using SESSIONMGR::SessionManagerSettings;

namespace {

constexpr uint16_t kApp = 0x0102;

class SessionManagerPeerTest : public ::testing::Test {
protected:
    void Start(const SessionManagerSettings& settings = ShortSettings()) {
        ASSERT_TRUE(services_.started());
        mgr_.reset(new Manager(&services_, settings));
        ASSERT_TRUE(mgr_->started());
        events_.reset(new EventClient(mgr_->get()));
    }
    void TearDown() override {
        if (mgr_) (*mgr_)->Stop();
        events_.reset();
        mgr_.reset();
    }
    ISessionManager2* mgr() { return mgr_->get(); }

    // A session to `list`, once it is created (0 when it was not).
    uint16_t Open(const std::string& list, SESSIONTYPE type) {
        WBASE_NOTIFY notify = events_->Notify();
        const uint16_t id = mgr()->CreateSession(list.c_str(), type, kApp, &notify);
        if (!id || !events_->WaitCount(SESSION_EVENT_CREATED, 1, id)) return 0;
        return id;
    }
    HRESULT Send(uint16_t id, const std::vector<uint8_t>& payload) {
        return mgr()->Send(id, reinterpret_cast<char*>(const_cast<uint8_t*>(payload.data())),
                           uint32_t(payload.size()));
    }
    static std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

    sessiontest::TestServices services_;
    std::unique_ptr<Manager> mgr_;
    std::unique_ptr<EventClient> events_;
};

TEST_F(SessionManagerPeerTest, PayloadsAreScrambledOnTheWireAndUnscrambledOnArrival) {
    DataPeer peer({"--tcp", "127.0.0.1:0/security=1,session_id=0x1000,echo=1", "--udp",
                   "127.0.0.1:0/security=1,session_id=0x2000,echo=1"});
    ASSERT_TRUE(peer.ready());
    Start();
    const uint16_t control = Open(peer.item("tcp"), SESSIONTYPE_CONTROL);
    const uint16_t media = Open(peer.item("udp"), SESSIONTYPE_MEDIA);
    ASSERT_NE(control, 0);
    ASSERT_NE(media, 0);
    ASSERT_EQ(Send(control, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), S_OK);
    ASSERT_EQ(Send(control, Text("ABCDEFGH")), S_OK);
    ASSERT_EQ(Send(media, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}), S_OK);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, 2, control));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, 1, media));

    // The key 6b 76 73 31 is XORed onto every whole group of four payload bytes; the header
    // and the sequence number stay clear, and so do the last one to three bytes.
    std::vector<std::string> wire;
    for (const char* proto : {"tcp", "udp"})
        for (const PeerRecord& r : peer.Received(SESSIONMGR::SESSION_PACKET_DATA))
            if (r.proto == proto) wire.push_back(r.hex);
    ASSERT_EQ(wire.size(), 3u);
    // size 13 | dst 0x1000 | 0x02 | seq 0 | 01^6b 02^76 03^73 04^31 | 05 06
    EXPECT_EQ(wire[0], "000d10000200006a7470350506");
    // size 15 | dst 0x1000 | 0x02 | seq 1 | "ABCD" ^ key | "EFGH" ^ key
    EXPECT_EQ(wire[1], "000f10000200012a3430752e303479");
    // size 11 | dst 0x2000 | 0x02 | (no number on media sessions) | 6a 74 70 35 | 05 06
    EXPECT_EQ(wire[2], "000b2000026a7470350506");

    // The peer scrambles its echo with its own implementation; the client sees clear bytes.
    const std::vector<Taken> back = events_->Events(control);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].data, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    EXPECT_EQ(back[2].data, Text("ABCDEFGH"));
    EXPECT_EQ(events_->Events(media).back().data, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
}

TEST_F(SessionManagerPeerTest, ReceivedPacketsAreAcknowledgedEveryThirdPacketOrAfterTheDelay) {
    // The peer sends 3 packets at 300 ms, one at 600 ms and one at 1900 ms.
    DataPeer peer({"--tcp", "127.0.0.1:0/session_id=0x1000,send=3x100@300;1x100@600;1x100@1900"});
    ASSERT_TRUE(peer.ready());
    SessionManagerSettings s = ShortSettings();
    s.dataAckDelayMs = 600;
    Start(s);
    const uint16_t id = Open(peer.item("tcp"), SESSIONTYPE_CONTROL);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, 5, id));
    ASSERT_TRUE(kvtest::waitFor([&] { return peer.Received(SESSIONMGR::SESSION_PACKET_DATAACK).size() >= 3; },
                                std::chrono::seconds(3)));
    EXPECT_TRUE(kvtest::neverWithin(
        [&] { return peer.Received(SESSIONMGR::SESSION_PACKET_DATAACK).size() > 3; }, milliseconds(400)));

    const std::vector<PeerRecord> sent = peer.Sent(SESSIONMGR::SESSION_PACKET_DATA);
    const std::vector<PeerRecord> acks = peer.Received(SESSIONMGR::SESSION_PACKET_DATAACK);
    ASSERT_EQ(sent.size(), 5u);
    ASSERT_EQ(acks.size(), 3u);
    // SessionDataAck: size 8 | dst 0x1000 | 0x52 | 1 | the highest number received.
    EXPECT_EQ(acks[0].hex, "0008100052010002");
    EXPECT_EQ(acks[1].hex, "0008100052010003");
    EXPECT_EQ(acks[2].hex, "0008100052010004");
    // Three in a row: at once (well before the 600 ms delay; a loaded machine is slow).
    EXPECT_LT(acks[0].t - sent[2].t, 0.3);
    // One alone while the last acknowledgement is young: by the first check once it is 600 ms
    // old (checks every 100 ms).
    EXPECT_GT(acks[1].t - sent[3].t, 0.15);
    EXPECT_GE(acks[1].t - acks[0].t, 0.58);
    EXPECT_LT(acks[1].t - acks[0].t, 0.6 + 0.5);  // far short of the default 2 s delay
    // One alone when the last acknowledgement is old: at once.
    EXPECT_LT(acks[2].t - sent[4].t, 0.3);
}

TEST_F(SessionManagerPeerTest, SendsAreRefusedAtTheWindowAndOneWritableFollowsTheFirstAck) {
    DataPeer peer({"--tcp", "127.0.0.1:0/session_id=0x1000,ack_hold_ms=1500", "--tcp",
                   "127.0.0.1:0/session_id=0x1100,ack=never"});
    ASSERT_TRUE(peer.ready());
    Start();
    const uint16_t id = Open(peer.item("tcp", 0), SESSIONTYPE_CONTROL);
    ASSERT_NE(id, 0);
    // Each packet of the largest payload is 65535 bytes: eight leave the buffer at 524280
    // bytes, within 0x80000; the ninth goes over it with more than six packets held.
    const std::vector<uint8_t> big(65528, 0x5A);
    std::vector<HRESULT> results;
    for (int i = 0; i < 13; ++i) results.push_back(Send(id, big));
    std::vector<HRESULT> expected(9, S_OK);
    expected.resize(13, HRESULT(0x8000000A));
    EXPECT_EQ(results, expected);
    EXPECT_EQ(services_.log().Count("AckBuffer blocked"), 1u);
    EXPECT_EQ(events_->Count(SESSION_EVENT_WRITABLE, id), 0u);

    // The peer's first acknowledgement (all nine) reopens the window: exactly one 4103.
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_WRITABLE, 1, id, milliseconds(5000)));
    EXPECT_TRUE(kvtest::neverWithin([&] { return events_->Count(SESSION_EVENT_WRITABLE, id) > 1; },
                                    milliseconds(500)));
    EXPECT_EQ(Send(id, big), S_OK);
    EXPECT_EQ(peer.Sent(SESSIONMGR::SESSION_PACKET_DATAACK).front().hex.substr(10, 6), "010008");

    // Small packets never block, however many stay unacknowledged.
    const uint16_t small = Open(peer.item("tcp", 1), SESSIONTYPE_CONTROL);
    ASSERT_NE(small, 0);
    const std::vector<uint8_t> hundred(100, 1);
    size_t accepted = 0;
    for (int i = 0; i < 1000; ++i) accepted += Send(small, hundred) == S_OK;
    EXPECT_EQ(accepted, 1000u);
}

TEST_F(SessionManagerPeerTest, LargestPayloadsAreAcceptedAndOneByteMoreIsRefused) {
    DataPeer peer({"--tcp", "127.0.0.1:0", "--udp", "127.0.0.1:0"});
    ASSERT_TRUE(peer.ready());
    Start();
    struct Row {
        const char* name;
        std::string list;
        SESSIONTYPE type;
        uint32_t largest;  // 65535 less the header (7 bytes with the number, 5 without)
        size_t onWire;
    } rows[] = {
        {"control over TCP", peer.item("tcp"), SESSIONTYPE_CONTROL, 65528, 65535},
        {"media over TCP", peer.item("tcp"), SESSIONTYPE_MEDIA, 65530, 65535},
        // The socket layer takes datagrams of at most 1440 bytes.
        {"media over UDP", peer.item("udp"), SESSIONTYPE_MEDIA, 1435, 1440},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint16_t id = Open(r.list, r.type);
        ASSERT_NE(id, 0);
        EXPECT_EQ(Send(id, std::vector<uint8_t>(r.largest, 7)), S_OK);
        EXPECT_EQ(Send(id, std::vector<uint8_t>(r.largest + 1, 7)), HRESULT(0x80070057));
        ASSERT_TRUE(kvtest::waitFor(
            [&] {
                for (const PeerRecord& p : peer.Received(SESSIONMGR::SESSION_PACKET_DATA))
                    if (p.len == r.onWire && p.proto == (r.list[0] == 'T' ? "tcp" : "udp")) return true;
                return false;
            },
            std::chrono::seconds(3)));
        EXPECT_EQ(mgr()->CloseSession(id), S_OK);
    }
}

TEST_F(SessionManagerPeerTest, KeepAliveFollowsAQuarterOfTheTimeout) {
    // The peer's own SessionActive every 150 ms keeps the sessions from timing out.
    DataPeer peer({"--tcp", "127.0.0.1:0/keepalive_ms=150"});
    ASSERT_TRUE(peer.ready());
    Start();
    struct Row {
        uint32_t timeoutMs;
        double firstActive;  // seconds after the data send, -1: none within the watch
    } rows[] = {{2000, 0.5}, {70000, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.timeoutMs);
        const uint16_t id = Open(peer.item("tcp"), SESSIONTYPE_CONTROL);
        ASSERT_NE(id, 0);
        ASSERT_EQ(mgr()->SetSessionTimeout(id, r.timeoutMs), S_OK);
        const size_t before = peer.Payloads().size();
        ASSERT_EQ(Send(id, Text("ping")), S_OK);
        ASSERT_TRUE(kvtest::waitFor([&] { return peer.Payloads().size() > before; }));
        const double sentAt = peer.Payloads().back().t;
        std::vector<double> actives;
        auto activesSinceTheData = [&] {
            actives.clear();
            for (const PeerRecord& p : peer.Received(SESSIONMGR::SESSION_PACKET_ACTIVE))
                if (p.t > sentAt) actives.push_back(p.t - sentAt);
            return actives.size();
        };
        if (r.firstActive < 0) {
            EXPECT_TRUE(kvtest::neverWithin([&] { return activesSinceTheData() > 0; }, milliseconds(1500)));
        } else {
            ASSERT_TRUE(kvtest::waitFor([&] { return activesSinceTheData() >= 3; }, std::chrono::seconds(5)));
            // The peer notes the data when its loop gets to it, a little after it was sent.
            EXPECT_GE(actives[0], r.firstActive - 0.1);
            EXPECT_LT(actives[0], r.firstActive + 0.4);  // short of half the time-out
            // An idle session goes on with one at every check (100 ms), not one per interval.
            for (size_t i = 1; i < actives.size(); ++i) EXPECT_LT(actives[i] - actives[i - 1], 0.4) << i;
        }
        EXPECT_EQ(mgr()->CloseSession(id), S_OK);
    }
}

TEST_F(SessionManagerPeerTest, ASilentPeerGivesDisconnectedThenReconnectionResendsWhatWasSentMeanwhile) {
    DataPeer peer({"--tcp", "127.0.0.1:0/session_id=0x1000,silent=first,rereq_delay_ms=400", "--tcp",
                   "127.0.0.1:0/session_id=0x2000,silent=first,rereq=refuse"});
    ASSERT_TRUE(peer.ready());
    Start();
    const auto opened = Clock::now();
    const uint16_t id = Open(peer.item("tcp", 0), SESSIONTYPE_CONTROL);
    ASSERT_NE(id, 0);
    ASSERT_EQ(mgr()->SetSessionTimeout(id, 600), S_OK);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_RECONNECTING, 1, id, milliseconds(3000)));
    EXPECT_GE(Ms(opened, Clock::now()), 600.0);
    // Sent while the reconnector waits for the peer: kept as packet 0.
    ASSERT_EQ(Send(id, Text("while away")), S_OK);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_RECONNECTED, 1, id, milliseconds(5000)));
    EXPECT_EQ(events_->Types(id), (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING,
                                                         SESSION_EVENT_RECONNECTED}));

    // SessionRereq: size 12 | peer id 0x1000 | 0x42 | security 0, control | app 0x0102 | our id
    // | last number received 0 (nothing was).
    std::vector<std::string> rereqs;
    for (const PeerRecord& p : peer.Received(SESSIONMGR::SESSION_PACKET_REREQ)) rereqs.push_back(p.hex);
    ASSERT_EQ(rereqs.size(), 1u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "000c10004200%04x%04x0000", unsigned(kApp), unsigned(id));
    EXPECT_EQ(rereqs[0], expected);
    // The peer reported 0 having received nothing: packet 0 is resent, and arrives once
    // (a second copy would come before packet 1, sent after the reconnection).
    ASSERT_EQ(Send(id, Text("back")), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return peer.Payloads().size() >= 2; }, std::chrono::seconds(3)));
    const std::vector<PeerRecord> payloads = peer.Payloads();
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads[0].seq, 0);
    EXPECT_EQ(payloads[0].head, "7768696c652061776179");  // "while away"
    EXPECT_EQ(payloads[1].seq, 1);
    EXPECT_EQ(payloads[1].head, "6261636b");  // "back"

    // A peer that refuses the reconnection closes the session at once.
    const uint16_t refused = Open(peer.item("tcp", 1), SESSIONTYPE_CONTROL);
    ASSERT_NE(refused, 0);
    ASSERT_EQ(mgr()->SetSessionTimeout(refused, 600), S_OK);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_CLOSED, 1, refused, milliseconds(5000)));
    EXPECT_EQ(
        events_->Types(refused),
        (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_CLOSED}));
}

TEST_F(SessionManagerPeerTest, CloseWithUnacknowledgedDataHoldsBackTheBye) {
    DataPeer peer({"--tcp", "127.0.0.1:0/keepalive_ms=200,ack=never", "--tcp",
                   "127.0.0.1:0/keepalive_ms=200,ack_hold_ms=500"});
    ASSERT_TRUE(peer.ready());
    Start();
    struct Row {
        const char* name;
        size_t endpoint;
    } rows[] = {{"never acknowledged: half the time-out", 0}, {"acknowledged later: the next check", 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const size_t byes = peer.Received(SESSIONMGR::SESSION_PACKET_BYE).size();
        const uint16_t id = Open(peer.item("tcp", r.endpoint), SESSIONTYPE_CONTROL);
        ASSERT_NE(id, 0);
        ASSERT_EQ(mgr()->SetSessionTimeout(id, 2000), S_OK);
        ASSERT_EQ(Send(id, Text("last words")), S_OK);
        const size_t notified = events_->Notified(id);
        ASSERT_EQ(mgr()->CloseSession(id), S_OK);
        EXPECT_EQ(mgr()->GetEvent(id), nullptr);
        ASSERT_TRUE(
            kvtest::waitFor([&] { return peer.Received(SESSIONMGR::SESSION_PACKET_BYE).size() > byes; },
                            std::chrono::seconds(4)));
        const double bye = peer.Received(SESSIONMGR::SESSION_PACKET_BYE).back().t;
        const double data = peer.Payloads().back().t;
        if (r.endpoint == 0) {
            EXPECT_GE(bye - data, 1.0 - 0.05);
            EXPECT_LT(bye - data, 1.0 + 0.7);  // short of the whole time-out
        } else {
            const double ack = peer.Sent(SESSIONMGR::SESSION_PACKET_DATAACK).back().t;
            EXPECT_GE(bye - ack, 0.0);
            EXPECT_LT(bye - ack, 0.6);  // short of half the time-out
        }
        // The client heard nothing more of the session.
        EXPECT_EQ(events_->Notified(id), notified);
    }
}

TEST_F(SessionManagerPeerTest, ReadingPausesAtSixHundredQueuedEventsAndResumesBelowTwoHundred) {
    constexpr size_t kPackets = 1500;
    DataPeer peer({"--tcp", "127.0.0.1:0/send=1500x1000@300"});
    ASSERT_TRUE(peer.ready());
    Start();
    const uint16_t id = Open(peer.item("tcp"), SESSIONTYPE_CONTROL);
    ASSERT_NE(id, 0);
    events_->SetPaused(true);
    ASSERT_TRUE(kvtest::waitFor([&] { return services_.log().Count("Pause sock read") == 1; },
                                std::chrono::seconds(10)));
    EXPECT_TRUE(kvtest::neverWithin([&] { return services_.log().Count("Restore sock read") > 0; },
                                    milliseconds(300)));
    // Taking events one by one: reading resumes once fewer than 200 are left, so at least
    // 401 of the 600 or more are taken first.
    size_t taken = 0;
    while (taken < kPackets && services_.log().Count("Restore sock read") == 0 && events_->TakeOne(id))
        ++taken;
    EXPECT_GE(taken, 401u);
    EXPECT_LE(taken, 801u);
    EXPECT_EQ(services_.log().Count("Restore sock read"), 1u);
    events_->SetPaused(false);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, kPackets, id, milliseconds(20000)));
    // Nothing was dropped: every packet, whole and in order.
    size_t k = 0;
    for (const Taken& t : events_->Events(id)) {
        if (t.type != SESSION_EVENT_DATA) continue;
        EXPECT_EQ(t.data, PeerPayload(k, 1000)) << k;
        ++k;
    }
    EXPECT_EQ(k, kPackets);
}

}  // namespace
