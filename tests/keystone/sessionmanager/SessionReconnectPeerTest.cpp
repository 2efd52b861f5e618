// Two session managers whose control session runs through a socat relay: killing the relay
// cuts the path, a new relay on the same port restores it. The client reconnects at the
// reconnector's interval and resends what was not acknowledged; the wire is read back from
// the relay's dumps. Times are shortened.
#include <gtest/gtest.h>

#include <numeric>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "keystone/sessionmanager/SessionPacket.h"

using namespace smtest;
using SESSIONMGR::SessionManagerSettings;

namespace {

constexpr uint16_t kApp = 0x0102;
constexpr size_t kPayload = 1000;
// Reconnection ends 3 time-outs after the cut; long enough that a loaded machine still gets
// the restored path's try in before it.
constexpr uint32_t kTimeoutMs = 2000;
constexpr uint32_t kLimitMs = 3 * kTimeoutMs;

SessionManagerSettings Settings() {
    SessionManagerSettings s = ShortSettings();
    s.sessionTimeoutMs = kTimeoutMs;
    return s;
}

// Payload k: k as 4 bytes big-endian, then (k + i) & 0xFF.
std::vector<uint8_t> Payload(uint32_t k) {
    std::vector<uint8_t> p(kPayload);
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((k + i) & 0xFF);
    p[0] = uint8_t(k >> 24);
    p[1] = uint8_t(k >> 16);
    p[2] = uint8_t(k >> 8);
    p[3] = uint8_t(k);
    return p;
}
uint32_t IndexOf(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
std::string Be16(uint16_t v) {
    return sessiontest::Hex({uint8_t(v >> 8), uint8_t(v)});
}

class ReconnectPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kvtest::findProgram("socat").empty()) GTEST_SKIP() << "needs socat";
        ASSERT_TRUE(services_.started());
        serverPort_ = uint16_t(kvtest::freeLoopbackPort());
        // The relay goes away and comes back on its port.
        const int relayPort = kvtest::freeLoopbackPortOutsideEphemeral();
        ASSERT_GT(relayPort, 0);
        relayPort_ = uint16_t(relayPort);
        StartServer();
        client_.reset(new Manager(&services_, Settings()));
        ASSERT_TRUE(client_->started());
        clientEvents_.reset(new EventClient(client_->get()));
    }
    void TearDown() override {
        if (client_) (*client_)->Stop();
        if (server_) (*server_)->Stop();
        clientEvents_.reset();
        serverEvents_.reset();
        client_.reset();
        server_.reset();
    }
    // A fresh accepting manager on the server port; what it receives is checked payload by
    // payload (every index once, in order).
    void StartServer() {
        serverEvents_.reset();
        server_.reset(new Manager(&services_, Settings()));
        ASSERT_TRUE(server_->started());
        serverEvents_.reset(new EventClient(server_->get(), false));
        serverEvents_->SetChecker([this](uint16_t, const uint8_t* data, uint32_t length) {
            std::lock_guard<std::mutex> g(m_);
            const bool ok = length == kPayload && IndexOf(data) == received_.size();
            received_.push_back(length >= 4 ? IndexOf(data) : ~0u);
            return ok;
        });
        ASSERT_NE((*server_)->AddTcpListen2(Loopback(), serverPort_, 1), 0u);
        WBASE_NOTIFY notify = serverEvents_->Notify();
        ASSERT_EQ((*server_)->RegisterApplication(kApp, &notify, 0), S_OK);
    }
    // A control session through the relay; the ids on both ends.
    std::pair<uint16_t, uint16_t> Open() {
        WBASE_NOTIFY notify = clientEvents_->Notify();
        const std::string list = "TCP:127.0.0.1:" + std::to_string(relayPort_);
        const uint16_t id = (*client_)->CreateSession(list.c_str(), SESSIONTYPE_CONTROL, kApp, &notify);
        if (!id || !clientEvents_->WaitCount(SESSION_EVENT_CREATED, 1, id)) return {0, 0};
        if (!serverEvents_->WaitCount(SESSION_EVENT_ACCEPTED, 1)) return {id, 0};
        return {id, serverEvents_->FirstSession(SESSION_EVENT_ACCEPTED)};
    }
    void SendRange(uint16_t id, uint32_t from, uint32_t to) {
        for (uint32_t k = from; k < to; ++k) {
            std::vector<uint8_t> p = Payload(k);
            ASSERT_EQ((*client_)->Send(id, reinterpret_cast<char*>(p.data()), uint32_t(p.size())), S_OK) << k;
        }
    }
    size_t Received() {
        std::lock_guard<std::mutex> g(m_);
        return received_.size();
    }
    std::vector<uint32_t> ReceivedIndices() {
        std::lock_guard<std::mutex> g(m_);
        return received_;
    }
    // Gaps between the starts of consecutive reconnection tries.
    static std::vector<double> Gaps(const std::vector<Clock::time_point>& tries) {
        std::vector<double> out;
        for (size_t i = 1; i < tries.size(); ++i) out.push_back(Ms(tries[i - 1], tries[i]));
        return out;
    }
    void ExpectPauseBetweenTries(const std::vector<Clock::time_point>& tries) {
        const double pause = ShortSettings().connect.reconnectPauseMs;
        for (double gap : Gaps(tries)) {
            // Each try's log line carries the time the reconnector wrote it, and the pause is
            // counted on a whole-ms tick: a try that fails at once is a pause after the last,
            // give or take a few ms. The upper bound leaves room for a loaded machine and stays
            // far short of the default pause of 5 s.
            EXPECT_GE(gap, pause - 20);
            EXPECT_LT(gap, pause + 2000);
        }
    }
    // The sequence numbers of the SessionData packets in a stream: size | dst | 0x02 | seq.
    static std::vector<int> DataSeqs(const std::vector<uint8_t>& stream) {
        std::vector<int> out;
        for (const StreamPacket& p : CutStream(stream))
            if (p.type == SESSIONMGR::SESSION_PACKET_DATA && p.bytes.size() >= 7)
                out.push_back(p.bytes[5] << 8 | p.bytes[6]);
        return out;
    }

    sessiontest::TestServices services_;
    std::unique_ptr<Manager> server_, client_;
    std::unique_ptr<EventClient> serverEvents_, clientEvents_;
    uint16_t serverPort_ = 0, relayPort_ = 0;
    std::mutex m_;
    std::vector<uint32_t> received_;
};

