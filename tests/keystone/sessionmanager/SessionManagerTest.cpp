// Two session managers on loopback, one accepting, exchanging control and media sessions;
// the routing of the accepting side against plain sockets with bytes written by hand; the
// module's entry points in the framework's registry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <numeric>

#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/sessionmanager/ISessionManager.h"
#include "keystone/sessionmanager/SessionManagerModule.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "platform/Paths.h"

using namespace smtest;
using SESSIONMGR::SessionManagerSettings;

namespace {

constexpr uint16_t kApp = 0x0102;

// Byte i of the transfer.
inline uint8_t StreamByte(uint64_t i) {
    return uint8_t((i * 131 + (i >> 9)) & 0xFF);
}

class TwoManagersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.started());
        ASSERT_TRUE(server_.started());
        ASSERT_TRUE(client_.started());
        tcpPort_ = uint16_t(kvtest::freeLoopbackPort());
        udpPort_ = uint16_t(kvtest::freeLoopbackPort(true));
        ASSERT_NE(server_->AddTcpListen2(Loopback(), tcpPort_, 1), 0u);
        ASSERT_NE(server_->AddUdpListen2(Loopback(), udpPort_, 1), 0u);
        WBASE_NOTIFY notify = serverEvents_.Notify();
        ASSERT_EQ(server_->RegisterApplication(kApp, &notify, 1), S_OK);
    }
    // The managers stop while their clients still listen.
    void TearDown() override {
        client_->Stop();
        server_->Stop();
    }
    std::string Tcp() const { return "TCP:127.0.0.1:" + std::to_string(tcpPort_); }
    std::string Udp() const { return "UDP:127.0.0.1:" + std::to_string(udpPort_); }

    // Opens a session from the client manager; the ids on both ends once both are up.
    std::pair<uint16_t, uint16_t> Open(const std::string& list, SESSIONTYPE type) {
        WBASE_NOTIFY notify = clientEvents_.Notify();
        const size_t accepted = serverEvents_.Count(SESSION_EVENT_ACCEPTED);
        const uint16_t id = client_->CreateSession(list.c_str(), type, kApp, &notify);
        EXPECT_NE(id, 0);
        EXPECT_TRUE(clientEvents_.WaitCount(SESSION_EVENT_CREATED, 1, id));
        EXPECT_TRUE(serverEvents_.WaitCount(SESSION_EVENT_ACCEPTED, accepted + 1));
        const std::vector<Taken> events = serverEvents_.Events();
        uint16_t peer = 0;
        size_t seen = 0;
        for (const Taken& t : events)
            if (t.type == SESSION_EVENT_ACCEPTED && ++seen == accepted + 1) peer = t.sessionId;
        return {id, peer};
    }

    sessiontest::TestServices services_;
    Manager server_{&services_};
    Manager client_{&services_};
    EventClient serverEvents_{server_.get(), false};
    EventClient clientEvents_{client_.get()};
    uint16_t tcpPort_ = 0, udpPort_ = 0;
};

