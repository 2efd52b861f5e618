// The session client with the real session manager against service/servers/whiteboard_server.py:
// its notifications travel over session threads, its worker and the hand-off to a synthetic
// main thread that the test turns. A refused and an accepted login and the server's Bye as
// the core sees them, two participants in step, a participant moving to a new session (the
// server relays no more to the old one), and a participant destroyed with nodes in flight.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "platform/MainThreadPost.h"
#include "whiteboard/engine/HeadlessViews.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/sync/ClientSocket.h"
#include "whiteboard/sync/SessionDouble.h"
#include "whiteboard/sync/peer/WBPeerRig.h"

namespace {

using wbpeer::ServerEvent;
using wbpeer::WBServer;
using wbsessiontest::NotifyRecord;

// One participant: the engine on headless views, networked through its session client.
class Participant {
public:
    Participant(ISessionManager2* manager, IComponentFactory* services, uint32_t checkCode)
        : checkCode_(checkCode) {
        board.Initialized(&delegate, nullptr, 800, 1024);
        ClientSocketSettings settings;
        settings.workerWaitMs = 50;
        client = std::make_unique<ClientSocket>(settings);
        client->Initialized(manager, services, nullptr, notify.Target(), &wbsessiontest::HandOff);
        client->SetNetWorkResponse(&board);
        board.SetRequestNetWork(client.get());
    }
    ~Participant() { Leave(); }

    bool Create(const std::string& link) { return client->Create(&login.document, login.userId, checkCode_, 30, link.c_str()); }
    void Leave() {
        board.SetRequestNetWork(nullptr);
        client.reset();
    }
    std::vector<uint64_t> Reported() {
        std::lock_guard<std::mutex> g(notify.m);
        std::vector<uint64_t> out;
        for (const auto& c : notify.calls) out.push_back(c.wParam);
        return out;
    }
    int Strokes(int wbId) {
        for (auto it = delegate.views.rbegin(); it != delegate.views.rend(); ++it) {
            korvani::IDoc* doc = (*it)->GetDoc();
            if (doc && doc->GetWBId() == wbId && doc->GetPage(0)) return doc->GetPage(0)->GetDrawObjects();
        }
        return -1;
    }
    void Stroke(int wbId, int y) {
        for (auto& view : delegate.views) {
            if (!view->GetDoc() || view->GetDoc()->GetWBId() != wbId) continue;
            view->Cur()->OnMouseDown(100, y);
            view->Cur()->OnMouseMove(150, y + 5);
            view->Cur()->OnMouseUp(200, y + 10);
        }
    }

    wbpeer::Login login;
    wbtest::ScriptedDelegate delegate;
    CKVWhiteBoard board;
    NotifyRecord notify;
    std::unique_ptr<ClientSocket> client;

private:
    uint32_t checkCode_;
};

class ClientSocketPeerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.started());
        ASSERT_TRUE(manager.started());
        platform::setMainThreadPost(&post);
    }
    void TearDown() override {
        post.runPending();
        platform::setMainThreadPost(nullptr);
    }
    // Turns the main thread until `done` holds (bounded).
    bool Until(const std::function<bool()>& done) {
        return kvtest::waitFor(
            [&] {
                post.runPending();
                return done();
            },
            std::chrono::seconds(10), std::chrono::milliseconds(2));
    }
    // Both log in; A opens board 7, which B opens too, and takes the pen.
    void BoardOfBoth(const WBServer& server, Participant& a, Participant& b) {
        ASSERT_TRUE(a.Create(server.link()));
        ASSERT_TRUE(b.Create(server.link()));
        ASSERT_TRUE(Until([&] { return a.client->IsWBLogin() && b.client->IsWBLogin(); }));
        a.delegate.ids = {7};
        ASSERT_EQ(a.board.OpenLocalWB(nullptr), 7);
        ASSERT_TRUE(Until([&] { return b.Strokes(7) == 0; }));
        a.board.SetDrawTool(KVToolPen);
    }
    // The sessions of the accepted logins, in the order the server took them.
    std::vector<int> Logins(const WBServer& server, bool accepted) {
        std::vector<int> out;
        for (const ServerEvent& e : server.received(0x1500))
            if (e.accepted == accepted) out.push_back(e.session);
        return out;
    }

    sessiontest::TestServices services{true};
    smtest::Manager manager{&services};
    platform::SyntheticMainThreadPost post;
};

