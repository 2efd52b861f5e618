// The connector opening sessions to the Python session peer over TCP and UDP on loopback,
// with the connector's times shortened: accepted, refused, silent, late and misleading peers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionConnector.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/sessionmanager/SessionTestSupport.h"

using namespace SESSIONMGR;
using sessiontest::Ip;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kApp = 0x0102;
constexpr uint16_t kLocalId = 7;
constexpr uint32_t kAttemptMs = 800;
constexpr uint32_t kWaitMs = 100;

class ConnectOutcome final : public IConnectorNotify {
public:
    void OnSessionConnectSucceed(ServerAddrItem& item, ISessionSecurity* security, uint8_t securityType,
                                 uint16_t peerSessionId, uint32_t socketId, uint32_t localIp,
                                 uint16_t localPort) override {
        std::lock_guard<std::mutex> g(m_);
        done_ = succeeded = true;
        this->item = item;
        this->security = security;
        this->securityType = securityType;
        peerId = peerSessionId;
        sock = socketId;
        this->localIp = localIp;
        this->localPort = localPort;
        cv_.notify_all();
    }
    void OnSessionConnectFailed() override {
        std::lock_guard<std::mutex> g(m_);
        done_ = true;
        ++failures;
        cv_.notify_all();
    }
    bool Wait(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, limit, [&] { return done_; });
    }

    bool succeeded = false;
    int failures = 0;
    ServerAddrItem item;
    ISessionSecurity* security = nullptr;
    uint8_t securityType = 0xFF;
    uint16_t peerId = 0;
    uint32_t sock = 0;
    uint32_t localIp = 0;
    uint16_t localPort = 0;

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
};

struct Requests {
    const char* proto;
    size_t index;
    size_t least, most;  // SessionReq packets the endpoint received
};

struct ConnectRow {
    const char* name;
    std::vector<std::string> peerArgs;
    SESSIONTYPE type;
    std::vector<std::pair<const char*, size_t>> list;  // peer endpoints in list order
    const char* prefer;                                // tried first, or null
    bool succeed;
    uint16_t peerId;
    long long leastMs, mostMs;
    std::vector<Requests> requests;
};

class SessionConnectorPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.started());
        SessionSettings s;
        s.connectAttemptTimeoutMs = kAttemptMs;
        s.connectWaitMs = kWaitMs;
        s.connectRoundPauseMs = 50;
        s.selectorCollectMs = 300;
        s.selectorWaitMs = 100;
        config_.SetSettings(s);
        ASSERT_EQ(config_.Init(&services_), S_OK);
    }
    void TearDown() override { config_.Release(); }

    // Runs one connector to its end; the milliseconds it took.
    long long Connect(const std::string& list, SESSIONTYPE type, ConnectOutcome& outcome) {
        CSessionConnector connector;
        EXPECT_TRUE(connector.Init(&config_, &outcome));
        const auto start = Clock::now();
        EXPECT_TRUE(connector.Start(list.c_str(), &items_, type, kApp, kLocalId, 0, 0));
        EXPECT_TRUE(outcome.Wait(std::chrono::seconds(20)));
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        connector.Stop();
        if (outcome.succeeded) {
            if (outcome.item.addrType == SERVER_ADDR_TCP)
                services_.network().TCP_Close(outcome.sock);
            else
                services_.network().UDP_Close(outcome.sock);
        }
        return took;
    }

    sessiontest::TestServices services_;
    CGlobalConfig config_;
    std::vector<ServerAddrItem> items_;
};

}  // namespace

TEST_F(SessionConnectorPeerTest, AcceptedWithThePeersIdAndSecurity) {
    sessiontest::SessionPeerProcess peer(
        {"--tcp", "127.0.0.1:0/session_id=0x1234,security=1", "--udp", "127.0.0.1:0/session_id=0x0042"});
    ASSERT_TRUE(peer.ready());
    struct Row {
        const char* proto;
        SESSIONTYPE type;
        uint16_t peerId;
        uint8_t security;
        const char* request;  // the SessionReq the peer saw: app 0x0102, own id 7, types 0 and 1
    } rows[] = {
        {"tcp", SESSIONTYPE_CONTROL, 0x1234, 1, "000c00001220010200070001"},
        {"udp", SESSIONTYPE_MEDIA, 0x0042, 0, "000c00001221010200070001"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.proto);
        ConnectOutcome outcome;
        Connect(peer.item(r.proto), r.type, outcome);
        ASSERT_TRUE(outcome.succeeded);
        EXPECT_EQ(outcome.peerId, r.peerId);
        EXPECT_EQ(outcome.securityType, r.security);
        ASSERT_NE(outcome.security, nullptr);
        EXPECT_EQ(outcome.security->GetSecurityType(), r.security);
        EXPECT_EQ(outcome.item.port, peer.endpoint(r.proto).port);
        EXPECT_NE(outcome.localPort, 0);
        if (r.type == SESSIONTYPE_CONTROL) {
            EXPECT_EQ(outcome.localIp, Ip("127.0.0.1"));
        }
        ASSERT_EQ(items_.size(), 1u);
        EXPECT_EQ(items_[0].bAbleConnected, 1);
        std::string seen;
        for (const auto& p : peer.Received())
            if (p.type == SESSION_PACKET_REQ && p.proto == r.proto) seen = p.hex;
        EXPECT_EQ(seen, r.request);
    }
}

