// TCP sockets: ids, connect failures and the idle time-out, against plain sockets of the test.
#include <dirent.h>
#include <fcntl.h>
#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "keystone/wnetwork/TcpSock.h"

namespace {

using namespace nettest;

class TcpSocketTest : public NetworkTest {};

uint16_t PortOf(const sockaddr_in& a) {
    return ntohs(a.sin_port);
}

// TCP_NODELAY of this process's descriptor whose local and peer ports are the given ones;
// -1 when no descriptor has them.
int NoDelayOfConnection(uint16_t localPort, uint16_t peerPort) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        const int fd = atoi(entry->d_name);
        if (fd <= 2 || fd == dirfd(dir)) continue;
        sockaddr_in local{}, peer{};
        socklen_t len = sizeof local, peerLen = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 || local.sin_family != AF_INET)
            continue;
        if (PortOf(local) != localPort || PortOf(peer) != peerPort) continue;
        int on = 0;
        socklen_t optLen = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &optLen) == 0) found = on != 0 ? 1 : 0;
        break;
    }
    closedir(dir);
    return found;
}

uint16_t LocalPortOf(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? PortOf(a) : 0;
}

// Small packets sent back to back must not wait for the peer's delayed acknowledgement.
TEST_F(TcpSocketTest, ConnectedAndAcceptedSocketsSendWithoutNagleDelay) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();

    PosixListener listener;
    const uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 0, &n, 0);
    ASSERT_NE(id, 0u);
    Fd served(listener.Accept());
    ASSERT_GE(served.get(), 0);
    sockaddr_in client{};
    socklen_t len = sizeof client;
    ASSERT_EQ(getpeername(served.get(), reinterpret_cast<sockaddr*>(&client), &len), 0);
    EXPECT_EQ(NoDelayOfConnection(PortOf(client), listener.port()), 1);

    const uint16_t port = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    ASSERT_NE(WNET_TCP_AddListen(Loopback(), port, &n), 0u);
    Fd dialled(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    ASSERT_EQ(connect(dialled.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(send(dialled.get(), "hello", 5, MSG_NOSIGNAL), 5);
    const uint16_t dialledPort = LocalPortOf(dialled.get());
    // The accepted side is made by the listening thread once the first bytes are in.
    EXPECT_TRUE(kvtest::waitFor([&] { return NoDelayOfConnection(port, dialledPort) == 1; }));
}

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

// The idle check reads its clock, then looks at each socket's last activity, which a worker may
// have noted a millisecond later: such a socket is busy, not idle for 49 days.
TEST(TcpSocketIdle, ActivityNewerThanTheChecksClockIsNoIdleTime) {
    WNET_NETWORK::CTcpSock sock;  // last activity at 0, the default idle limit
    const uint32_t limit = WNET_NETWORK::kTcpDefaultIdleTimeoutMs;
    EXPECT_FALSE(sock.IsTimeout(limit - 1));
    EXPECT_TRUE(sock.IsTimeout(limit));
    EXPECT_FALSE(sock.IsTimeout(uint32_t(-1))) << "a clock reading 1 ms before the last activity";
}

// A worker in the middle of a wait watches a socket added meanwhile at once: its connect and
// its first datagram are reported long before that wait would end.
TEST_F(TcpSocketTest, SocketsAddedDuringAWorkersWaitAreServedAtOnce) {
    // Long against the bounds below, short enough for the accept thread's last wait at the end.
    timings_.pollWaitMs = 4000;
    const auto bound = std::chrono::milliseconds(2000);
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    // Starts the TCP and UDP workers, which then sit in their long waits.
    PosixListener first;
    ASSERT_NE(WNET_TCP_Connect(Loopback(), first.port(), 0, &n, 0), 0u);
    Fd firstServed(first.Accept());
    const uint16_t warmPort = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    ASSERT_NE(WNET_UDP_Create(Loopback(), warmPort, &n, 0), 0u);
    ASSERT_TRUE(kvtest::waitFor([] { return kvtest::threadsPolling() >= 2; }));

    PosixListener listener;
    const uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 0, &n, 0);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_CONNECTED, id, 1, bound));

    const uint16_t udpPort = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    const uint32_t udpId = WNET_UDP_Create(Loopback(), udpPort, &n, 0);
    ASSERT_NE(udpId, 0u);
    char datagram[] = "ping";
    ASSERT_EQ(WNET_UDP_Send(udpId, datagram, 4, Loopback(), udpPort), WNET_OK);  // to itself
    EXPECT_TRUE(sink_.WaitFor(WNET_EVENT_UDP_RECV, udpId, 1, bound));
}

}  // namespace

