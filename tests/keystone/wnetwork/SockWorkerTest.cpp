// A socket worker driven with sockets of the test's own over socketpairs.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "keystone/wnetwork/SockWorkThread.h"
#include "support/TestSupport.h"

namespace {

using namespace WNET_NETWORK;

class FakeSock final : public IWSock {
public:
    explicit FakeSock(uint32_t id) : id_(id) {}
    int OnConnect() override {
        ++connects;
        want = WSOCK_WANT_READ;
        return 0;
    }
    int OnRead() override {
        ++reads;
        return onRead ? onRead() : 0;
    }
    int OnWrite() override { return 0; }
    void OnClose() override { ++closes; }
    int GetSocket() override { return fd; }
    void WaitForEmpty() override {}
    uint32_t GetSockID() override { return id_; }
    uint32_t GetEvent() override { return want; }

    std::atomic<int> fd{-1};
    std::atomic<uint32_t> want{WSOCK_WANT_READ};
    std::atomic<int> connects{0}, reads{0}, closes{0};
    std::function<int()> onRead;

private:
    uint32_t id_;
};

// The owner of a socket closes it from another socket's handler and opens it again at once on
// a new connection that gets the same descriptor number, as a busy client's sessions do. What
// the pass polled on the closed descriptor (bytes and a hang-up) must not reach the new
// connection: it used to end it as failed a moment after its connect.
TEST(SockWorker, ASocketOpenedAgainOnTheSameNumberGetsNothingOfTheClosedOne) {
    int a[2], b[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b), 0);
    const int number = b[0];
    int fresh[2] = {-1, -1};
    CSockWorkThread worker;
    FakeSock first(1), second(2);
    first.fd = a[0];
    second.fd = b[0];
    std::atomic<bool> reopened{false};
    first.onRead = [&] {
        char byte;
        [[maybe_unused]] ssize_t n = read(a[0], &byte, 1);
        if (reopened) return 0;
        worker.RemoveSock(1, &second);
        second.fd = -1;
        close(b[0]);
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fresh) != 0) return 0;
        if (fresh[0] != number) {
            dup2(fresh[0], number);
            close(fresh[0]);
            fresh[0] = number;
        }
        second.want = WSOCK_WANT_CONNECT;
        second.fd = number;
        worker.AddSock(1, &second, 0);
        reopened = true;
        return 0;
    };
    // Both ready before the first pass: the first socket's handler runs ahead of the second's.
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_EQ(write(b[1], "y", 1), 1);
    close(b[1]);
    ASSERT_EQ(worker.AddSock(0, &first, 0), 0u);
    ASSERT_EQ(worker.AddSock(1, &second, 0), 0u);
    ASSERT_EQ(worker.Start(), 0u);

    ASSERT_TRUE(kvtest::waitFor([&] { return reopened && second.connects > 0; }, std::chrono::seconds(10)));
    // A pass or two more on the new connection, which has nothing to report.
    ASSERT_EQ(write(a[1], "x", 1), 1);
    ASSERT_TRUE(kvtest::waitFor([&] { return first.reads >= 2; }, std::chrono::seconds(10)));
    worker.Stop();
    EXPECT_EQ(second.closes, 0) << "the new connection was failed with the closed one's hang-up";
    EXPECT_EQ(second.reads, 0);
    EXPECT_EQ(second.connects, 1);
    for (int fd : {a[0], a[1], fresh[0], fresh[1]})
        if (fd >= 0) close(fd);
}

}  // namespace