TEST_F(TwoManagersTest, TenMegabytesOverAControlSessionArriveIntactAndInOrder) {
    const auto [id, peer] = Open(Tcp(), SESSIONTYPE_CONTROL);
    ASSERT_NE(peer, 0);
    EXPECT_EQ(clientEvents_.Types(id), (std::vector<uint32_t>{SESSION_EVENT_CREATED}));

    // Every payload is checked against the stream as it is taken.
    std::mutex m;
    uint64_t received = 0;
    size_t packets = 0;
    serverEvents_.SetChecker([&](uint16_t sid, const uint8_t* data, uint32_t length) {
        if (sid != peer) return false;
        std::lock_guard<std::mutex> g(m);
        for (uint32_t i = 0; i < length; ++i)
            if (data[i] != StreamByte(received + i)) return false;
        received += length;
        ++packets;
        return true;
    });

    constexpr uint64_t kTotal = 10ull * 1024 * 1024;
    std::vector<uint8_t> chunk(65528);
    uint64_t sent = 0;
    size_t sends = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (sent < kTotal && Clock::now() < deadline) {
        // Sizes vary so packets end anywhere in the socket's reads.
        const uint32_t length = uint32_t(std::min<uint64_t>(kTotal - sent, 1 + (sends * 7919) % 65528));
        for (uint32_t i = 0; i < length; ++i) chunk[i] = StreamByte(sent + i);
        const size_t writable = clientEvents_.Count(SESSION_EVENT_WRITABLE, id);
        const HRESULT hr = client_->Send(id, reinterpret_cast<char*>(chunk.data()), length);
        if (hr == HRESULT(0x8000000A)) {
            ASSERT_TRUE(clientEvents_.WaitCount(SESSION_EVENT_WRITABLE, writable + 1, id));
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        sent += length;
        ++sends;
    }
    ASSERT_EQ(sent, kTotal);
    EXPECT_TRUE(kvtest::waitFor(
        [&] {
            std::lock_guard<std::mutex> g(m);
            return received >= kTotal;
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(serverEvents_.CheckFailed());
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(packets, sends);
    EXPECT_EQ(services_.log().Count("Lost packet"), 0u);
}

TEST_F(TwoManagersTest, MediaSessionsOverUdpAndTcpCarryDatagramsBothWays) {
    for (const std::string& list : {Udp(), Tcp()}) {
        SCOPED_TRACE(list);
        const auto [id, peer] = Open(list, SESSIONTYPE_MEDIA);
        ASSERT_NE(peer, 0);
        SESSIONINFO info{};
        ASSERT_EQ(client_->GetSessionInfo(id, &info), S_OK);
        EXPECT_EQ(info.tcp, list == Tcp() ? 1u : 0u);
        EXPECT_EQ(info.sessionType, uint32_t(SESSIONTYPE_MEDIA));
        EXPECT_EQ(info.state, uint32_t(SESSION_STATE_CREATED));

        constexpr int kDatagrams = 50;
        for (int k = 0; k < kDatagrams; ++k) {
            std::vector<uint8_t> d(1000, uint8_t(k));
            ASSERT_EQ(client_->Send(id, reinterpret_cast<char*>(d.data()), uint32_t(d.size())), S_OK);
            ASSERT_EQ(server_->Send(peer, reinterpret_cast<char*>(d.data()), 300), S_OK);
            std::this_thread::sleep_for(milliseconds(1));  // paces the datagrams: no receive buffer overflows
        }
        EXPECT_TRUE(serverEvents_.WaitCount(SESSION_EVENT_DATA, kDatagrams, peer));
        EXPECT_TRUE(clientEvents_.WaitCount(SESSION_EVENT_DATA, kDatagrams, id));
        EXPECT_EQ(serverEvents_.DataBytes(peer), size_t(kDatagrams) * 1000);
        int k = 0;
        for (const Taken& t : clientEvents_.Events(id)) {
            if (t.type != SESSION_EVENT_DATA) continue;
            EXPECT_EQ(t.data, std::vector<uint8_t>(300, uint8_t(k))) << k;
            ++k;
        }
        EXPECT_EQ(k, kDatagrams);

        // The client closes: the accepting end hears SessionBye and reports 4099 once.
        EXPECT_EQ(client_->CloseSession(id), S_OK);
        EXPECT_TRUE(serverEvents_.WaitCount(SESSION_EVENT_CLOSED, 1, peer));
        // The later copies of the Bye (UDP sends three) report nothing more.
        EXPECT_TRUE(kvtest::neverWithin([&] { return serverEvents_.Count(SESSION_EVENT_CLOSED, peer) > 1; },
                                        milliseconds(300)));
        EXPECT_EQ(server_->CloseSession(peer), S_OK);
        EXPECT_EQ(client_->CloseSession(id), S_OK);
    }
}

// The accepting side against plain sockets.
class RoutingTest : public ::testing::Test {
protected:
    void Start(const SessionManagerSettings& settings) {
        ASSERT_TRUE(services_.started());
        mgr_.reset(new Manager(&services_, settings));
        ASSERT_TRUE(mgr_->started());
        events_.reset(new EventClient(mgr_->get()));
        tcpPort_ = uint16_t(kvtest::freeLoopbackPort());
        udpPort_ = uint16_t(kvtest::freeLoopbackPort(true));
        ASSERT_NE((*mgr_)->AddTcpListen2(Loopback(), tcpPort_, 1), 0u);
        ASSERT_NE((*mgr_)->AddUdpListen2(Loopback(), udpPort_, 1), 0u);
        WBASE_NOTIFY notify = events_->Notify();
        ASSERT_EQ((*mgr_)->RegisterApplication(kApp, &notify, 1), S_OK);
    }
    void TearDown() override {
        if (mgr_) (*mgr_)->Stop();
        events_.reset();
        mgr_.reset();
    }
    // SessionReq: size 12 | 0 | 0x12 | 2 offered, media | app 0x0102 | requester id | types 0, 1
    static std::vector<uint8_t> MediaReq(uint16_t requester) {
        return {0x00, 0x0c, 0x00, 0x00, 0x12, 0x21, 0x01, 0x02, uint8_t(requester >> 8), uint8_t(requester),
                0x00, 0x01};
    }
    // The local id a SessionAck hands out (bytes 6 and 7), after checking its other bytes:
    // size 10 | requester id | 0x22 | security 1, result | own id | sequence 0.
    static uint16_t AckedId(const std::vector<uint8_t>& ack, uint16_t requester, uint8_t byte5) {
        EXPECT_EQ(ack.size(), 10u);
        if (ack.size() != 10) return 0;
        EXPECT_EQ(sessiontest::Hex(ack.data(), 6),
                  sessiontest::Hex({0x00, 0x0a, uint8_t(requester >> 8), uint8_t(requester), 0x22, byte5}));
        EXPECT_EQ(ack[8], 0);
        EXPECT_EQ(ack[9], 0);
        return uint16_t(ack[6] << 8 | ack[7]);
    }

    sessiontest::TestServices services_;
    std::unique_ptr<Manager> mgr_;
    std::unique_ptr<EventClient> events_;
    uint16_t tcpPort_ = 0, udpPort_ = 0;
};

TEST_F(RoutingTest, ReconnectRequestForAnUnknownSessionIsRefusedAndTheConnectionClosed) {
    Start(ShortSettings());
    RawSocket tcp(false);
    ASSERT_TRUE(tcp.Connect(tcpPort_));
    // SessionRereq: size 12 | peer id 0x7777 | 0x42 | security 1, control | app | own id 5 | last 0
    ASSERT_TRUE(tcp.Send({0x00, 0x0c, 0x77, 0x77, 0x42, 0x10, 0x01, 0x02, 0x00, 0x05, 0x00, 0x00}));
    // SessionAck: to 5, refused (15) with security 0, from the id asked for, sequence 0.
    EXPECT_EQ(sessiontest::Hex(tcp.Receive(10)), "00 0a 00 05 22 0f 77 77 00 00");
    EXPECT_TRUE(tcp.Closed());

    RawSocket udp(true);
    ASSERT_TRUE(udp.Send({0x00, 0x0c, 0x77, 0x77, 0x42, 0x11, 0x01, 0x02, 0x00, 0x06, 0x00, 0x00}, udpPort_));
    EXPECT_EQ(sessiontest::Hex(udp.Receive(10)), "00 0a 00 06 22 0f 77 77 00 00");
}

TEST_F(RoutingTest, RepeatedUdpRequestGetsOneIdAndOnlyItsRequesterConfirmsIt) {
    Start(ShortSettings());
    RawSocket udp(true), stranger(true);
    uint16_t id = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(udp.Send(MediaReq(9), udpPort_));
        const uint16_t acked = AckedId(udp.Receive(10), 9, 0x10);
        if (i == 0) id = acked;
        EXPECT_EQ(acked, id) << i;
    }
    ASSERT_NE(id, 0);
    // SessionActive: size 5 | the new id | 0x62. From another socket it confirms nothing.
    const std::vector<uint8_t> active = {0x00, 0x05, uint8_t(id >> 8), uint8_t(id), 0x62};
    ASSERT_TRUE(stranger.Send(active, udpPort_));
    // The listen socket's datagrams are handled in order: once the stranger's own request is
    // answered, its SessionActive has been dealt with.
    ASSERT_TRUE(stranger.Send(MediaReq(99), udpPort_));
    EXPECT_NE(AckedId(stranger.Receive(10), 99, 0x10), 0);
    EXPECT_EQ(events_->Count(SESSION_EVENT_ACCEPTED), 0u);
    ASSERT_TRUE(udp.Send(active, udpPort_));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_ACCEPTED, 1, id));

    // Data of the new session from the stranger is dropped; the requester's is delivered.
    // SessionData (media): size 9 | id | 0x02 | 4 bytes scrambled with the default key
    // 6b 76 73 31: "abcd" = 61 62 63 64 -> 0a 14 10 55.
    const std::vector<uint8_t> data = {0x00, 0x09, uint8_t(id >> 8), uint8_t(id), 0x02, 0x0a, 0x14,
                                       0x10, 0x55};
    ASSERT_TRUE(stranger.Send(data, udpPort_));
    ASSERT_TRUE(udp.Send(data, udpPort_));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, 1, id));
    ASSERT_TRUE(kvtest::waitFor(
        [&] { return services_.log().Count("Udp packet from foreign address dropped") == 1; }));
    const std::vector<Taken> taken = events_->Events(id);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(std::string(taken[1].data.begin(), taken[1].data.end()), "abcd");
    EXPECT_EQ(services_.log().Count("Udp packet from foreign address dropped"), 1u);

    // User values set while an event waits are the ones it carries when taken.
    events_->SetPaused(true);
    const size_t notified = events_->Notified(id);
    ASSERT_TRUE(udp.Send(data, udpPort_));
    ASSERT_TRUE(kvtest::waitFor([&] { return events_->Notified(id) > notified; }));
    ASSERT_EQ((*mgr_)->SetUserData(id, 11, 22), S_OK);
    ASSERT_TRUE(events_->TakeOne(id));
    EXPECT_EQ(events_->Events(id).back().user1, 11u);
    EXPECT_EQ(events_->Events(id).back().user2, 22u);
}

