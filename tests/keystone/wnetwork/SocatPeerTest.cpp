// The socket layer against socat on loopback: flow control with a slow reader, writing to a
// peer that has gone, listening with announce-on-first-bytes, and UDP datagrams echoed back.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "NetTestSupport.h"

namespace {

using namespace nettest;

// Each test starts the layer, runs socat as a child process in the opposite role on a free
// loopback port, and checks what the WNET calls return and report. Events are seen in two ways:
// sink_ counts the notifications, while the PopupMsg calls take the records themselves off a
// socket's queue. Every record taken has to be handed back through the matching free call.
class SocatPeerTest : public NetworkTest {
protected:
    // A fatal failure here makes gtest skip the test body, so no test goes on to start a peer with
    // an empty program path.
    void SetUp() override {
        socat_ = kvtest::findProgram("socat");
        ASSERT_FALSE(socat_.empty()) << "socat is not installed (scripts/setup-deps.sh)";
    }

    // Connects to a peer that may still be starting; the first connection that succeeds is
    // the only one the peer serves.
    uint32_t ConnectWhenReady(uint16_t port, WBASE_NOTIFY* notify) {
        uint32_t id = 0;
        // The lambda stores each attempt's result in id, and a failed attempt leaves 0 there. If
        // the wait runs out the caller gets that 0, so it must check the id before using it.
        kvtest::waitFor([&] { return (id = WNET_TCP_Connect(Loopback(), port, 1000, notify, 0)) != 0; });
        return id;
    }

    static long FileSize(const std::string& path) {
        struct stat st {};
        // A file socat has not created yet gives -1, which can't equal a byte count, so a caller
        // polling for a size simply goes on waiting.
        return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
    }

    std::string socat_;
};

TEST_F(SocatPeerTest, SendLimitsAndExactlyOneWritableEventAfterWouldBlock) {
    StartLayer();
    kvtest::TempDir dir;
    const std::string received = dir.file("received");
    const uint16_t port = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    // A reader that keeps its receive window small, so stopping it fills our queue quickly.
    kvtest::PeerProcess reader(
        {socat_, "-u", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,rcvbuf=4096",
         "CREATE:" + received});
    ASSERT_TRUE(reader.started());
    WBASE_NOTIFY n = sink_.Notify();
    uint32_t id = ConnectWhenReady(port, &n);
    ASSERT_NE(id, 0u);
    // With little room in the system's send buffer, less data vanishes into the kernel and the
    // layer's own queue fills sooner.
    int sysBuffer = 4096;
    int length = 4;
    ASSERT_EQ(WNET_TCP_SetParam(id, WNET_PARAM_SYS_SEND_BUF, &sysBuffer, &length), WNET_OK);
    // Stopped, not killed: the connection stays open but nobody reads from it, so sends back up
    // instead of failing.
    ASSERT_EQ(kill(reader.pid(), SIGSTOP), 0);
    nettest::TcpWorkerProbe probe(&n);
    ASSERT_TRUE(probe.ready());

    std::string largest(65535, 'L');
    std::string tooLarge(65536, 'T');
    // The queue still has room here, so the size check answers: 65535 bytes pass, 65536 are
    // refused. The same call further down gets the other answer because the full queue is reported
    // first.
    EXPECT_EQ(WNET_TCP_Send(id, tooLarge.data(), static_cast<int>(tooLarge.size())), WNET_INVALID_ARG);
    ASSERT_EQ(WNET_TCP_Send(id, largest.data(), static_cast<int>(largest.size())), WNET_OK);
    long accepted = static_cast<long>(largest.size());
    std::string chunk(16384, 'c');
    uint32_t rc = WNET_OK;
    // The bound keeps a layer that never blocks from looping forever: 400 chunks of 16384 are
    // 6553600 bytes. Only sends answered with OK are added to accepted, which must match the
    // reader's file later.
    for (int i = 0; i < 400 && rc == WNET_OK; ++i) {
        rc = WNET_TCP_Send(id, chunk.data(), static_cast<int>(chunk.size()));
        if (rc == WNET_OK) accepted += static_cast<long>(chunk.size());
    }
    ASSERT_EQ(rc, WNET_WOULD_BLOCK);
    // Over the queue limit even the largest payload only hears "would block".
    EXPECT_EQ(WNET_TCP_Send(id, tooLarge.data(), static_cast<int>(tooLarge.size())), WNET_WOULD_BLOCK);
    EXPECT_EQ(sink_.Count(WNET_EVENT_TCP_SEND_COMPLETE), 0u);

    ASSERT_EQ(kill(reader.pid(), SIGCONT), 0);
    // Equality, not "at least": a refused send that had queued part of its bytes would make the
    // file longer than accepted.
    EXPECT_TRUE(kvtest::waitFor([&] { return FileSize(received) == accepted; }, std::chrono::seconds(10)));
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_SEND_COMPLETE, id));
    // The count follows the probe instead of the first event, since a duplicate would come later
    // and be missed.
    ASSERT_TRUE(probe.WorkerPassed());
    EXPECT_EQ(sink_.Count(WNET_EVENT_TCP_SEND_COMPLETE, id), 1u);
    std::vector<WNET_EVENT*> events = PopAll(id);
    size_t completes = 0;
    for (WNET_EVENT* ev : events)
        if (ev->event == WNET_EVENT_TCP_SEND_COMPLETE) ++completes;
    EXPECT_EQ(completes, 1u);
    FreeAll(events);
    std::ifstream in(received, std::ios::binary);
    // Only the first 65535 bytes are compared, which shows the big payload went out ahead of the
    // chunks; the rest is covered by the size.
    std::string head(largest.size(), '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, largest);
}