namespace {

uint8_t StreamByte(size_t i) {
    return uint8_t(i * 7 + i / 509);
}

}  // namespace

// Sends answered before the peer reads: what the system cannot take at once waits in the
// send queue, goes out several buffers at a time, and the peer reads one unbroken stream,
// byte for byte in order; a refused send is announced writable once the queue has drained.
TEST_F(TcpSocketTest, QueuedSendsReachThePeerWholeAndInOrder) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    PosixListener listener;
    const uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0);
    ASSERT_NE(id, 0u);
    Fd peer(listener.Accept());
    ASSERT_GE(peer.get(), 0);
    // A small system send buffer makes the layer queue early.
    int small = 8192;
    int smallLen = sizeof small;
    ASSERT_EQ(WNET_TCP_SetParam(id, WNET_PARAM_SYS_SEND_BUF, &small, &smallLen), WNET_OK);

    // Pieces of varied sizes until the socket refuses one (the peer does not read yet).
    std::vector<uint8_t> sent;
    const size_t sizes[] = {1, 999, 4096, 12345, 65535, 3000, 70};
    bool refused = false;
    for (int round = 0; round < 2000 && !refused; ++round) {
        const size_t len = sizes[round % (sizeof sizes / sizeof sizes[0])];
        std::vector<char> piece(len);
        for (size_t i = 0; i < len; ++i) piece[i] = char(StreamByte(sent.size() + i));
        const uint32_t rc = WNET_TCP_Send(id, piece.data(), static_cast<uint32_t>(len));
        if (rc == WNET_WOULD_BLOCK) {
            refused = true;
            break;
        }
        ASSERT_EQ(rc, WNET_OK) << round;
        sent.insert(sent.end(), piece.begin(), piece.end());
    }
    ASSERT_TRUE(refused);

    std::vector<uint8_t> got;
    got.reserve(sent.size());
    kvtest::waitFor(
        [&] {
            uint8_t in[65536];
            for (;;) {
                pollfd p{peer.get(), POLLIN, 0};
                if (poll(&p, 1, 0) != 1) break;
                const ssize_t r = recv(peer.get(), in, sizeof in, 0);
                if (r <= 0) break;
                got.insert(got.end(), in, in + r);
            }
            return got.size() >= sent.size();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "the stream differs";
    EXPECT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_SEND_COMPLETE, id));
    char last = 'z';
    EXPECT_EQ(WNET_TCP_Send(id, &last, 1), WNET_OK);
    WNET_TCP_Close(id);
}