TEST_F(RoutingTest, SessionIdsAreNotReusedWithinTheGracePeriod) {
    SessionManagerSettings s = ShortSettings();
    s.lastSessionId = 3;
    s.closedGraceMs = 600;
    s.udpAcceptExpiryMs = 60000;
    Start(s);
    RawSocket udp(true);
    std::vector<uint16_t> ids;
    for (uint16_t requester = 1; requester <= 3; ++requester) {
        ASSERT_TRUE(udp.Send(MediaReq(requester), udpPort_));
        ids.push_back(AckedId(udp.Receive(10), requester, 0x10));
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3}));
    // Every id in use: refused (15, no id).
    ASSERT_TRUE(udp.Send(MediaReq(4), udpPort_));
    EXPECT_EQ(AckedId(udp.Receive(10), 4, 0x1f), 0);

    // Session 2 comes up and is closed by its client.
    ASSERT_TRUE(udp.Send({0x00, 0x05, 0x00, 0x02, 0x62}, udpPort_));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_ACCEPTED, 1, 2));
    ASSERT_EQ((*mgr_)->CloseSession(2), S_OK);
    const auto closed = Clock::now();
    // Its SessionBye, three times over UDP: size 5 | requester id 2 | 0x32.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sessiontest::Hex(udp.Receive(10)), "00 05 00 02 32");
    // Until the grace period is over id 2 stays taken (refused: 0x1f); then the next request
    // gets it (accepted: 0x10).
    uint16_t next = 0;
    double waited = 0;
    uint16_t requester = 10;
    // One request every 50 ms until one is accepted.
    EXPECT_TRUE(kvtest::waitFor(
        [&] {
            ++requester;
            if (!udp.Send(MediaReq(requester), udpPort_)) return true;
            const std::vector<uint8_t> ack = udp.Receive(10);
            if (ack.size() != 10u) return true;
            next = AckedId(ack, requester, ack[5] == 0x10 ? 0x10 : 0x1f);
            waited = Ms(closed, Clock::now());
            return next != 0;
        },
        std::chrono::seconds(10), milliseconds(50)));
    EXPECT_EQ(next, 2);
    EXPECT_GE(waited, 600.0);
}