TEST_F(SocatPeerTest, WritingToAPeerThatHasGoneDoesNotEndTheProcess) {
    StartLayer();
    struct sigaction current {};
    // A null new action only reads the current one. Under the default action, a write to a reset
    // connection would kill the test process.
    sigaction(SIGPIPE, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    const uint16_t port = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    kvtest::PeerProcess reader({socat_, "-u",
                                "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
                                "OPEN:/dev/null"});
    WBASE_NOTIFY n = sink_.Notify();
    uint32_t id = ConnectWhenReady(port, &n);
    ASSERT_NE(id, 0u);
    // Leave the peer's close unread so that the writes below meet the reset connection.
    ASSERT_EQ(WNET_TCP_PauseRead(id, 1), WNET_OK);
    reader.stop();  // returns once the peer has ended; the system has closed its end
    char bytes[1024] = {};
    uint32_t rc = WNET_OK;
    // The first writes still succeed; the peer's reset arrives in answer to one of them.
    EXPECT_TRUE(kvtest::waitFor([&] { return (rc = WNET_TCP_Send(id, bytes, sizeof bytes)) != WNET_OK; },
                                std::chrono::seconds(5), std::chrono::milliseconds(10)));
    // Any result but OK ends the wait, including "would block", so the kind of failure is checked
    // separately.
    EXPECT_EQ(rc, WNET_SOCKET_ERROR);
    // The close can only be reported once reading resumes.
    ASSERT_EQ(WNET_TCP_PauseRead(id, 0), WNET_OK);
    EXPECT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_CLOSED, id));
    // The id is still valid after the closed event; the owner has yet to give it up.
    EXPECT_EQ(WNET_TCP_Close(id), WNET_OK);
}

