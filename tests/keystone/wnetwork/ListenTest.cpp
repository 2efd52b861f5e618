// TCP listening: silent connections are dropped without a word to the owner, and the
// number of listening sockets is bounded.
#include "NetTestSupport.h"

namespace {

using namespace nettest;

class ListenTest : public NetworkTest {};

// A blocking client connection to 127.0.0.1:port.
int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(ListenTest, AClientThatSendsNothingIsClosedWithoutAnEvent) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    const uint16_t port = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    uint32_t listenId = WNET_TCP_AddListen(Loopback(), port, &n);
    ASSERT_EQ(listenId, 1u);
    uint32_t acceptMs = 150;
    int length = 4;
    ASSERT_EQ(WNET_TCP_SetParam(listenId, WNET_PARAM_ACCEPT_TIMEOUT, &acceptMs, &length), WNET_OK);
    auto start = std::chrono::steady_clock::now();
    Fd client(ConnectTo(port));
    ASSERT_GE(client.get(), 0);
    EXPECT_TRUE(PeerClosed(client.get()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(acceptMs - 20));
    EXPECT_TRUE(kvtest::waitFor([&] { return log_.Count("Accept item timeout") == 1; }));
    EXPECT_TRUE(sink_.Events().empty());
    EXPECT_EQ(WNET_TCP_PopupMsg(listenId, 0), nullptr);
    // The dropped connection's socket is gone from the TCP table.
    char byte = 'x';
    EXPECT_EQ(WNET_TCP_Send(256, &byte, 1), WNET_FAILED);
}

TEST_F(ListenTest, SixtyThreeListeningSocketsAtMost) {
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    for (uint32_t expected = 1; expected <= 63; ++expected) {
        uint32_t id = 0;
        // A free port can be taken by someone else before the bind; try another then.
        for (int attempt = 0; attempt < 5 && id == 0; ++attempt)
            id = WNET_TCP_AddListen(Loopback(), static_cast<uint16_t>(kvtest::freeLoopbackPort()), &n);
        ASSERT_EQ(id, expected);
    }
    EXPECT_EQ(WNET_TCP_AddListen(Loopback(), static_cast<uint16_t>(kvtest::freeLoopbackPort()), &n), 0u);
    EXPECT_EQ(WNET_TCP_RemoveListen(5), WNET_OK);
    EXPECT_EQ(WNET_TCP_RemoveListen(5), WNET_FAILED);
    EXPECT_EQ(WNET_TCP_AddListen(Loopback(), static_cast<uint16_t>(kvtest::freeLoopbackPort()), &n), 5u);
    uint64_t wide = 1000;
    int length = 8;
    EXPECT_EQ(WNET_TCP_SetParam(5, WNET_PARAM_ACCEPT_TIMEOUT, &wide, &length), WNET_FAILED);
}

}  // namespace
