// The working threads hand every queued event of a socket to the receiver, in order, keep
// what the receiver keeps, and hold back while paused.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "keystone/sessionmanager/WorkingThread.h"
#include "keystone/sessionmanager/SessionTestSupport.h"

using namespace SESSIONMGR;

namespace {

// Records the text of each UDP datagram the working threads hand over, and can keep the first
// event instead of giving it back. The test binds a socket of the network layer to the UDP notify,
// sends datagrams from a plain socket, and polls the recorded texts. Callbacks and the test's
// polling run on different threads, so the list and the kept pointer are guarded by one mutex.
class Receiver final : public INetworkMsgCallback {
public:
    int OnUdpNetworkMsg(uint32_t, WNET_EVENT* event, signed char& release) override {
        std::lock_guard<std::mutex> g(m_);
        if (event->event == WNET_EVENT_UDP_RECV) {
            texts_.emplace_back(reinterpret_cast<char*>(event->data), event->dataLen);
            if (keepFirst_ && !kept_) {
                kept_ = event;
                // Zero tells the caller not to free this event. The receiver then owns it, and the
                // test frees it later.
                release = 0;
            }
        }
        return 1;
    }
    int OnTcpNetworkMsg(uint32_t, WNET_EVENT*, signed char&) override { return 1; }

    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> g(m_);
        return texts_;
    }
    WNET_EVENT* Kept() {
        std::lock_guard<std::mutex> g(m_);
        return kept_;
    }
    // Takes no lock, so call it before the threads start.
    void KeepFirst() { keepFirst_ = true; }

private:
    std::mutex m_;
    std::vector<std::string> texts_;
    bool keepFirst_ = false;
    WNET_EVENT* kept_ = nullptr;
};

}  // namespace

TEST(WorkingThreads, EventsInOrderKeptEventsAndPause) {
    sessiontest::TestServices services;
    ASSERT_TRUE(services.started());
    // Declared before the thread manager, as the receiver is, so both are destroyed after it.
    WBASELIB::WElementAllocator<WBASE_MSG> messages(10);
    Receiver receiver;
    receiver.KeepFirst();
    CWorkingThreadManager threads;
    ASSERT_TRUE(threads.Start(&services.network(), &receiver, &messages));
    WBASE_NOTIFY tcp{}, udp{};
    threads.GetNotify(tcp, udp);
    const uint16_t port = uint16_t(kvtest::freeLoopbackPort(true));
    const uint32_t sock = services.network().UDP_Create(sessiontest::Ip("127.0.0.1"), port, &udp, 0);
    ASSERT_NE(sock, 0u);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = sessiontest::Ip("127.0.0.1");
    local.sin_port = htons(port);
    nettest::Fd peer(socket(AF_INET, SOCK_DGRAM, 0));
    auto send = [&](const char* text) {
        sendto(peer.get(), text, strlen(text), 0, reinterpret_cast<sockaddr*>(&local), sizeof local);
    };
    send("one");
    send("two");
    send("three");
    ASSERT_TRUE(kvtest::waitFor([&] { return receiver.Texts().size() == 3; }));
    EXPECT_EQ(receiver.Texts(), (std::vector<std::string>{"one", "two", "three"}));
    // The kept event's bytes stay valid until the receiver frees it.
    WNET_EVENT* kept = receiver.Kept();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kept->data), kept->dataLen), "one");
    // Freed through the socket that produced it, while that socket is still open.
    services.network().UDP_FreeMsg(sock, kept);

    threads.GetUdpThread().Pause(1);
    send("four");
    // "four" is already sent, so a count that stays at 3 shows the pause at work. After Pause(0)
    // it must arrive without a further datagram to prompt it.
    EXPECT_TRUE(
        kvtest::neverWithin([&] { return receiver.Texts().size() > 3; }, std::chrono::milliseconds(200)));
    threads.GetUdpThread().Pause(0);
    ASSERT_TRUE(kvtest::waitFor([&] { return receiver.Texts().size() == 4; }));
    EXPECT_EQ(receiver.Texts().back(), "four");

    services.network().UDP_Close(sock);
    threads.Stop();
}
