// Media sessions on a shared local UDP port, as the Python session peer sees them on the
// wire: every packet of both sessions comes from the client listen's port, while a session
// without one has a port of its own.
#include <gtest/gtest.h>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "keystone/sessionmanager/SessionPacket.h"

using namespace smtest;

namespace {

constexpr uint16_t kApp = 0x0102;

TEST(SharedUdpListen, TwoMediaSessionsSendFromTheListensPort) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    sessiontest::SessionPeerProcess peer({"--udp", "127.0.0.1:0"});
    ASSERT_TRUE(peer.ready());
    Manager mgr(&services);
    ASSERT_TRUE(mgr.started());
    EventClient events(mgr.get());
    const uint16_t port = uint16_t(kvtest::freeLoopbackPort(true));
    const uint32_t listen = mgr->AddUdpListen2(Loopback(), port, 0);
    ASSERT_NE(listen, 0u);

    WBASE_NOTIFY notify = events.Notify();
    const std::string item = peer.item("udp");
    const uint16_t a = mgr->CreateSession3(item.c_str(), SESSIONTYPE_MEDIA, kApp, &notify, listen, 0);
    const uint16_t b = mgr->CreateSession3(item.c_str(), SESSIONTYPE_MEDIA, kApp, &notify, listen, 0);
    const uint16_t own = mgr->CreateSession(item.c_str(), SESSIONTYPE_MEDIA, kApp, &notify);
    for (uint16_t id : {a, b, own}) {
        ASSERT_NE(id, 0);
        ASSERT_TRUE(events.WaitCount(SESSION_EVENT_CREATED, 1, id));
    }
    std::vector<uint8_t> payload(100, 0x41);
    for (uint16_t id : {a, b, own})
        ASSERT_EQ(mgr->Send(id, reinterpret_cast<char*>(payload.data()), uint32_t(payload.size())), S_OK);

    // The peer records each datagram with its source: SessionReq (type 1) carries the
    // requester's id in bytes 8-9, SessionData (type 0) the peer's id of its session in
    // bytes 2-3.
    const std::string shared = "127.0.0.1:" + std::to_string(port);
    std::map<int, std::set<std::string>> sourcesByRequester;
    ASSERT_TRUE(kvtest::waitFor([&] {
        size_t data = 0;
        for (const auto& p : peer.Received())
            data += !p.remote.empty() && p.type == SESSIONMGR::SESSION_PACKET_DATA;
        return data >= 3;
    }));
    std::set<std::string> dataSources;
    for (const auto& p : peer.Received()) {
        // Lines without a source are the peer's own notes (payloads, sent packets).
        if (p.remote.empty()) continue;
        const std::vector<uint8_t> bytes = sessiontest::Bytes([&] {
            std::string spaced;
            for (size_t i = 0; i + 1 < p.hex.size(); i += 2) spaced += p.hex.substr(i, 2) + " ";
            return spaced;
        }());
        if (p.type == SESSIONMGR::SESSION_PACKET_REQ && bytes.size() >= 10)
            sourcesByRequester[bytes[8] << 8 | bytes[9]].insert(p.remote);
        if (p.type == SESSIONMGR::SESSION_PACKET_DATA) dataSources.insert(p.remote);
    }
    ASSERT_EQ(sourcesByRequester.size(), 3u);
    EXPECT_EQ(sourcesByRequester[a], std::set<std::string>{shared});
    EXPECT_EQ(sourcesByRequester[b], std::set<std::string>{shared});
    ASSERT_EQ(sourcesByRequester[own].size(), 1u);
    EXPECT_NE(*sourcesByRequester[own].begin(), shared);
    EXPECT_EQ(dataSources, (std::set<std::string>{shared, *sourcesByRequester[own].begin()}));

    SESSIONINFO info{};
    for (uint16_t id : {a, b}) {
        ASSERT_EQ(mgr->GetSessionInfo(id, &info), S_OK);
        EXPECT_EQ(info.localPort, port);
    }
    mgr->Stop();
}

}  // namespace