TEST_F(RoutingTest, AnUnconfirmedUdpRequestExpiresAndFreesItsId) {
    SessionManagerSettings s = ShortSettings();
    s.lastSessionId = 1;
    s.udpAcceptExpiryMs = 300;
    s.udpAcceptCheckMs = 50;
    Start(s);
    RawSocket udp(true);
    ASSERT_TRUE(udp.Send(MediaReq(1), udpPort_));
    EXPECT_EQ(AckedId(udp.Receive(10), 1, 0x10), 1);
    ASSERT_TRUE(udp.Send(MediaReq(2), udpPort_));
    EXPECT_EQ(AckedId(udp.Receive(10), 2, 0x1f), 0);
    ASSERT_TRUE(kvtest::waitFor([&] { return services_.log().Count("Udp accept item timeout") == 1; },
                                std::chrono::seconds(3)));
    ASSERT_TRUE(udp.Send(MediaReq(2), udpPort_));
    EXPECT_EQ(AckedId(udp.Receive(10), 2, 0x10), 1);
}

TEST_F(RoutingTest, AResentControlPacketThatArrivedBeforeIsDeliveredOnce) {
    Start(ShortSettings());
    // A control session over TCP: SessionReq size 12 | 0 | 0x12 | 2 offered, control | app |
    // requester id 0x0033 | types 0, 1.
    RawSocket first(false);
    ASSERT_TRUE(first.Connect(tcpPort_));
    ASSERT_TRUE(first.Send({0x00, 0x0c, 0x00, 0x00, 0x12, 0x20, 0x01, 0x02, 0x00, 0x33, 0x00, 0x01}));
    const uint16_t id = AckedId(first.Receive(10), 0x33, 0x10);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_ACCEPTED, 1, id));
    // SessionData number 0: size 11 | id | 0x02 | seq 0 | "wxyz" scrambled: 77 78 79 7a ->
    // 1c 0e 0a 4b.
    const std::vector<uint8_t> packet0 = {
        0x00, 0x0b, uint8_t(id >> 8), uint8_t(id), 0x02, 0x00, 0x00, 0x1c, 0x0e, 0x0a, 0x4b};
    ASSERT_TRUE(first.Send(packet0));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, 1, id));

    // The requester comes back on a new connection before anything was acknowledged:
    // SessionRereq size 12 | id | 0x42 | security 1, control | app | 0x0033 | last 0.
    RawSocket second(false);
    ASSERT_TRUE(second.Connect(tcpPort_));
    ASSERT_TRUE(second.Send(
        {0x00, 0x0c, uint8_t(id >> 8), uint8_t(id), 0x42, 0x10, 0x01, 0x02, 0x00, 0x33, 0x00, 0x00}));
    // Accepted (security 1, result 0), reporting 0 as the last number received.
    EXPECT_EQ(
        sessiontest::Hex(second.Receive(10)),
        sessiontest::Hex({0x00, 0x0a, 0x00, 0x33, 0x22, 0x10, uint8_t(id >> 8), uint8_t(id), 0x00, 0x00}));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_RECONNECTING, 1, id));
    // The requester cannot tell whether packet 0 arrived, so it sends it again, then packet 1.
    std::vector<uint8_t> packet1 = packet0;
    packet1[6] = 0x01;
    std::vector<uint8_t> stream = {0x00, 0x05, uint8_t(id >> 8), uint8_t(id), 0x62};  // SessionActive
    stream.insert(stream.end(), packet0.begin(), packet0.end());
    stream.insert(stream.end(), packet1.begin(), packet1.end());
    ASSERT_TRUE(second.Send(stream));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_DATA, 2, id));
    ASSERT_TRUE(events_->WaitCount(SESSION_EVENT_RECONNECTED, 1, id));
    // The SessionActive that resumes the session comes first; number 1 is acknowledged:
    // SessionDataAck size 8 | 0x0033 | 0x52 | 1 | seq 1. Packet 1 has been handled by then,
    // and so has the copy of packet 0 before it.
    const std::string answer = sessiontest::Hex(second.Receive(64, 1500));
    EXPECT_EQ(answer.rfind("00 05 00 33 62", 0), 0u) << answer;
    EXPECT_NE(answer.find("00 08 00 33 52 01 00 01"), std::string::npos) << answer;
    EXPECT_EQ(events_->Count(SESSION_EVENT_DATA, id), 2u);
    EXPECT_EQ(events_->Types(id),
              (std::vector<uint32_t>{SESSION_EVENT_ACCEPTED, SESSION_EVENT_DATA, SESSION_EVENT_RECONNECTING,
                                     SESSION_EVENT_RECONNECTED, SESSION_EVENT_DATA}));
}

