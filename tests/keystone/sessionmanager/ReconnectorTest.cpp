// The reconnector's stop rule: a stop found at the start of a round ends reconnecting as
// failed and tells the session; a stop during a try tells nobody.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionReconnector.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/sessionmanager/SessionTestSupport.h"

namespace {

using SESSIONMGR::CSessionReconnector;
using SESSIONMGR::ServerAddrItem;
using SESSIONMGR::SERVER_ADDR_TCP;

class CountingNotify final : public SESSIONMGR::IReconnectorNotify {
public:
    void OnSessionReconnectSucceed(ServerAddrItem&, SESSIONMGR::ISessionSecurity* security, uint8_t, uint16_t,
                                   uint32_t, uint32_t, uint16_t) override {
        SESSIONMGR::CSessionSecurityFacroty::FreeSecurity(security);
        ++succeeded;
    }
    void OnSessionReconnectFailed() override { ++failed; }
    std::atomic<int> succeeded{0}, failed{0};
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

}  // namespace
