// The session manager's listening items on the real socket layer: ids and removal, a failed
// server listen made again under a new id while a failed client listen stays down, and the
// address-list text of the local ends, read inside a network namespace with a veth address.
#include <gtest/gtest.h>

#include <cstring>

#include "keystone/framework/IPConfig.h"
#include "keystone/sessionmanager/ListenManager.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "support/TestNetns.h"

using namespace smtest;
using SESSIONMGR::CListenManager;

namespace {

TEST(ListenItems, IdsGrowFromTwoAndRemovalAnswersByKind) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    CListenManager listens;
    ASSERT_FALSE(listens.Init(nullptr, &services));
    ASSERT_TRUE(listens.Init(&services.network(), &services));
    WBASE_NOTIFY notify =
        WBASELIB::MakeFunctionNotify([](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }, 1, 0);
    const uint16_t udpPort = uint16_t(kvtest::freeLoopbackPort(true));
    EXPECT_EQ(listens.AddUdpListen(Loopback(), udpPort, notify, 0), 2u);
    EXPECT_EQ(listens.AddTcpListen(Loopback(), uint16_t(kvtest::freeLoopbackPort()), notify, 1), 3u);
    // A port already bound gives no item and uses up no id.
    EXPECT_EQ(listens.AddUdpListen(Loopback(), udpPort, notify, 1), 0u);
    signed char serverListen = 9;
    EXPECT_NE(listens.GetUdpListenSock(2, serverListen), 0u);
    EXPECT_EQ(serverListen, 0);
    EXPECT_EQ(listens.GetUdpListenSock(3, serverListen), 0u);

    struct Row {
        const char* name;
        bool udp;
        uint32_t id;
        HRESULT expected;
    } rows[] = {
        {"unknown UDP id", true, 99, HRESULT(0x80070057)},
        {"unknown TCP id", false, 99, S_OK},
        {"a TCP id as UDP", true, 3, HRESULT(0x80070057)},
        {"a UDP id as TCP leaves it", false, 2, S_OK},
        {"the UDP id", true, 2, S_OK},
        {"the UDP id again", true, 2, HRESULT(0x80070057)},
        {"the TCP id", false, 3, S_OK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.udp ? listens.RemoveUdpListen(r.id) : listens.RemoveTcpListen(r.id), r.expected);
    }
    // Ids only grow.
    EXPECT_EQ(listens.AddUdpListen(Loopback(), uint16_t(kvtest::freeLoopbackPort(true)), notify, 1), 4u);
    listens.Release();
}

// SessionReq (media, one type offered) to application 0x0102, which nobody registered:
// size 11 | 0 | 0x12 | 1 offered, media | app | requester 9 | type 0.
const std::vector<uint8_t> kReq = {0x00, 0x0b, 0x00, 0x00, 0x12, 0x11, 0x01, 0x02, 0x00, 0x09, 0x00};
// Its answer: SessionAck size 10 | 9 | 0x22 | security 0, refused | no id | 0.
const char* kRefusal = "00 0a 00 09 22 0f 00 00 00 00";

TEST(ListenItems, AFailedServerListenComesBackUnderANewIdAndAClientListenStaysFailed) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    Manager mgr(&services);
    ASSERT_TRUE(mgr.started());
    const uint32_t period = ShortSettings().listenCheckMs;
    struct Row {
        const char* name;
        signed char serverListen;
    } rows[] = {{"server listen", 1}, {"client listen", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint16_t port = uint16_t(kvtest::freeLoopbackPort(true));
        const uint32_t id = mgr->AddUdpListen2(Loopback(), port, r.serverListen);
        ASSERT_NE(id, 0u);
        RawSocket udp(true);
        ASSERT_TRUE(udp.Send(kReq, port));
        ASSERT_EQ(sessiontest::Hex(udp.Receive(10)), kRefusal);

        char made[64];
        std::snprintf(made, sizeof made, "Listen UDP IP 127.0.0.1,Port %d.", int(port));
        const size_t closedBefore = services.log().Count("Listen sock closed");
        ASSERT_TRUE(BreakUdpSocket(port));
        const auto broken = Clock::now();
        ASSERT_TRUE(
            kvtest::waitFor([&] { return services.log().Count("Listen sock closed") > closedBefore; }));
        if (r.serverListen) {
            ASSERT_TRUE(kvtest::waitFor([&] { return services.log().Count(made) == 2; },
                                        milliseconds(3 * period + 2000)));
            EXPECT_LT(Ms(broken, Clock::now()), 3.0 * period + 2000);
            ASSERT_TRUE(udp.Send(kReq, port));
            EXPECT_EQ(sessiontest::Hex(udp.Receive(10)), kRefusal);
            EXPECT_EQ(mgr->RemoveUdpListen(id), HRESULT(0x80070057));
            EXPECT_EQ(mgr->RemoveUdpListen(id + 1), S_OK);
        } else {
            // Three listen checks go by without a new socket.
            EXPECT_TRUE(kvtest::neverWithin([&] { return services.log().Count(made) > 1; },
                                            milliseconds(3 * period)));
            EXPECT_EQ(mgr->RemoveUdpListen(id + 1), HRESULT(0x80070057));
            // Not active any more, but removing it forgets the failed item.
            EXPECT_EQ(mgr->RemoveUdpListen(id), HRESULT(0x80070057));
            ASSERT_TRUE(udp.Send(kReq, port));
            EXPECT_TRUE(udp.Receive(10, 300).empty());
            // No id went to a re-made item.
            const uint32_t next = mgr->AddUdpListen2(Loopback(), uint16_t(kvtest::freeLoopbackPort(true)), 0);
            EXPECT_EQ(next, id + 1);
            EXPECT_EQ(mgr->RemoveUdpListen(next), S_OK);
        }
    }
}