// The module in the framework's registry.
class SessionManagerModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setHomeDirOverride(home_.path());
        platform::setExecutableDirOverride(module_.path());
        std::filesystem::create_directories(home_.path() + "/Documents");
        const ComponentEntry entries[] = {PMDll_FrameWork, PMDll_SessionManager};
        ASSERT_EQ(FWSetComponentEntrys(entries, 2), S_OK);
        ASSERT_EQ(FWSetNetworkService(&CFWNetwork::CreateService), S_OK);
        ASSERT_EQ(FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", L"", &factory_), S_OK);
    }
    void TearDown() override {
        if (factory_) factory_->Release();
        FWReleaseFrameWork();
        EXPECT_EQ(FWSetNetworkService(nullptr), S_OK);
        EXPECT_EQ(FWSetComponentEntrys(nullptr, 0), S_OK);
        EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), 0);
        platform::setExecutableDirOverride("");
        platform::setHomeDirOverride("");
    }
    kvtest::TempDir home_, module_;
    IComponentFactory* factory_ = nullptr;
};

TEST_F(SessionManagerModuleTest, TheFactoryCreatesTheManagerWithBothInterfaces) {
    void* out = nullptr;
    ASSERT_EQ(factory_->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, &out), S_OK);
    auto* mgr = static_cast<ISessionManager2*>(static_cast<IUnknown*>(out));
    void* old = nullptr;
    ASSERT_EQ(mgr->QueryInterface(IID_ISessionManager, &old), S_OK);
    auto* mgr1 = static_cast<ISessionManager*>(static_cast<IUnknown*>(old));

    // Before Start: no listens, no sessions.
    EXPECT_EQ(mgr->AddUdpListen2(Loopback(), uint16_t(kvtest::freeLoopbackPort(true)), 1), 0u);
    EXPECT_EQ(mgr->RemoveUdpListen(2), HRESULT(0x80004003));
    SESSIONMGR::SetSessionManagerSettings(ShortSettings());
    ASSERT_EQ(mgr->Start(), S_OK);
    SESSIONMGR::SetSessionManagerSettings(SessionManagerSettings{});
    // The first listen gets id 2, the next 3; through the old interface too.
    EXPECT_EQ(mgr1->AddUdpListen(Loopback(), uint16_t(kvtest::freeLoopbackPort(true))), 2u);
    EXPECT_EQ(mgr->AddTcpListen2(Loopback(), uint16_t(kvtest::freeLoopbackPort()), 1), 3u);

    auto events = std::make_unique<EventClient>(mgr);
    WBASE_NOTIFY notify = events->Notify();
    EXPECT_EQ(mgr->CreateSession(nullptr, SESSIONTYPE_CONTROL, kApp, &notify), 0);
    EXPECT_EQ(mgr->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_CONTROL, kApp, nullptr), 0);
    // Ids from 1; unknown ids fail per session, answer null events and close quietly.
    const uint16_t id = mgr1->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_CONTROL, kApp, &notify);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(mgr->CreateSession("TCP:127.0.0.1:1", SESSIONTYPE_CONTROL, kApp, &notify), 2);
    char byte = 0;
    EXPECT_EQ(mgr->Send(99, &byte, 1), HRESULT(0x80004005));
    EXPECT_EQ(mgr->GetEvent(99), nullptr);
    EXPECT_EQ(mgr->CloseSession(2), S_OK);
    EXPECT_EQ(mgr->CloseSession(2), S_OK);
    EXPECT_EQ(mgr->GetEvent(2), nullptr);

    SESSIONSRVADDRITEM* items = nullptr;
    EXPECT_EQ(mgr->ParseAndSortAddrLink("tcp:10.0.0.1:443;UDP:10.0.0.1:443;TCP:10.0.0.1:443", 1, 1, nullptr,
                                        &items),
              1u);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0].port, 443);
    EXPECT_EQ(items[0].addrType, 1);
    EXPECT_EQ(mgr->FreeSrvAddrItem(items), S_OK);
    EXPECT_EQ(mgr->ParseAndSortAddrLink("UDP:10.0.0.1:443", 1, 1, nullptr, &items), 0u);

    events.reset();
    EXPECT_EQ(mgr->Stop(), S_OK);
    mgr1->Release();
    mgr->Release();
}