// Sends on many sockets from their own threads while the sockets are closed one by one: a
// close waits for the send under way, and a send after the close finds no socket.
TEST_F(TcpSocketTest, ClosesWaitForSendsUnderWayOnOtherThreads) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    PosixListener listener;
    constexpr int kSockets = 6;
    std::vector<uint32_t> ids;
    std::vector<Fd> peers;
    for (int i = 0; i < kSockets; ++i) {
        const uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0);
        ASSERT_NE(id, 0u);
        ids.push_back(id);
        peers.emplace_back(listener.Accept());
    }
    std::atomic<bool> stop{false};
    std::atomic<int> afterClose{0};
    std::vector<std::atomic<bool>> closed(kSockets);
    std::vector<std::thread> senders;
    for (int i = 0; i < kSockets; ++i)
        senders.emplace_back([&, i] {
            std::vector<char> piece(2048, 'q');
            while (!stop.load()) {
                const bool wasClosed = closed[i].load();
                const uint32_t rc = WNET_TCP_Send(ids[i], piece.data(), static_cast<uint32_t>(piece.size()));
                if (wasClosed && rc == WNET_OK) ++afterClose;
            }
        });
    for (int i = 0; i < kSockets; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // lets the senders run meanwhile
        EXPECT_EQ(WNET_TCP_Close(ids[i]), WNET_OK);
        closed[i] = true;
    }
    stop = true;
    for (auto& t : senders) t.join();
    EXPECT_EQ(afterClose.load(), 0);
}

namespace {

// WaitForEmpty gives a send queue that does not move its second, and returns as soon as the
// queue drains. The test plays the worker: it calls OnWrite itself.
TEST_F(TcpSocketTest, WaitForEmptyEndsWhenTheSendQueueDrainsOrAfterASecond) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    PosixListener listener;
    WNET_NETWORK::CEventTcpSock sock;
    ASSERT_EQ(sock.Init(nullptr), WNET_OK);
    bool connected = false;
    ASSERT_EQ(sock.Connect(Loopback(), listener.port(), 3000, &n, 0, connected), WNET_OK);
    ASSERT_TRUE(connected);
    Fd peer(listener.Accept());
    ASSERT_GE(peer.get(), 0);
    const int fd = sock.GetSocket();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // The peer reads nothing yet: the system buffers fill and the rest waits in the queue.
    const std::string chunk(16384, 'q');
    size_t accepted = 0;
    for (int i = 0; i < 400 && !(sock.GetEvent() & WNET_NETWORK::WSOCK_WANT_WRITE); ++i) {
        ASSERT_EQ(sock.Send(chunk.data(), int(chunk.size())), WNET_OK);
        accepted += chunk.size();
    }
    ASSERT_TRUE(sock.GetEvent() & WNET_NETWORK::WSOCK_WANT_WRITE) << "nothing was queued";

    auto start = std::chrono::steady_clock::now();
    sock.WaitForEmpty();
    const auto stuck = std::chrono::steady_clock::now() - start;
    EXPECT_GE(stuck, std::chrono::milliseconds(999));
    EXPECT_LT(stuck, std::chrono::seconds(20)) << "the wait has no limit";

    std::atomic<int> waiterTid{0};
    std::chrono::steady_clock::time_point waited{};
    std::thread waiter([&] {
        waiterTid = kvtest::currentThreadId();
        sock.WaitForEmpty();
        waited = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(kvtest::waitFor([&] { return waiterTid.load() != 0; }));
    ASSERT_TRUE(kvtest::waitUntilBlocked(waiterTid));
    // Drain: the peer reads everything while the queue is written out.
    size_t read = 0;
    char buf[65536];
    const bool emptied = kvtest::waitFor(
        [&] {
            const ssize_t r = recv(peer.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (r > 0) read += size_t(r);
            return sock.OnWrite() < 0 || !(sock.GetEvent() & WNET_NETWORK::WSOCK_WANT_WRITE);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(0));
    const auto drained = std::chrono::steady_clock::now();
    waiter.join();
    ASSERT_TRUE(emptied);
    ASSERT_FALSE(sock.GetEvent() & WNET_NETWORK::WSOCK_WANT_WRITE) << read << " of " << accepted;
    // Woken by the drain, not by its one-second limit, which would end it about a second
    // after it began to wait.
    EXPECT_LT(waited - drained, std::chrono::milliseconds(500));
    read += ReadSome(peer.get(), accepted - read).size();
    EXPECT_EQ(read, accepted);
    sock.Close();
}

}  // namespace
