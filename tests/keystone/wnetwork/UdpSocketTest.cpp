// UDP sockets: ids, the datagram limit, the event-queue pause, multicast membership and the
// proxy refusal, against plain sockets of the test.
#include <fstream>
#include <thread>

#include "NetTestSupport.h"

namespace {

using namespace nettest;

class UdpSocketTest : public NetworkTest {};

// A UDP socket of the test on 127.0.0.1.
struct PosixUdp {
    PosixUdp() : fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        socklen_t len = sizeof a;
        bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    void SendTo(uint16_t to, const std::string& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        a.sin_port = htons(to);
        sendto(fd.get(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::string Receive(int ms = 3000) {
        pollfd p{fd.get(), POLLIN, 0};
        if (poll(&p, 1, ms) != 1) return {};
        char buf[2048];
        ssize_t n = recv(fd.get(), buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    Fd fd;
    uint16_t port = 0;
};

uint16_t FreeUdpPort() {
    return static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
}

TEST_F(UdpSocketTest, IdsMoveOnAndDatagramsStopAt1440Bytes) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    EXPECT_EQ(WNET_UDP_Create(Loopback(), FreeUdpPort(), &n, 0), 1u);
    EXPECT_EQ(WNET_UDP_Close(1), WNET_OK);
    // The cursor has moved past 1: a closed id is not handed out again at once.
    uint32_t id = WNET_UDP_Create(Loopback(), FreeUdpPort(), &n, 0);
    EXPECT_EQ(id, 2u);

    PosixUdp peer;
    std::string over(1441, 'o');
    EXPECT_EQ(WNET_UDP_Send(id, over.data(), static_cast<int>(over.size()), Loopback(), peer.port),
              WNET_INVALID_ARG);
    std::string full(1440, '\0');
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<char>(i * 7);
    EXPECT_EQ(WNET_UDP_Send(id, full.data(), static_cast<int>(full.size()), Loopback(), peer.port), WNET_OK);
    EXPECT_EQ(peer.Receive(), full);
    EXPECT_EQ(peer.Receive(100), "");  // the refused one never left
}

TEST_F(UdpSocketTest, ReadingPausesWhileTheEventQueueIsFullAndResumesOnPop) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    const uint16_t port = FreeUdpPort();
    uint32_t id = WNET_UDP_Create(Loopback(), port, &n, 0);
    ASSERT_NE(id, 0u);
    // A second socket on the same worker. Two datagrams to it, each awaited, mean the worker
    // has finished a whole pass over its sockets after everything sent before them: reading
    // the paused socket would have shown by then.
    const uint16_t probePort = FreeUdpPort();
    const uint32_t probe = WNET_UDP_Create(Loopback(), probePort, &n, 0);
    ASSERT_NE(probe, 0u);
    PosixUdp peer;
    size_t probes = 0;
    auto workerPassed = [&] {
        for (int i = 0; i < 2; ++i) {
            peer.SendTo(probePort, "probe");
            if (!sink_.WaitFor(WNET_EVENT_UDP_RECV, probe, ++probes)) return false;
        }
        return true;
    };
    const size_t highWater = 400;  // 80 % of the 500-event queue
    // In bursts the system's receive buffer holds whole.
    for (size_t i = 0; i < highWater; ++i) {
        peer.SendTo(port, "d" + std::to_string(i));
        if (i % 50 == 49) {
            ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_UDP_RECV, id, i + 1));
        }
    }
    for (size_t i = highWater; i < highWater + 50; ++i) peer.SendTo(port, "d" + std::to_string(i));
    ASSERT_TRUE(workerPassed());
    EXPECT_EQ(sink_.Count(WNET_EVENT_UDP_RECV, id), highWater);

    // One pop makes room for exactly one more datagram, read at once on the popping thread.
    WNET_EVENT* first = WNET_UDP_PopupMsg(id, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first->data), first->dataLen), "d0");
    EXPECT_EQ(first->remotePort, peer.port);
    WNET_UDP_FreeMsg(id, first);
    EXPECT_EQ(sink_.Count(WNET_EVENT_UDP_RECV, id), highWater + 1);
    ASSERT_TRUE(workerPassed());
    EXPECT_EQ(sink_.Count(WNET_EVENT_UDP_RECV, id), highWater + 1);

    size_t popped = 1;
    while (popped < highWater + 50) {
        WNET_EVENT* ev = nullptr;
        if (!kvtest::waitFor([&] { return (ev = WNET_UDP_PopupMsg(id, 0)) != nullptr; })) break;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ev->data), ev->dataLen), "d" + std::to_string(popped));
        WNET_UDP_FreeMsg(id, ev);
        ++popped;
    }
    EXPECT_EQ(popped, highWater + 50);
}

// Whether the loopback device lists `group` (network order) in /proc/net/igmp, where the
// kernel prints each group as the hex of its 32-bit value.
bool LoopbackHasGroup(uint32_t group) {
    std::ifstream in("/proc/net/igmp");
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", group);
    std::string line;
    bool onLoopback = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '\t')
            onLoopback = line.find("\tlo ") != std::string::npos;
        else if (onLoopback && line.find(hex) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(UdpSocketTest, MulticastJoinAndLeaveOnLoopback) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    uint32_t id = WNET_UDP_Create(Loopback(), FreeUdpPort(), &n, 0);
    ASSERT_NE(id, 0u);
    const uint32_t group = Ip("239.1.2.3");
    const bool kernelList = std::ifstream("/proc/net/igmp").good();
    EXPECT_EQ(WNET_UDP_JoinGroup(id, group), WNET_OK);
    if (kernelList) {
        EXPECT_TRUE(LoopbackHasGroup(group));
    }
    EXPECT_EQ(WNET_UDP_JoinGroup(id, group), WNET_SOCKET_ERROR);  // already a member
    EXPECT_EQ(WNET_UDP_LeaveGroup(id, group), WNET_OK);
    EXPECT_FALSE(LoopbackHasGroup(group));
    EXPECT_EQ(WNET_UDP_LeaveGroup(id, group), WNET_SOCKET_ERROR);  // no longer one
    EXPECT_EQ(WNET_UDP_Close(id), WNET_OK);
    EXPECT_EQ(WNET_UDP_JoinGroup(id, group), WNET_FAILED);
    EXPECT_EQ(WNET_UDP_JoinGroup(99999, group), WNET_OUT_OF_RANGE);
}

TEST_F(UdpSocketTest, HttpOrSocks4ProxyRefusesUdpWithALogLine) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    for (uint32_t type : {WNET_PROXY_HTTP, WNET_PROXY_SOCKS4}) {
        SCOPED_TRACE(type);
        WNET_PROXY proxy{};
        proxy.type = type;
        std::snprintf(proxy.host, sizeof proxy.host, "127.0.0.1");
        proxy.port = 3128;
        WNET_SetProxy(&proxy);
        log_.Clear();
        const uint16_t port = FreeUdpPort();
        EXPECT_EQ(WNET_UDP_Create(Loopback(), port, &n, 0), 0u);
        char line[128];
        std::snprintf(line, sizeof line, "Created udp sock failed, bindip = %d, bindport = %d.\n",
                      static_cast<int>(Loopback()), static_cast<int>(port));
        EXPECT_EQ(log_.Count(line), 1u);
    }
    WNET_SetProxy(nullptr);
    EXPECT_NE(WNET_UDP_Create(Loopback(), FreeUdpPort(), &n, 0), 0u);
}

}  // namespace