TEST_F(ReconnectPeerTest, PathRestoredBeforeTheLimitResendsWhatWasNotAcknowledgedOnce) {
    auto relay = std::make_unique<SocatRelay>(relayPort_, serverPort_);
    ASSERT_TRUE(relay->ready());
    const auto [id, peer] = Open();
    ASSERT_NE(peer, 0);
    // Limits of a minute on both ends: bringing the path back may take seconds on a loaded
    // machine, and what this test checks is what is resent.
    ASSERT_EQ((*client_)->SetSessionTimeout(id, 20000), S_OK);
    ASSERT_EQ((*server_)->SetSessionTimeout(peer, 20000), S_OK);
    SendRange(id, 0, 20);
    ASSERT_TRUE(kvtest::waitFor([&] { return Received() == 20; }));
    // 30 more wait in the frozen relay's buffers, sent but never acknowledged (a send writes
    // to the socket on the caller's thread, so they are there when SendRange returns).
    ASSERT_TRUE(relay->Freeze());
    SendRange(id, 20, 50);
    LogTimeline tries(services_.log(), "Start to reconnect server item");
    relay->Kill();
    const std::vector<int> before = DataSeqs(relay->Up());
    ASSERT_TRUE(clientEvents_->WaitCount(SESSION_EVENT_RECONNECTING, 1, id, milliseconds(3000)));
    // The path comes back after two tries have failed against it.
    ASSERT_TRUE(kvtest::waitFor([&] { return services_.log().Count("Failed to reconnect server item") >= 2; },
                                milliseconds(30000)));
    SocatRelay restored(relayPort_, serverPort_);
    ASSERT_TRUE(restored.ready());
    ASSERT_TRUE(clientEvents_->WaitCount(SESSION_EVENT_RECONNECTED, 1, id, milliseconds(60000)));
    ASSERT_TRUE(kvtest::waitFor([&] { return Received() >= 50; }));
    // One more payload behind them: anything resent twice would arrive before it.
    SendRange(id, 50, 51);
    ASSERT_TRUE(kvtest::waitFor([&] { return Received() >= 51; }));

    EXPECT_EQ(clientEvents_->Types(id),
              (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING,
                                     SESSION_EVENT_RECONNECTED}));
    EXPECT_EQ(serverEvents_->Count(SESSION_EVENT_RECONNECTING, peer), 1u);
    EXPECT_EQ(serverEvents_->Count(SESSION_EVENT_RECONNECTED, peer), 1u);
    // The receiver saw every payload once and in order.
    std::vector<uint32_t> all(51);
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(ReceivedIndices(), all);
    EXPECT_FALSE(serverEvents_->CheckFailed());
    EXPECT_EQ(services_.log().Count("Lost packet"), 0u);
    EXPECT_EQ(services_.log().Count("Duplicate packet dropped"), 0u);

    // Tries while the path was down, one pause apart; the last one got through.
    const std::vector<Clock::time_point> times = tries.Times();
    EXPECT_GE(times.size(), 3u);
    ExpectPauseBetweenTries(times);

    // On the wire. Before the cut packets 0..19 went through. After it:
    // SessionRereq size 12 | peer id | 0x42 | security 0, control | app | own id | last 0;
    // SessionAck size 10 | own id | 0x22 | security 0, accepted | peer id | last received 19.
    std::vector<int> first(20);
    std::iota(first.begin(), first.end(), 0);
    EXPECT_EQ(before, first);
    const std::vector<StreamPacket> up = CutStream(restored.Up());
    const std::vector<StreamPacket> down = CutStream(restored.Down());
    ASSERT_FALSE(up.empty());
    ASSERT_FALSE(down.empty());
    EXPECT_EQ(sessiontest::Hex(up[0].bytes), "00 0c " + Be16(peer) + " 42 00 01 02 " + Be16(id) + " 00 00");
    EXPECT_EQ(sessiontest::Hex(down[0].bytes), "00 0a " + Be16(id) + " 22 00 " + Be16(peer) + " 00 13");
    // Each unacknowledged packet once, in order, under its own number, with its own payload;
    // then the one sent after the reconnection.
    std::vector<int> resent(31);
    std::iota(resent.begin(), resent.end(), 20);
    EXPECT_EQ(DataSeqs(restored.Up()), resent);
    for (const StreamPacket& p : up)
        if (p.type == SESSIONMGR::SESSION_PACKET_DATA) {
            ASSERT_EQ(p.bytes.size(), 7 + kPayload);
            EXPECT_EQ(int(IndexOf(p.bytes.data() + 7)), p.bytes[5] << 8 | p.bytes[6]);
        }
}

