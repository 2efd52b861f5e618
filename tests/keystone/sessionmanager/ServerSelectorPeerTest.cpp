// The selector measuring servers of the Python session peer on two loopback addresses with
// SessionPing (ICMP ping is off, as without the privilege for it), and with ping figures the
// test's network answers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionTestSupport.h"

using namespace SESSIONMGR;
using sessiontest::Ip;
using Clock = std::chrono::steady_clock;

namespace {

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class ServerSelectorPeerTest : public ::testing::Test {
protected:
    void Start(const SessionSettings& settings = SessionSettings{}) {
        ASSERT_TRUE(services_.started());
        config_.SetSettings(settings);
        ASSERT_EQ(config_.Init(&services_), S_OK);
    }
    void TearDown() override { config_.Release(); }

    // Parses `list` and sorts it as a media session would; the time the sort took.
    long long Sort(const std::string& list, std::vector<ServerAddrItem>& items) {
        EXPECT_TRUE(config_.GetServerSelector()->ParseServerAddr(list.c_str(), items, 3));
        const auto start = Clock::now();
        config_.GetServerSelector()->SortServer(items, kSortUdpFirst, nullptr, stop_, nullptr);
        return MsSince(start);
    }

    sessiontest::TestServices services_;
    CGlobalConfig config_;
    std::atomic<signed char> stop_{0};
};

}  // namespace

TEST_F(ServerSelectorPeerTest, SortsByMeasuredTimeAndReusesTheMeasurements) {
    sessiontest::SessionPeerProcess peer(
        {"--udp", "127.0.0.1:0/ping_delay_ms=200", "--udp", "127.0.0.2:0/ping_delay_ms=20"});
    ASSERT_TRUE(peer.ready());
    SessionSettings settings;
    settings.pingCacheMs = 2500;
    Start(settings);
    const std::string list = peer.item("udp", 0) + ";" + peer.item("udp", 1);

    std::vector<ServerAddrItem> items;
    const long long first = Sort(list, items);
    const uint32_t measured = WBASELIB::GetTickCount();  // the measurements are at most this old
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].ip, Ip("127.0.0.2"));
    EXPECT_LT(items[0].ping, 150u);
    EXPECT_GE(items[1].ping, 190u);
    EXPECT_LT(items[1].ping, 1000u);
    // Over once both answered, long before the two-second bound.
    EXPECT_LT(first, 1500);
    EXPECT_EQ(peer.Count(SESSION_PACKET_PING, peer.endpoint("udp", 0)), 3u);
    EXPECT_EQ(peer.Count(SESSION_PACKET_PING, peer.endpoint("udp", 1)), 3u);

    // Within the cache time: the same order at once, and no packet sent.
    std::vector<ServerAddrItem> again;
    EXPECT_LT(Sort(list, again), 1000);  // the counts below show that nothing was sent
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].ip, Ip("127.0.0.2"));
    EXPECT_EQ(again[1].ping, items[1].ping);
    EXPECT_EQ(peer.Count(SESSION_PACKET_PING, peer.endpoint("udp", 0)), 3u);

    // Once the measurements expired both servers are measured again.
    ASSERT_TRUE(kvtest::waitFor([&] { return WBASELIB::GetTickCount() - measured > settings.pingCacheMs; }));
    std::vector<ServerAddrItem> later;
    Sort(list, later);
    EXPECT_EQ(later[0].ip, Ip("127.0.0.2"));
    EXPECT_TRUE(
        kvtest::waitFor([&] { return peer.Count(SESSION_PACKET_PING, peer.endpoint("udp", 0)) == 6u; }));
    EXPECT_GE(services_.log().Count("Ping cache value timeout"), 2u);
}

TEST_F(ServerSelectorPeerTest, ASilentServerEndsTheCollectionAtTheBound) {
    sessiontest::SessionPeerProcess peer({"--udp", "127.0.0.1:0", "--udp", "127.0.0.2:0/ping=0"});
    ASSERT_TRUE(peer.ready());
    SessionSettings settings;
    settings.selectorCollectMs = 600;
    settings.selectorWaitMs = 200;
    Start(settings);

    std::vector<ServerAddrItem> items;
    const long long took = Sort(peer.item("udp", 1) + ";" + peer.item("udp", 0), items);
    EXPECT_GE(took, 600);
    EXPECT_LT(took, 600 + 200 + 900);  // short of the default bound of 2000 ms
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].ip, Ip("127.0.0.1"));
    EXPECT_EQ(items[1].ping, kPingNotMeasured);
    // The silent server is sent its three pings like the other one.
    EXPECT_EQ(peer.Count(SESSION_PACKET_PING, peer.endpoint("udp", 1)), 3u);

    // A caller that is stopped ends the collection early.
    settings.selectorCollectMs = 5000;
    config_.Release();
    config_.SetSettings(settings);
    ASSERT_EQ(config_.Init(&services_), S_OK);
    stop_ = 1;
    std::vector<ServerAddrItem> stopped;
    EXPECT_LT(Sort(peer.item("udp", 1), stopped), 1000);
}

TEST_F(ServerSelectorPeerTest, PingFiguresCountWhereTheServiceHasThem) {
    services_.network().SetPingMode(sessiontest::TestNetwork::PingMode::Fixed);
    services_.network().SetPingFigure(Ip("127.0.0.3"), 40);
    services_.network().SetPingFigure(Ip("127.0.0.4"), 5);
    Start();
    // Nobody answers SessionPing on these ports: the ping service's figures decide.
    const uint16_t port = uint16_t(kvtest::freeLoopbackPort(true));
    std::vector<ServerAddrItem> items;
    const std::string p = std::to_string(port);
    const long long took = Sort("TCP:127.0.0.3:" + p + ";TCP:127.0.0.4:" + p, items);
    EXPECT_LT(took, 1500);  // the collection did not run to its bound of 2000 ms
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].ip, Ip("127.0.0.4"));
    EXPECT_EQ(items[0].ping, 5u);
    EXPECT_EQ(items[1].ping, 40u);
    EXPECT_EQ(services_.network().PingRequests(), 2u);
}
