// Address lists into candidates (literal addresses, names from the hosts file and from a
// resolver of the test's), the name cache's lifetime on a clock the test moves, and the
// order of candidates.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/MsgWriter.h"
#include "keystone/sessionmanager/ServerSelector.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "platform/Clock.h"

using namespace SESSIONMGR;
using sessiontest::Ip;

namespace {

struct Expected {
    uint16_t type;
    const char* ip;
    uint16_t port;
    uint8_t domain;
};

struct ParseRow {
    const char* text;
    uint32_t accept;
    std::vector<Expected> items;
};

class ServerAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(selector_.Init(&services_.network(), &writer_, &messages_));
        // "localhost" comes from the hosts file through the system resolver; the other
        // names are the test's own.
        selector_.GetDomainCache().SetResolver([this](const char* name, uint32_t& ip) {
            ++resolved_[name];
            if (std::string(name) == "localhost") return CDomainCache::SystemResolve(name, ip);
            auto it = names_.find(name);
            if (it == names_.end()) return false;
            ip = Ip(it->second.c_str());
            return true;
        });
    }
    void TearDown() override { selector_.Release(); }

    sessiontest::TestServices services_{false};
    CMsgWriter writer_;
    WBASELIB::WElementAllocator<WBASE_MSG> messages_{10};
    CServerSelector selector_;
    std::map<std::string, std::string> names_ = {{"media.example.test", "10.1.2.3"}};
    std::map<std::string, int> resolved_;
};

ServerAddrItem Candidate(uint32_t ping, uint16_t type = SERVER_ADDR_TCP, uint8_t domain = 0,
                         uint8_t preferred = 0, uint8_t reachable = 1) {
    ServerAddrItem a;
    a.ping = ping;
    a.addrType = type;
    a.domain = domain;
    a.preferred = preferred;
    a.bAbleConnected = reachable;
    return a;
}

}  // namespace

TEST_F(ServerAddressTest, ParsesAddressLists) {
    const ParseRow rows[] = {
        // The third item repeats the first.
        {"tcp:10.0.0.1:443;UDP:10.0.0.1:443;TCP:10.0.0.1:443",
         3,
         {{SERVER_ADDR_TCP, "10.0.0.1", 443, 0}, {SERVER_ADDR_UDP, "10.0.0.1", 443, 0}}},
        // Port 0, and no port at all.
        {"TCP:10.0.0.1:0;TCP:10.0.0.2", 3, {}},
        {"UDP:10.0.0.1:5000;TCP:10.0.0.2:80", 1, {{SERVER_ADDR_TCP, "10.0.0.2", 80, 0}}},
        {"HTTP:10.0.0.3:8080;;ftp:10.0.0.4:21;nocolon;Udp:10.0.0.5:9",
         7,
         {{SERVER_ADDR_HTTP, "10.0.0.3", 8080, 0}, {SERVER_ADDR_UDP, "10.0.0.5", 9, 0}}},
        {"TCP:localhost:1089", 1, {{SERVER_ADDR_TCP, "127.0.0.1", 1089, 1}}},
        // An unresolvable name drops only its own item; a literal and a name for the same
        // server become one candidate that came from a name.
        {"TCP:no-such-host.test:80;TCP:10.1.2.3:81;TCP:media.example.test:81",
         1,
         {{SERVER_ADDR_TCP, "10.1.2.3", 81, 1}}},
        // Address 0 ("0", "0.0.0.0") names no server: a connect to it reaches this machine.
        {"TCP:0:80;TCP:0.0.0.0:81;TCP:10.0.0.1:82", 1, {{SERVER_ADDR_TCP, "10.0.0.1", 82, 0}}},
        // A port beyond 16 bits is no port.
        {"TCP:10.0.0.1:70000;TCP:10.0.0.1:65535", 1, {{SERVER_ADDR_TCP, "10.0.0.1", 65535, 0}}},
        {"", 7, {}},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<ServerAddrItem> items(1);  // emptied first
        EXPECT_EQ(selector_.ParseServerAddr(row.text, items, row.accept), !row.items.empty());
        ASSERT_EQ(items.size(), row.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].addrType, row.items[i].type);
            EXPECT_EQ(items[i].ip, Ip(row.items[i].ip));
            EXPECT_EQ(items[i].port, row.items[i].port);
            EXPECT_EQ(items[i].domain, row.items[i].domain);
            EXPECT_EQ(items[i].ping, kPingNotMeasured);
            EXPECT_EQ(items[i].bAbleConnected, 1);
        }
    }

    // Behind a proxy only a leading name is resolved here; the proxy resolves the others.
    resolved_.clear();
    WNET_PROXY proxy{};
    proxy.type = WNET_PROXY_HTTP;
    WNET_SetProxy(&proxy);
    std::vector<ServerAddrItem> items;
    EXPECT_TRUE(
        selector_.ParseServerAddr("TCP:media.example.test:1;TCP:10.0.0.9:2;TCP:localhost:3", items, 1));
    WNET_SetProxy(nullptr);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].ip, Ip("10.1.2.3"));
    EXPECT_EQ(items[1].ip, Ip("10.0.0.9"));
    EXPECT_EQ(resolved_.count("localhost"), 0u);
}