TEST_F(SocatPeerTest, ListeningAnnouncesAConnectionWithItsFirstBytes) {
    StartLayer();
    kvtest::TempDir dir;
    const std::string payload = "0123456789";
    {
        // The inner scope closes and flushes the file before socat opens it.
        std::ofstream out(dir.file("payload"), std::ios::binary);
        out << payload;
    }
    WBASE_NOTIFY n = sink_.Notify();
    const uint16_t port = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    uint32_t listenId = WNET_TCP_AddListen(Loopback(), port, &n);
    ASSERT_EQ(listenId, 1u);
    // The client sends ten bytes and keeps the connection open for a while.
    kvtest::PeerProcess client(
        {socat_, "-u", "-t", "3", "OPEN:" + dir.file("payload"), "TCP4:127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_LISTEN_ACCEPTED, listenId));
    WNET_EVENT* accepted = WNET_TCP_PopupMsg(listenId, 0);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->event, WNET_EVENT_LISTEN_ACCEPTED);
    // Copied out because the record is given back below, while the id is needed to the end of the
    // test.
    const uint32_t sockId = accepted->sockId;
    EXPECT_GE(sockId, 256u);
    EXPECT_EQ(accepted->remoteIp, Loopback());
    EXPECT_EQ(accepted->localPort, port);
    EXPECT_NE(accepted->remotePort, 0);
    WNET_TCP_FreeMsg(listenId, accepted);
    EXPECT_EQ(WNET_TCP_PopupMsg(listenId, 0), nullptr);

    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_TCP_RECV, sockId));
    std::string data;
    // TCP may deliver the ten bytes over several events, so they are gathered until complete. The
    // wait's result is ignored because the comparison below fails on missing bytes.
    kvtest::waitFor([&] {
        while (WNET_EVENT* ev = WNET_TCP_PopupMsg(sockId, 0)) {
            if (ev->event == WNET_EVENT_TCP_RECV) data.append(reinterpret_cast<char*>(ev->data), ev->dataLen);
            WNET_TCP_FreeMsg(sockId, ev);
        }
        return data.size() >= payload.size();
    });
    EXPECT_EQ(data, payload);
    EXPECT_EQ(sink_.Count(WNET_EVENT_LISTEN_ACCEPTED), 1u);
    EXPECT_EQ(WNET_TCP_Close(sockId), WNET_OK);
}

TEST_F(SocatPeerTest, UdpDatagramOfTheLargestSizeComesBackFromAnEchoPeer) {
    StartLayer();
    const uint16_t echoPort = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    kvtest::PeerProcess echo({socat_, "UDP4-LISTEN:" + std::to_string(echoPort) + ",bind=127.0.0.1", "PIPE"});
    ASSERT_TRUE(echo.started());
    WBASE_NOTIFY n = sink_.Notify();
    const uint16_t ownPort = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    uint32_t id = WNET_UDP_Create(Loopback(), ownPort, &n, 9);
    ASSERT_NE(id, 0u);
    std::string datagram(1440, '\0');
    // Values restart after 250, so byte 256 holds 5 and not 0; data shifted by a power of two
    // would not match.
    for (size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<char>(i % 251);
    // The echo peer may still be starting: repeat until the first datagram comes back.
    bool echoed = kvtest::waitFor(
        [&] {
            // Sending must succeed even while nobody listens. Repeats may leave further echoes
            // queued, so only the first is examined.
            EXPECT_EQ(
                WNET_UDP_Send(id, datagram.data(), static_cast<int>(datagram.size()), Loopback(), echoPort),
                WNET_OK);
            return sink_.WaitFor(WNET_EVENT_UDP_RECV, id, 1, std::chrono::milliseconds(100));
        },
        std::chrono::seconds(5), std::chrono::milliseconds(0));
    ASSERT_TRUE(echoed);
    WNET_EVENT* ev = WNET_UDP_PopupMsg(id, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->event, WNET_EVENT_UDP_RECV);
    // Built with an explicit length, as the datagram starts with a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ev->data), ev->dataLen), datagram);
    EXPECT_EQ(ev->remotePort, echoPort);
    EXPECT_EQ(ev->remoteIp, Loopback());
    EXPECT_EQ(ev->localPort, ownPort);
    EXPECT_EQ(ev->userData, 9u);
    WNET_UDP_FreeMsg(id, ev);
    // One byte over the 1440 that just made the round trip.
    std::string over(1441, 'x');
    EXPECT_EQ(WNET_UDP_Send(id, over.data(), static_cast<int>(over.size()), Loopback(), echoPort),
              WNET_INVALID_ARG);
}

}  // namespace