TEST_F(ReconnectPeerTest, PathNotRestoredInTimeClosesTheSessionAfterTheLimit) {
    SocatRelay relay(relayPort_, serverPort_);
    ASSERT_TRUE(relay.ready());
    const auto [id, peer] = Open();
    ASSERT_NE(peer, 0);
    LogTimeline tries(services_.log(), "Start to reconnect server item");
    relay.Kill();
    ASSERT_TRUE(clientEvents_->WaitCount(SESSION_EVENT_RECONNECTING, 1, id, milliseconds(3000)));
    const auto cut = Clock::now();
    ASSERT_TRUE(clientEvents_->WaitCount(SESSION_EVENT_CLOSED, 1, id, milliseconds(kLimitMs + 5000)));
    const auto closed = Clock::now();
    EXPECT_LT(Ms(cut, closed), double(kLimitMs) + 2000);
    EXPECT_EQ(
        clientEvents_->Types(id),
        (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING, SESSION_EVENT_CLOSED}));
    // Refused connections fail at once, so tries follow one another a pause apart until the
    // limit; the last result is "no socket".
    const std::vector<Clock::time_point> times = tries.Times();
    ASSERT_FALSE(times.empty());
    // The limit counts from the reconnector's start, which its first try marks; the client may
    // see 4101 a little later.
    EXPECT_GE(Ms(times.front(), closed), double(kLimitMs) - 50);
    EXPECT_GE(times.size(), size_t(kLimitMs / (ShortSettings().connect.reconnectPauseMs + 600)));
    ExpectPauseBetweenTries(times);
    char line[96];
    std::snprintf(line, sizeof line, "Reconnect server failed,sessionid = %d,dst sessionid = %d,result = -2",
                  int(id), int(peer));
    EXPECT_EQ(services_.log().Count(line), 1u);
    // The accepting end gives up waiting after the same limit.
    EXPECT_TRUE(serverEvents_->WaitCount(SESSION_EVENT_CLOSED, 1, peer, milliseconds(5000)));
}

