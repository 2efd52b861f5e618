// TCP sockets: ids, connect failures and the idle time-out, against plain sockets of the test.
#include "NetTestSupport.h"

namespace {

using namespace nettest;

class TcpSocketTest : public NetworkTest {};

TEST_F(TcpSocketTest, IdsStartAt256AndAClosedIdWaitsBehindFreshOnes) {
    StartLayer();
    PosixListener listener;
    WBASE_NOTIFY n = sink_.Notify();
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0), 256u);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0), 257u);
    EXPECT_EQ(WNET_TCP_Close(256), WNET_OK);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0), 258u);
    // Listen ids and TCP ids are separate spaces; an id outside the table logs nothing.
    char byte = 'x';
    EXPECT_EQ(WNET_TCP_Send(5, &byte, 1), WNET_OUT_OF_RANGE);
    log_.Clear();
    EXPECT_EQ(WNET_TCP_PopupMsg(999999, 0), nullptr);
    EXPECT_EQ(log_.Count("PopupMsg Failed"), 0u);
    EXPECT_EQ(WNET_TCP_PopupMsg(256, 0), nullptr);
    EXPECT_EQ(log_.Count("PopupMsg Failed,Not Found Sock 256."), 1u);
}

TEST_F(TcpSocketTest, IdsStayInsideTheMaximumAndAFreedOneIsFound) {
    StartLayer(1, 0, 3, 0);
    PosixListener listener;
    WBASE_NOTIFY n = sink_.Notify();
    for (uint32_t id = 256; id < 259; ++id)
        EXPECT_EQ(WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0), id);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0), 0u);
    // All three ids are given out; the freed one is the only one left and must be found
    // although never-used pooled sockets come first.
    EXPECT_EQ(WNET_TCP_Close(257), WNET_OK);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0), 257u);
}

TEST_F(TcpSocketTest, ConnectToAClosedPortFailsAndNeverReportsConnected) {
    StartLayer();
    const uint16_t closedPort = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    struct Case {
        uint32_t timeoutMs;
        bool socketExpected;  // asynchronous: a socket that reports 0x1001
    };
    for (const Case& c : {Case{0, true}, Case{3000, false}, Case{WNET_TIMEOUT_NEVER, false}}) {
        SCOPED_TRACE(c.timeoutMs);
        EventSink sink;
        WBASE_NOTIFY n = sink.Notify();
        uint32_t id = WNET_TCP_Connect(Loopback(), closedPort, c.timeoutMs, &n, 42);
        if (c.socketExpected) {
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(sink.WaitFor(WNET_EVENT_TCP_CONNECT_FAILED, id));
            std::vector<WNET_EVENT*> events = PopAll(id);
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0]->event, WNET_EVENT_TCP_CONNECT_FAILED);
            EXPECT_EQ(events[0]->userData, 42u);
            FreeAll(events);
            char byte = 'x';
            EXPECT_EQ(WNET_TCP_Send(id, &byte, 1), WNET_NOT_CONNECTED);
            EXPECT_EQ(WNET_TCP_Close(id), WNET_OK);
        } else {
            EXPECT_EQ(id, 0u);
        }
        EXPECT_EQ(sink.Count(WNET_EVENT_TCP_CONNECTED), 0u);
    }
}

TEST_F(TcpSocketTest, IdleTimeoutClosesTheSocketAndReportsIt) {
    StartLayer();
    PosixListener listener;
    WBASE_NOTIFY n = sink_.Notify();
    uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 0, &n, 7);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_CONNECTED, id));
    Fd peer(listener.Accept());
    ASSERT_GE(peer.get(), 0);
    uint32_t idleMs = 150;
    int length = 4;
    auto set = std::chrono::steady_clock::now();
    ASSERT_EQ(WNET_TCP_SetParam(id, WNET_PARAM_IDLE_TIMEOUT, &idleMs, &length), WNET_OK);
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_CLOSED, id));
    EXPECT_GE(std::chrono::steady_clock::now() - set, std::chrono::milliseconds(idleMs - 20));
    EXPECT_TRUE(PeerClosed(peer.get()));
    EXPECT_GE(log_.Count("sock timeout,sock = "), 1u);
    std::vector<WNET_EVENT*> events = PopAll(id);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->event, WNET_EVENT_TCP_CONNECTED);
    EXPECT_EQ(events[1]->event, WNET_EVENT_TCP_CLOSED);
    EXPECT_EQ(events[1]->userData, 7u);
    EXPECT_EQ(events[1]->remotePort, listener.port());
    FreeAll(events);
    EXPECT_EQ(sink_.Count(WNET_EVENT_TCP_CLOSED, id), 1u);
}

}  // namespace