TEST_F(ClientSocketPeerTest, LoginsAndTheServersByeAsTheCoreSeesThem) {
    WBServer server({"--codes", "4711", "--refuse-result", "9"});
    ASSERT_TRUE(server.ready());
    Participant refused(manager.get(), &services, 3);
    ASSERT_TRUE(refused.Create(server.link()));
    ASSERT_TRUE(Until([&] { return refused.client->GetWBServerStatus() != 0; }));
    EXPECT_EQ(refused.client->GetWBServerStatus(), 2);
    EXPECT_EQ(refused.Reported(), std::vector<uint64_t>{2});
    EXPECT_FALSE(refused.client->IsWBLogin());

    Participant accepted(manager.get(), &services, 4711);
    ASSERT_TRUE(accepted.Create(server.link()));
    ASSERT_TRUE(Until([&] { return accepted.client->IsWBLogin(); }));
    EXPECT_EQ(accepted.client->GetWBServerStatus(), 5);
    EXPECT_TRUE(accepted.Reported().empty());
    // id 0x1500 | 0 | 0 | user id 1001 | check code 4711 | the GUID as held in memory
    const std::vector<ServerEvent> logins = server.received(0x1500);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[1].body, "00150000e9030000671200000d0c0b0a020104030102030405060708");

    const std::vector<int> sessions = Logins(server, true);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_NE(server.control("{\"bye\": " + std::to_string(sessions[0]) + "}").find("\"ok\": true"),
              std::string::npos);
    ASSERT_TRUE(Until([&] { return !accepted.client->IsWBLogin(); }));
    EXPECT_EQ(accepted.client->GetWBServerStatus(), 3);
    EXPECT_EQ(accepted.Reported(), std::vector<uint64_t>{3});
}

TEST_F(ClientSocketPeerTest, TwoParticipantsInStepAndOneMovingToANewSession) {
    WBServer server;
    ASSERT_TRUE(server.ready());
    Participant a(manager.get(), &services, 1);
    Participant b(manager.get(), &services, 1);
    ASSERT_NO_FATAL_FAILURE(BoardOfBoth(server, a, b));
    a.Stroke(7, 100);
    ASSERT_TRUE(Until([&] { return b.Strokes(7) == 1; }));

    // B moves to a new session of the same document: the old one is closed, the new one
    // logs in and fetches the document again.
    const std::vector<int> before = Logins(server, true);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(b.Create(server.link()));
    ASSERT_TRUE(Until([&] { return Logins(server, true).size() == 3 && b.client->IsWBLogin(); }));
    const int oldB = before[1];
    const int newB = Logins(server, true)[2];
    const size_t relaysBefore = server.events().size();
    a.Stroke(7, 300);
    ASSERT_TRUE(Until([&] { return b.Strokes(7) == 2; }));
    // The server records a relay after sending it: the record may lag behind B.
    std::set<int> relayedTo;
    ASSERT_TRUE(kvtest::waitFor([&] {
        relayedTo.clear();
        const std::vector<ServerEvent> events = server.events();
        for (size_t i = relaysBefore; i < events.size(); ++i)
            if (events[i].event == "sent" && events[i].id == 0x1505) relayedTo.insert(events[i].session);
        return relayedTo.count(newB) == 1;
    }));
    EXPECT_EQ(relayedTo.count(oldB), 0u);
    EXPECT_TRUE(b.Reported().empty());
}

TEST_F(ClientSocketPeerTest, AParticipantGoesWithNodesInFlight) {
    WBServer server;
    ASSERT_TRUE(server.ready());
    Participant a(manager.get(), &services, 1);
    Participant b(manager.get(), &services, 1);
    ASSERT_NO_FATAL_FAILURE(BoardOfBoth(server, a, b));
    const int handed = wbsessiontest::HandOffs();
    for (int i = 0; i < 20; ++i) a.Stroke(7, 10 + 20 * i);
    // B's nodes are handed over but not run when B goes.
    ASSERT_TRUE(kvtest::waitFor([&] { return wbsessiontest::HandOffs() > handed; }));
    b.Leave();
    a.Stroke(7, 700);
    post.runPending();
    ASSERT_TRUE(Until([&] { return a.Strokes(7) == 21; }));
}

}  // namespace