TEST_F(ReconnectPeerTest, RestartedServerRefusesTheUnknownSessionAndItClosesAtOnce) {
    auto relay = std::make_unique<SocatRelay>(relayPort_, serverPort_);
    ASSERT_TRUE(relay->ready());
    const auto [id, peer] = Open();
    ASSERT_NE(peer, 0);
    // A limit of a minute: the refusal, not the limit, must end reconnecting, however long the
    // server's restart takes on a loaded machine.
    ASSERT_EQ((*client_)->SetSessionTimeout(id, 20000), S_OK);
    // Counted in the log itself: the reconnector writes its lines in order, and a count
    // taken after its last line includes every try before it.
    const char* const kTry = "Start to reconnect server item";
    relay->Kill();
    ASSERT_TRUE(clientEvents_->WaitCount(SESSION_EVENT_RECONNECTING, 1, id, milliseconds(3000)));
    (*server_)->Stop();
    StartServer();
    SocatRelay restored(relayPort_, serverPort_);
    ASSERT_TRUE(restored.ready());
    const auto back = Clock::now();
    // Tries made while the relay was starting were refused by the system, not by the server.
    const size_t triesBefore = services_.log().Count(kTry);
    ASSERT_TRUE(clientEvents_->WaitCount(SESSION_EVENT_CLOSED, 1, id, milliseconds(60000)));
    // At the first try that reaches the restarted server: a pause and a try after it is back.
    EXPECT_LT(Ms(back, Clock::now()), double(kLimitMs));
    char line[96];
    std::snprintf(line, sizeof line, "Reconnect server failed,sessionid = %d,dst sessionid = %d,result = -1",
                  int(id), int(peer));
    // The log's lines may trail the session's event a little.
    EXPECT_TRUE(kvtest::waitFor([&] { return services_.log().Count(line) == 1; }));
    // SessionAck size 10 | own id | 0x22 | security 0, refused (15) | the id asked for | 0.
    const std::vector<StreamPacket> down = CutStream(restored.Down());
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(sessiontest::Hex(down[0].bytes), "00 0a " + Be16(id) + " 22 0f " + Be16(peer) + " 00 00");
    // The refusal ends reconnecting: at most the try under way and the one refused, then
    // nothing more.
    const size_t triesAtClose = services_.log().Count(kTry);
    EXPECT_LE(triesAtClose, triesBefore + 2);
    EXPECT_TRUE(kvtest::neverWithin([&] { return services_.log().Count(kTry) > triesAtClose; },
                                    milliseconds(3 * ShortSettings().connect.reconnectPauseMs)));
    EXPECT_EQ(clientEvents_->Count(SESSION_EVENT_CLOSED, id), 1u);
}

}  // namespace
