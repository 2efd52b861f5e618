// The whiteboard's session client handing its nodes to the main thread through the
// application's hand-off, with the real session manager against
// service/servers/whiteboard_server.py, while no meeting window exists: every node dropped comes
// back to the client's pool (under ASan with the leak check, nothing of the client stays
// behind), and the session's creation is still handled, so that the whiteboard logs in once a
// window is there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>

#include "BridgeTestWindow.h"
#include "app/shell/UiThreadBridge.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "whiteboard/sync/ClientSocket.h"
#include "whiteboard/sync/peer/WBPeerRig.h"

namespace {

using std::chrono::seconds;

int IgnoreEvent(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

class BridgeWhiteboardTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.started());
        ASSERT_TRUE(manager.started());
        ASSERT_TRUE(server.ready());
        ClientSocketSettings settings;
        settings.workerWaitMs = 50;
        client = std::make_unique<ClientSocket>(settings);
        const WBASE_NOTIFY events = WBASELIB::MakeFunctionNotify(&IgnoreEvent, 204, 0);
        ASSERT_TRUE(client->Initialized(manager.get(), &services, nullptr, events, &birdgeMsgToUiThread));
    }
    void TearDown() override {
        client.reset();
        // What the hand-off still holds for the main thread.
        for (int spin = 0; spin < 5; ++spin) QCoreApplication::processEvents();
    }

    bool Create() {
        return client->Create(&login.document, login.userId, login.checkCode, 30, server.link().c_str());
    }
    // Turns the main thread until `done` holds (bounded).
    static bool Until(const std::function<bool()>& done) {
        return kvtest::waitFor(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            seconds(10), std::chrono::milliseconds(2));
    }

    sessiontest::TestServices services{true};
    smtest::Manager manager{&services};
    wbpeer::WBServer server;
    wbpeer::Login login;
    std::unique_ptr<ClientSocket> client;
};

TEST_F(BridgeWhiteboardTest, ASessionCreatedBeforeTheWindowStillLogsIn) {
    const uint64_t dropped = droppedUiThreadMessages();
    ASSERT_TRUE(Create());
    // Create's own notice and the session's creation reach no window. The main thread stops
    // turning at once, so the login's answer has not been handed on yet.
    ASSERT_TRUE(Until([&] { return droppedUiThreadMessages() >= dropped + 2; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return server.received(0x1500).size() == 1; }, seconds(10)))
        << "the login never went out";

    kvtest::TestMeetingWindow window;
    ASSERT_TRUE(Until([&] { return client->IsWBLogin(); }));
    EXPECT_EQ(client->GetWBServerStatus(), 5);
}

TEST_F(BridgeWhiteboardTest, EveryNodeDroppedComesBackToThePool) {
    {
        kvtest::TestMeetingWindow window;
        ASSERT_TRUE(Create());
        ASSERT_TRUE(Until([&] { return client->IsWBLogin(); }));
    }
    const std::vector<wbpeer::ServerEvent> logins = server.received(0x1500);
    ASSERT_EQ(logins.size(), 1u);
    const std::string bye = "{\"bye\": " + std::to_string(logins[0].session) + "}";
    // Every Bye is an event of the session and a node of its own, which no window takes.
    constexpr int kMessages = 200;
    const uint64_t dropped = droppedUiThreadMessages();
    for (int i = 1; i <= kMessages; ++i) {
        ASSERT_NE(server.control(bye).find("\"ok\": true"), std::string::npos);
        ASSERT_TRUE(Until([&] { return droppedUiThreadMessages() >= dropped + i; }))
            << droppedUiThreadMessages() - dropped;
    }
    // One message in flight at a time: a batch of ten, or two, used again and again rather
    // than one node made anew for each message.
    EXPECT_LE(client->PooledNodes(), 2 * ClientSocketSettings().poolBatch);
    // None was handled: the client still thinks itself logged in.
    EXPECT_TRUE(client->IsWBLogin());
}

}  // namespace
