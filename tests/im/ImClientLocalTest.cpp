// The protocol client on a loopback connection whose far end the test holds as a plain
// socket: the bytes of a request against a layout worked out by hand, and answers written by
// hand that the client is shown a byte at a time.
#include "im/ImMicroservice.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <string>

#include "im/FakeImShell.h"
#include "im/ImClientIdentifier.h"
#include "im/ImPkgHeader.h"
#include "im/ImQtSupport.h"

using namespace std::chrono_literals;
using imtest::LogCapture;
using imtest::spinUntil;

namespace {

QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Shows bytes to the client's reader as a socket would, keeping what it has not taken yet.
class Feeder {
public:
    explicit Feeder(NetworkService& service) : service_(service) {}
    void feed(const QByteArray& bytes) {
        pending_ += bytes;
        QBuffer in(&pending_);
        in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        service_.processIncoming(in);
        const qint64 taken = in.pos();
        in.close();
        pending_.remove(0, int(taken));
    }

private:
    NetworkService& service_;
    QByteArray pending_;
};

class ImClientLocalTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell.setAccountUserId(12);
        Im::ImPkgHeaderHelper::instance()->setToUserId(0);
        Im::setNetworkInterfaceLister([] { return QList<Im::ImNetworkInterface>(); });
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listener, 1), 0);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        const int near = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(connect(near, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        far = accept(listener, nullptr, nullptr);
        close(listener);
        ASSERT_GE(far, 0);
        client = std::make_unique<ImMicroservice>();
        client->setHeartbeatTime(60000);
        ASSERT_TRUE(client->getTcpSock()->setSocketDescriptor(near));
    }

    void TearDown() override {
        client.reset();
        if (far >= 0) close(far);
        Im::setNetworkInterfaceLister(nullptr);
    }

    // What the client wrote, once `n` bytes are there.
    std::string written(size_t n) {
        std::string out;
        spinUntil([&] {
            client->getTcpSock()->flush();
            pollfd p{far, POLLIN, 0};
            while (out.size() < n && poll(&p, 1, 0) == 1) {
                char buf[4096];
                const ssize_t got = read(far, buf, sizeof buf);
                if (got <= 0) return true;
                out.append(buf, size_t(got));
            }
            return out.size() >= n;
        });
        return QByteArray::fromStdString(out).toHex(' ').toUpper().toStdString();
    }

    imtest::FakeImShell shell;
    std::unique_ptr<ImMicroservice> client;
    int far = -1;
};

TEST_F(ImClientLocalTest, ARequestIsTheHeaderAndTheBodyWorkedOutByHand) {
    ASSERT_TRUE(client->getFriendList(5, 0, 100, 1, [](Im::ImResponseStatus, Im::User::FriendGetListRsp) {}));
    // Header: version 1 | command 522 | packet id 0 | length 8 | from-user 12 | to-user 0 |
    // session 0 | server 0 | status 0.
    // Body FriendGetListReq: 08 05 timestamp 5 | 10 00 index 0 | 18 64 num 100 | 20 01 ftype 1.
    EXPECT_EQ(written(46),
              "01 00 0A 02 00 00 00 00 08 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 00 00 "
              "08 05 10 00 18 64 20 01");
}

TEST_F(ImClientLocalTest, AnAnswerShownAByteAtATimeIsHandledOnceWhole) {
    std::vector<uint32_t> pages;
    ASSERT_TRUE(client->getFriendList(0, 0, 10, 0, [&](Im::ImResponseStatus s, Im::User::FriendGetListRsp m) {
        EXPECT_EQ(s, Im::IM_RESPONSE_SUCCESS);
        pages.push_back(m.index());
    }));
    // version 1 | command 523 | packet id 0 | length 2 | from 0 | to 0 | session 0 | server 0 |
    // status 0 | body 08 07 (index 7)
    const QByteArray answer = hexBytes(
        "0100 0B02 00000000 02000000 0000000000000000 0000000000000000 00000000 00000000 0000"
        "0807");
    ASSERT_EQ(answer.size(), 40);
    Feeder feeder(*client);
    for (int i = 0; i < answer.size(); ++i) {
        feeder.feed(answer.mid(i, 1));
        ASSERT_EQ(pages.size(), i + 1 < answer.size() ? 0u : 1u) << "after byte " << i;
    }
    EXPECT_EQ(pages, std::vector<uint32_t>{7});
}

TEST_F(ImClientLocalTest, APacketOfAnotherCommandUnderTheSameIdLeavesTheTimeOutArmed) {
    LogCapture log;
    client->setTimeoutTime(150);
    int status = -100;
    ASSERT_TRUE(client->getFriendList(
        0, 0, 10, 0, [&](Im::ImResponseStatus s, Im::User::FriendGetListRsp) { status = int(s); }));
    // A chat push (1026) that carries packet id 0, body IMMsgData 08 01 (msgtype 1).
    Feeder(*client).feed(
        hexBytes("0100 0204 00000000 02000000 0000000000000000 0000000000000000 00000000 00000000 0000"
                 "0801"));
    ASSERT_TRUE(spinUntil([&] { return status != -100; }, 3s));
    EXPECT_EQ(status, 3);
}

TEST_F(ImClientLocalTest, AnImplausibleLengthEndsTheConnectionWithoutWaiting) {
    LogCapture log;
    QSignalSpy lost(client.get(), &NetworkService::sig_hostDisconnected);
    // command 1026 | packet id 1 | length FF FF FF FF; nothing follows.
    Feeder(*client).feed(
        hexBytes("0100 0204 01000000 FFFFFFFF 0000000000000000 0000000000000000 00000000 00000000 0000"));
    EXPECT_EQ(client->getTcpSock()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_TRUE(log.contains("announces a body of 4294967295 bytes, over the limit of 4194304")) << log.all();
    // And the far end sees the connection go.
    pollfd p{far, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char c;
    EXPECT_LE(read(far, &c, 1), 0);
}

}  // namespace