TEST_F(SessionConnectorPeerTest, RefusedSilentLateAndMisleadingPeers) {
    const long long attempt = kAttemptMs;
    const ConnectRow rows[] = {
        {"refused (15) moves to the next candidate",
         {"--tcp", "127.0.0.2:0/mode=refuse", "--tcp", "127.0.0.1:0/session_id=0x2222"},
         SESSIONTYPE_CONTROL,
         {{"tcp", 1}, {"tcp", 0}},
         "127.0.0.2",
         true,
         0x2222,
         0,
         attempt - 100,
         {{"tcp", 0, 1, 1}, {"tcp", 1, 1, 1}}},
        {"refused over UDP moves to the next candidate",
         {"--udp", "127.0.0.2:0/mode=refuse", "--udp", "127.0.0.1:0/session_id=0x2223"},
         SESSIONTYPE_MEDIA,
         {{"udp", 1}, {"udp", 0}},
         "127.0.0.2",
         true,
         0x2223,
         0,
         attempt - 100,
         {{"udp", 0, 1, 1}, {"udp", 1, 1, 1}}},
        {"a silent TCP server is given up after the time-out",
         {"--tcp", "127.0.0.2:0/mode=silent", "--tcp", "127.0.0.1:0/session_id=0x2224"},
         SESSIONTYPE_CONTROL,
         {{"tcp", 1}, {"tcp", 0}},
         "127.0.0.2",
         true,
         0x2224,
         attempt,
         attempt + 1500,
         {{"tcp", 0, 1, 1}, {"tcp", 1, 1, 1}}},
        {"a UDP server answering only the third copy",
         {"--udp", "127.0.0.1:0/answer_copy=3,session_id=0x3333"},
         SESSIONTYPE_MEDIA,
         {{"udp", 0}},
         nullptr,
         true,
         0x3333,
         2 * kWaitMs,
         attempt - 100,
         {{"udp", 0, 3, 4}}},
        {"a SessionAck for another id is ignored (TCP)",
         {"--tcp", "127.0.0.1:0/decoy=wrong-id,session_id=0x4444"},
         SESSIONTYPE_CONTROL,
         {{"tcp", 0}},
         nullptr,
         true,
         0x4444,
         100,
         attempt - 100,
         {{"tcp", 0, 1, 1}}},
        {"a SessionAck for another id is ignored (UDP)",
         {"--udp", "127.0.0.1:0/decoy=wrong-id,decoy_gap_ms=30,session_id=0x4445"},
         SESSIONTYPE_MEDIA,
         {{"udp", 0}},
         nullptr,
         true,
         0x4445,
         0,
         attempt - 100,
         {{"udp", 0, 1, 2}}},
        {"a SessionAck from another source address is ignored",
         {"--udp", "127.0.0.1:0/decoy=other-source,decoy_gap_ms=30,session_id=0x4446"},
         SESSIONTYPE_MEDIA,
         {{"udp", 0}},
         nullptr,
         true,
         0x4446,
         0,
         attempt - 100,
         {{"udp", 0, 1, 2}}},
        {"every candidate refuses: three rounds, then failure",
         {"--tcp", "127.0.0.1:0/mode=refuse", "--tcp", "127.0.0.2:0/mode=refuse"},
         SESSIONTYPE_CONTROL,
         {{"tcp", 0}, {"tcp", 1}},
         nullptr,
         false,
         0,
         0,
         attempt,
         {{"tcp", 0, 3, 3}, {"tcp", 1, 3, 3}}},
    };
    for (const ConnectRow& row : rows) {
        SCOPED_TRACE(row.name);
        sessiontest::SessionPeerProcess peer(row.peerArgs);
        ASSERT_TRUE(peer.ready());
        // Every row starts without measurements or reachability from the rows before.
        config_.Release();
        ASSERT_EQ(config_.Init(&services_), S_OK);
        config_.GetServerSelector()->SetPreferAddr(row.prefer ? Ip(row.prefer) : 0);
        std::string list;
        for (const auto& e : row.list) list += (list.empty() ? "" : ";") + peer.item(e.first, e.second);

        ConnectOutcome outcome;
        const long long took = Connect(list, row.type, outcome);
        EXPECT_EQ(outcome.succeeded, row.succeed);
        EXPECT_EQ(outcome.failures, row.succeed ? 0 : 1);
        if (row.succeed) {
            EXPECT_EQ(outcome.peerId, row.peerId);
        }
        // The selector's collection (nobody answers SessionPing on TCP ports) comes first.
        EXPECT_GE(took, row.leastMs);
        EXPECT_LT(took, row.mostMs + 300 + 500);
        for (const Requests& r : row.requests) {
            const size_t n = peer.Count(SESSION_PACKET_REQ, peer.endpoint(r.proto, r.index));
            EXPECT_GE(n, r.least) << r.proto << " " << r.index;
            EXPECT_LE(n, r.most) << r.proto << " " << r.index;
        }
    }
}