TEST(ListenItems, AddressTextNeedsBothPointersAndRoomForAnEntry) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    Manager mgr(&services);
    ASSERT_TRUE(mgr.started());
    ASSERT_NE(mgr->AddTcpListen2(Loopback(), uint16_t(kvtest::freeLoopbackPort()), 1), 0u);
    char text[64];
    uint32_t length = sizeof text;
    EXPECT_EQ(mgr->GetAddrLink(nullptr, &length, 1, 1), HRESULT(0x80004003));
    EXPECT_EQ(mgr->GetAddrLink(text, nullptr, 1, 1), HRESULT(0x80004003));
    // "TCP:127.0.0.1:NNNNN;" does not fit in 10 bytes.
    std::memset(text, 0x55, sizeof text);
    length = 10;
    EXPECT_EQ(mgr->GetAddrLink(text, &length, 1, 1), S_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(uint8_t(text[1]), 0x55);
}

TEST(ListenItems, AddressTextInANamespaceNamesTheListensAndTheOutsideAddresses) {
    const std::string ip = kvtest::findProgram("ip");
    if (geteuid() != 0 || ip.empty()) GTEST_SKIP() << "needs root and iproute2";
    kvtest::TestNetns ns(ip, "listen", {"10.1.1.5/24"});
    if (!ns.ok()) GTEST_SKIP() << "network namespaces unavailable here";

    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    // The configured list: this machine's veth address and an outside address.
    auto* config = new CIPConfig(nullptr, nullptr);
    config->AddRef();
    ASSERT_EQ(config->SetIPList("10.1.1.5;198.51.100.20", 3), S_OK);
    services.SetIPConfig(config);
    {
        Manager mgr(&services);
        ASSERT_TRUE(mgr.started());

        struct Row {
            const char* name;
            uint32_t capacity;
            signed char withTcp, withUdp;
            const char* expected;
        };
        // One TCP item on 10.1.1.5:8000: its entry, then the configured addresses that are not
        // interface addresses, with its port, as far as they fit (an entry needs its length
        // plus the terminating zero).
        const Row fixed[] = {
            {"both kinds", 100, 1, 1, "TCP:10.1.1.5:8000;TCP:198.51.100.20:8000;UDP:198.51.100.20:8000;"},
            {"TCP only", 100, 1, 0, "TCP:10.1.1.5:8000;TCP:198.51.100.20:8000;"},
            {"last entry one byte short", 62, 1, 1, "TCP:10.1.1.5:8000;TCP:198.51.100.20:8000;"},
            {"room for the first entry", 19, 1, 1, "TCP:10.1.1.5:8000;"},
            {"room for nothing", 10, 1, 1, ""},
        };
        // With a UDP item on any address as well: one entry per configured address and no
        // outside entries.
        const Row any[] = {
            {"any address", 200, 1, 1, "TCP:10.1.1.5:8000;UDP:10.1.1.5:9000;UDP:198.51.100.20:9000;"},
            {"any address, UDP only", 200, 0, 1, "UDP:10.1.1.5:9000;UDP:198.51.100.20:9000;"},
        };
        struct Result {
            std::string text;
            uint32_t length;
            bool sentinelKept;
        };
        std::vector<Result> fixedResults, anyResults;
        std::string failure;
        auto read = [&](const Row* rows, size_t n, std::vector<Result>& out) {
            for (size_t i = 0; i < n; ++i) {
                char buf[256];
                std::memset(buf, 0x55, sizeof buf);
                uint32_t length = rows[i].capacity;
                if (mgr->GetAddrLink(buf, &length, rows[i].withTcp, rows[i].withUdp) != S_OK)
                    failure = "GetAddrLink";
                const bool kept = std::all_of(buf + rows[i].capacity, buf + sizeof buf,
                                              [](char c) { return uint8_t(c) == 0x55; });
                out.push_back({std::string(buf, std::min<size_t>(length, sizeof buf)), length, kept});
            }
        };
        const std::string moved = ns.runInside([&] {
            if (!mgr->AddTcpListen2(inet_addr("10.1.1.5"), 8000, 1)) failure = "TCP listen";
            read(fixed, std::size(fixed), fixedResults);
            if (!mgr->AddUdpListen2(0, 9000, 1)) failure = "UDP listen";
            read(any, std::size(any), anyResults);
        });
        ASSERT_TRUE(moved.empty()) << moved;
        ASSERT_TRUE(failure.empty()) << failure;
        auto check = [](const Row* rows, const std::vector<Result>& results) {
            ASSERT_EQ(results.size() > 0, true);
            for (size_t i = 0; i < results.size(); ++i) {
                SCOPED_TRACE(rows[i].name);
                EXPECT_EQ(results[i].text, rows[i].expected);
                EXPECT_EQ(results[i].length, std::strlen(rows[i].expected));
                EXPECT_TRUE(results[i].sentinelKept);
            }
        };
        check(fixed, fixedResults);
        check(any, anyResults);
        mgr->Stop();
    }
    services.SetIPConfig(nullptr);
    config->Release();
}

}  // namespace