TEST_F(ServerAddressTest, NamesAreResolvedAgainAfterFiveMinutes) {
    platform::SyntheticClock clock(platform::SystemClock().monotonicUs());
    platform::setClock(&clock);
    CDomainCache& cache = selector_.GetDomainCache();

    EXPECT_EQ(cache.GetDomainIP("media.example.test"), Ip("10.1.2.3"));
    clock.advanceUs(200'000'000);  // 200 s: from the cache
    names_["media.example.test"] = "10.9.9.9";
    EXPECT_EQ(cache.GetDomainIP("media.example.test"), Ip("10.1.2.3"));
    EXPECT_EQ(resolved_["media.example.test"], 1);
    clock.advanceUs(100'000'000);  // 300 s after the resolution: asked again
    EXPECT_EQ(cache.GetDomainIP("media.example.test"), Ip("10.9.9.9"));
    EXPECT_EQ(resolved_["media.example.test"], 2);

    // A name that stops resolving is dropped from the cache.
    clock.advanceUs(300'000'000);
    names_.erase("media.example.test");
    EXPECT_EQ(cache.GetDomainIP("media.example.test"), 0xFFFFFFFFu);
    EXPECT_EQ(services_.log().Count("Resolve Domain Failed: 4294967295."), 1u);
    names_["media.example.test"] = "10.1.2.3";
    EXPECT_EQ(cache.GetDomainIP("media.example.test"), Ip("10.1.2.3"));
    EXPECT_EQ(resolved_["media.example.test"], 4);
    EXPECT_EQ(cache.GetDomainIP(nullptr), 0u);
    platform::setClock(nullptr);
}

TEST(ServerOrder, Rules) {
    struct Row {
        const char* name;
        ServerAddrItem first, second;  // the expected order
        uint16_t order;
    } rows[] = {
        {"lower ping first", Candidate(20), Candidate(30), kSortTcpFirst},
        {"a named server within twice the other's ping", Candidate(30, SERVER_ADDR_TCP, 1), Candidate(20),
         kSortTcpFirst},
        {"a named server beyond twice the other's ping", Candidate(20), Candidate(41, SERVER_ADDR_TCP, 1),
         kSortTcpFirst},
        {"a literal address below half the named one's", Candidate(10), Candidate(25, SERVER_ADDR_TCP, 1),
         kSortTcpFirst},
        {"a literal address not below half the named one's", Candidate(25, SERVER_ADDR_TCP, 1), Candidate(15),
         kSortTcpFirst},
        {"preferred before ping", Candidate(kPingNotMeasured, SERVER_ADDR_TCP, 0, 1), Candidate(10),
         kSortTcpFirst},
        {"reachable before ping", Candidate(500), Candidate(10, SERVER_ADDR_TCP, 0, 0, 0), kSortTcpFirst},
        {"preferred before reachable", Candidate(10, SERVER_ADDR_TCP, 0, 1, 0), Candidate(10), kSortTcpFirst},
        {"media: UDP before ping", Candidate(500, SERVER_ADDR_UDP), Candidate(10, SERVER_ADDR_TCP),
         kSortUdpFirst},
        {"control: UDP last", Candidate(10, SERVER_ADDR_TCP), Candidate(5, SERVER_ADDR_UDP), kSortTcpFirst},
        {"neither UDP: by ping", Candidate(10, SERVER_ADDR_HTTP), Candidate(20, SERVER_ADDR_TCP),
         kSortUdpFirst},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (bool swapped : {false, true}) {
            std::vector<ServerAddrItem> items = swapped ? std::vector<ServerAddrItem>{r.second, r.first}
                                                        : std::vector<ServerAddrItem>{r.first, r.second};
            CServerSelector::SortItems(items, r.order);
            EXPECT_EQ(items[0].ping, r.first.ping);
            EXPECT_EQ(items[0].addrType, r.first.addrType);
            EXPECT_EQ(items[0].bAbleConnected, r.first.bAbleConnected);
        }
    }

    // Mixed names and literals give no strict order; sorting stays sound and keeps every item.
    std::vector<ServerAddrItem> mixed;
    for (uint32_t i = 0; i < 40; ++i)
        mixed.push_back(Candidate(7 + (i * 37) % 90, SERVER_ADDR_TCP, uint8_t(i % 2)));
    CServerSelector::SortItems(mixed, kSortTcpFirst);
    EXPECT_EQ(mixed.size(), 40u);
}