TEST_F(SessionManagerModuleTest, EntryPointsAnswerAsTheRegistryExpects) {
    EXPECT_EQ(PMDll_SessionManager(nullptr), HRESULT(0x80004003));
    ComponentDll table{};
    table.size = kComponentDllExtendedSize;
    EXPECT_EQ(PMDll_SessionManager(&table), HRESULT(0x80004005));
    EXPECT_EQ(table.GetInfo, nullptr);
    table.size = kComponentDllBasicSize;
    ASSERT_EQ(PMDll_SessionManager(&table), S_OK);
    uint32_t version = 0, count = 0, third = 9;
    EXPECT_EQ(table.GetInfo(&version, &count, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(third, 0u);
    const ComponentTemplate* rows = nullptr;
    int32_t n = 0;
    EXPECT_EQ(table.GetComponentObject(&rows, &n), S_OK);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "SessionManager2");
    EXPECT_TRUE(*rows[0].clsid == CLSID_SessionManager2);
    EXPECT_EQ(rows[0].category, nullptr);
    // While the framework lives something is alive.
    EXPECT_EQ(table.CanUnloadNow(), S_FALSE);
    void* out = nullptr;
    EXPECT_EQ(table.CreateComponent(CLSID_FrameWork, IID_IUnknown, nullptr, factory_, &out),
              HRESULT(0x80004005));
    EXPECT_EQ(out, nullptr);
    HRESULT result = S_OK;
    EXPECT_EQ(SESSIONMGR::CWSessionManager::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(SESSIONMGR::CWSessionManager::CreateInstance(nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, HRESULT(0x80004003));
}

}  // namespace
