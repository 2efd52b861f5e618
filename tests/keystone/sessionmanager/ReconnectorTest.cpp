// The reconnector's stop rule (a stop found at the start of a round ends reconnecting as
// failed and tells the session; a stop during a try tells nobody) and how it reads the
// server's answers, from hand-made SessionAcks on loopback UDP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionReconnector.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/sessionmanager/SessionTestSupport.h"

namespace {

using SESSIONMGR::CSessionReconnector;
using SESSIONMGR::SERVER_ADDR_TCP;
using SESSIONMGR::ServerAddrItem;

class CountingNotify final : public SESSIONMGR::IReconnectorNotify {
public:
    void OnSessionReconnectSucceed(ServerAddrItem&, SESSIONMGR::ISessionSecurity* security,
                                   uint8_t securityType, uint16_t peerLastSeq, uint32_t socketId, uint32_t,
                                   uint16_t) override {
        this->securityType = security ? security->GetSecurityType() : 0xFF;
        reportedType = securityType;
        lastSeq = peerLastSeq;
        sock = socketId;
        SESSIONMGR::CSessionSecurityFacroty::FreeSecurity(security);
        ++succeeded;
    }
    void OnSessionReconnectFailed() override { ++failed; }
    std::atomic<int> succeeded{0}, failed{0};
    // Written before `succeeded` counts up.
    uint8_t securityType = 0xFF, reportedType = 0xFF;
    uint16_t lastSeq = 0;
    uint32_t sock = 0;
};

// A TCP listener on loopback that takes connections into its backlog and never answers.
class SilentListener {
public:
    SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { close(fd_); }
    uint16_t port() const { return port_; }

private:
    int fd_;
    uint16_t port_ = 0;
};

// A UDP server on loopback that waits for the first datagram, keeps it, and answers its sender
// with the given datagrams, one by one.
class ScriptedUdpServer {
public:
    explicit ScriptedUdpServer(std::vector<std::vector<uint8_t>> answers)
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), answers_(std::move(answers)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        if (port_) thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedUdpServer() {
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }
    // The first datagram, as hex; empty until it came.
    std::string first() const { return done_ ? first_ : std::string(); }

private:
    void Serve() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return;
        uint8_t buf[64];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) return;
        first_ = sessiontest::Hex(buf, size_t(n));
        done_ = true;
        for (const auto& answer : answers_)
            sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }

    int fd_;
    uint16_t port_ = 0;
    std::vector<std::vector<uint8_t>> answers_;
    std::string first_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class ReconnectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.started());
        ASSERT_EQ(config_.Init(&services_), S_OK);
        item_.addrType = SERVER_ADDR_TCP;
        item_.ip = htonl(INADDR_LOOPBACK);
        item_.port = listener_.port();
        ASSERT_TRUE(reconnector_.Init(&config_, &notify_));
    }
    void TearDown() override {
        reconnector_.Stop();
        config_.Release();
    }
    bool Start() {
        return reconnector_.Start(&items_, item_, SESSIONTYPE_CONTROL, 7, 1, 0x1000, 0, 0, 60000, 0, 0);
    }

    sessiontest::TestServices services_;
    SESSIONMGR::CGlobalConfig config_;
    SilentListener listener_;
    std::vector<ServerAddrItem> items_;
    ServerAddrItem item_;
    CountingNotify notify_;
    CSessionReconnector reconnector_;
};

TEST_F(ReconnectorTest, AStopFoundAtTheStartOfARoundReportsFailure) {
    reconnector_.SetStop();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(kvtest::waitFor([&] { return notify_.failed == 1; }));
    reconnector_.Stop();
    EXPECT_EQ(notify_.failed, 1);
    EXPECT_EQ(notify_.succeeded, 0);
    // No try was made: the result is -2, and no request went out.
    EXPECT_EQ(
        services_.log().Count("Reconnect server failed,sessionid = 1,dst sessionid = 4096,result = -2."), 1u);
    EXPECT_EQ(services_.log().Count("Start to reconnect server item"), 0u);
}

