// The reconnector's loop over UDP against the Python session peer: a peer that answers every
// SessionRereq with a SessionAck the session must ignore wakes the reconnector each time, and
// still the request goes out at most once per wait period (counted on the wire by the peer).
#include <gtest/gtest.h>

#include <algorithm>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "keystone/sessionmanager/SessionPacket.h"

using namespace smtest;

namespace {

TEST(ReconnectLoopPeer, AReconnectingUdpSessionSendsAtMostOneRereqPerWaitPeriod) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    // Silent until resumed, so the session's receive time-out breaks it; every SessionRereq is
    // answered with a decoy.
    DataPeer peer({"--udp", "127.0.0.1:0/silent=first,rereq=decoy"});
    ASSERT_TRUE(peer.ready());
    SESSIONMGR::SessionManagerSettings settings = ShortSettings();
    settings.connect.reconnectWaitMs = 100;
    settings.connect.reconnectTryMs = 700;
    settings.connect.reconnectPauseMs = 150;
    Manager mgr(&services, settings);
    ASSERT_TRUE(mgr.started());
    EventClient client(mgr.get());
    WBASE_NOTIFY notify = client.Notify();
    const uint16_t id = mgr->CreateSession(peer.item("udp").c_str(), SESSIONTYPE_MEDIA, 5, &notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(client.WaitCount(SESSION_EVENT_CREATED, 1, id));
    // Reconnection gives up three time-outs (1800 ms) after the disconnection.
    ASSERT_EQ(mgr->SetSessionTimeout(id, 600), S_OK);
    ASSERT_TRUE(client.WaitCount(SESSION_EVENT_RECONNECTING, 1, id, milliseconds(3000)));
    ASSERT_TRUE(client.WaitCount(SESSION_EVENT_CLOSED, 1, id, milliseconds(5000)));
    EXPECT_EQ(client.Types(id), (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_RECONNECTING,
                                                       SESSION_EVENT_CLOSED}));

    std::vector<double> times;
    for (const PeerRecord& r : peer.Received(SESSIONMGR::SESSION_PACKET_REREQ)) times.push_back(r.t);
    std::sort(times.begin(), times.end());
    // Each try sends at once and again after each wait: a few per try, over two tries or more.
    ASSERT_GE(times.size(), 4u);
    EXPECT_LE(times.size(), 30u);
    // The peer stamps each request when it reads it: a busy machine can bunch two, never
    // many. Resent on every wake-up, nearly every gap would be a round trip of the decoy.
    size_t bunched = 0;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] - times[i - 1] < 0.05) ++bunched;
    EXPECT_LE(bunched, 2u) << times.size() << " requests";
    // The reconnector's UDP events went back through the UDP function.
    EXPECT_EQ(services.network().MismatchedFrees(), 0u);
}

}  // namespace
