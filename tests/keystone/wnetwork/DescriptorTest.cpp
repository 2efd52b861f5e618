// Sockets whose descriptors lie above the 1024 that select() could watch.
#include <fcntl.h>
#include <sys/resource.h>

#include "NetTestSupport.h"

namespace {

using namespace nettest;

// Fills the low descriptor numbers with open files, then runs a TCP exchange and a UDP datagram
// through the socket layer. The order matters: the limit is raised first, the fillers are opened
// next, and only then does the layer start, so its sockets get high numbers too. The fillers stay
// open until the test ends.
class DescriptorTest : public NetworkTest {};

TEST_F(DescriptorTest, SocketsAboveDescriptor1024Work) {
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Room for the 1100 fillers, what the process already has open, and the sockets made below.
    const rlim_t needed = 1400;
    if (limit.rlim_cur < needed) {
        ASSERT_GE(limit.rlim_max, needed) << "the hard descriptor limit is below " << needed;
        limit.rlim_cur = needed;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    std::vector<Fd> filler;
    // open() returns the lowest free number, so the fillers close every gap below 1024.
    for (int i = 0; i < 1100; ++i) filler.emplace_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    {
        // Closed again at the end of the block, which gives its number back.
        Fd probe(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GT(probe.get(), 1024);
    }
    StartLayer();
    PosixListener listener;
    WBASE_NOTIFY n = sink_.Notify();
    uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 0, &n, 0);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_CONNECTED, id));
    Fd peer(listener.Accept());
    ASSERT_GT(peer.get(), 1024);
    char hello[] = "hello";
    ASSERT_EQ(WNET_TCP_Send(id, hello, 5), WNET_OK);
    EXPECT_EQ(ReadSome(peer.get(), 5), "hello");
    ASSERT_EQ(send(peer.get(), "world", 5, 0), 5);
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_RECV, id));
    WNET_EVENT* ev = WNET_TCP_PopupMsg(id, 0);
    ASSERT_NE(ev, nullptr);
    // The connect event may still be queued ahead of the data, so other events are freed and
    // skipped.
    while (ev && ev->event != WNET_EVENT_TCP_RECV) {
        WNET_TCP_FreeMsg(id, ev);
        ev = WNET_TCP_PopupMsg(id, 0);
    }
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ev->data), ev->dataLen), "world");
    WNET_TCP_FreeMsg(id, ev);

    const uint16_t udpPort = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    uint32_t udpId = WNET_UDP_Create(Loopback(), udpPort, &n, 0);
    ASSERT_NE(udpId, 0u);
    char datagram[] = "ping";
    ASSERT_EQ(WNET_UDP_Send(udpId, datagram, 4, Loopback(), udpPort), WNET_OK);  // to itself
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_UDP_RECV, udpId));
    ev = WNET_UDP_PopupMsg(udpId, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ev->data), ev->dataLen), "ping");
    WNET_UDP_FreeMsg(udpId, ev);
}

}  // namespace