TEST_F(ReconnectorTest, AStopDuringATryReportsNothing) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(
        kvtest::waitFor([&] { return services_.log().Count("Start to reconnect server item") == 1; }));
    reconnector_.Stop();
    EXPECT_EQ(notify_.failed, 0);
    EXPECT_EQ(notify_.succeeded, 0);
    EXPECT_EQ(services_.log().Count("Reconnect server failed"), 0u);
}

// The reconnector asks to resume session 0x1000 as session 1 (app 7, media, security 0, last
// received 0x0021); each row's server answers with these SessionAcks:
// size 00 0a | requester's id (ours: 00 01) | 0x22 | security(high) result(low) |
// answering side's id (the peer: 10 00) | last sequence number it received.
TEST_F(ReconnectorTest, ReadsTheServersAnswer) {
    struct Row {
        const char* name;
        std::vector<const char*> answers;
        bool succeed;
        uint8_t securityType;  // the acknowledged one, not the one the reconnector started with
        uint16_t lastSeq;
    } rows[] = {
        {"accepted with security 1 and the server's last sequence number",
         {"00 0a 00 01 22 10 10 00 00 42"},
         true,
         1,
         0x0042},
        {"an answer from another peer session id is ignored",
         {"00 0a 00 01 22 10 0b ad 00 09", "00 0a 00 01 22 00 10 00 00 05"},
         true,
         0,
         0x0005},
        {"an answer for another requester is ignored",
         {"00 0a 00 02 22 10 10 00 00 09", "00 0a 00 01 22 00 10 00 00 07"},
         true,
         0,
         0x0007},
        {"an answer of another size is ignored",
         {"00 0b 00 01 22 10 10 00 00 09 00", "00 0a 00 01 22 00 10 00 00 08"},
         true,
         0,
         0x0008},
        {"refused ends reconnecting at once", {"00 0a 00 01 22 0f 10 00 00 00"}, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::vector<uint8_t>> answers;
        for (const char* a : row.answers) answers.push_back(sessiontest::Bytes(a));
        ScriptedUdpServer server(answers);
        ASSERT_NE(server.port(), 0);
        CountingNotify notify;
        CSessionReconnector reconnector;
        ASSERT_TRUE(reconnector.Init(&config_, &notify));
        ServerAddrItem item;
        item.addrType = SESSIONMGR::SERVER_ADDR_UDP;
        item.ip = htonl(INADDR_LOOPBACK);
        item.port = server.port();
        services_.log().Clear();
        ASSERT_TRUE(
            reconnector.Start(&items_, item, SESSIONTYPE_MEDIA, 7, 1, 0x1000, 0, 0x0021, 60000, 0, 0));
        ASSERT_TRUE(kvtest::waitFor([&] { return notify.succeeded + notify.failed == 1; }));
        reconnector.Stop();
        // SessionRereq: size 00 0c | peer's id 10 00 | 0x42 | security 0, media | app 00 07 |
        // our id 00 01 | last received 00 21
        EXPECT_EQ(server.first(), "00 0c 10 00 42 01 00 07 00 01 00 21");
        EXPECT_EQ(services_.log().Count("Start to reconnect server item"), 1u);
        if (row.succeed) {
            ASSERT_EQ(notify.succeeded, 1);
            EXPECT_EQ(int(notify.securityType), int(row.securityType));
            EXPECT_EQ(int(notify.reportedType), int(row.securityType));
            EXPECT_EQ(notify.lastSeq, row.lastSeq);
            services_.network().UDP_Close(notify.sock);
        } else {
            EXPECT_EQ(notify.failed, 1);
            EXPECT_EQ(
                services_.log().Count("Failed to reconnect server item,sessionid = 1,peer sessionid = 4096"),
                1u);
            EXPECT_EQ(services_.log().Count(
                          "Reconnect server failed,sessionid = 1,dst sessionid = 4096,result = -1."),
                      1u);
        }
    }
}

}  // namespace
