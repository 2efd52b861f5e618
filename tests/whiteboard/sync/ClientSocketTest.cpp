// The whiteboard session client against a session-manager double: each session event of the
// current session and of a session the client has moved away from, the login's outcome as
// the core sees it, the notification target's modes, the session's lifetime over Create and
// destruction, and notifications from many session threads while the client goes away.
//
// Payloads are written by hand: flag byte 0 (plain), then the body: u16 message id
// (little-endian) and its fields.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keystone/sessionmanager/SessionTestSupport.h"
#include "support/TestSupport.h"
#include "whiteboard/sync/ClientSocket.h"
#include "SessionDouble.h"
#include "WBSyncFakes.h"

namespace {

using wbsessiontest::HandOff;
using wbsessiontest::HandOffs;
using wbsessiontest::NotifyRecord;
using wbsessiontest::SessionDouble;
using wbsynctest::Bytes;
using wbsynctest::Hex;

constexpr _GUID kDocument = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint32_t kUser = 0x01020304;
constexpr uint32_t kCheckCode = 4711;
constexpr uint16_t kAppId = 30;

// LoginReq: flag 0 | id 0x1500 | u8 0, u8 0 | user id | check code | the GUID as held in memory.
const char* const kLoginReq = "00 00 15 00 00 04 03 02 01 67 12 00 00 0d 0c 0b 0a 02 01 04 03 01 02 03 04 05 06 07 08";
// GetDocReq, which an accepted login sends: flag 0 | id 0x1503 | u16 0.
const char* const kGetDocReq = "00 03 15 00 00";
// LoginRep: flag 0 | id 0x1510 | u16 result | u16 not read.
const std::vector<uint8_t> kAccepted = Bytes("00 10 15 00 00 00 00");
const std::vector<uint8_t> kRefused = Bytes("00 10 15 01 00 00 00");

ClientSocketSettings FastSettings() {
    ClientSocketSettings s;
    s.workerWaitMs = 20;
    return s;
}

class ClientSocketTest : public testing::Test {
protected:
    void SetUp() override {
        platform::setMainThreadPost(&post);
        HandOffs() = 0;
        client = std::make_unique<ClientSocket>(FastSettings());
        ASSERT_TRUE(client->Initialized(&sessions, &services, nullptr, notify.Target(), &HandOff));
        client->SetNetWorkResponse(&engine);
    }
    void TearDown() override {
        client.reset();
        post.runPending();
        platform::setMainThreadPost(nullptr);
        EXPECT_EQ(sessions.outstanding(), 0);
    }

    bool Create(uint16_t id) {
        sessions.QueueIds({id});
        return client->Create(&kDocument, kUser, kCheckCode, kAppId, "TCP:127.0.0.1:5000;");
    }
    // Waits until `n` nodes have been handed over in all, then runs them as the main thread.
    void Deliver(int n) {
        ASSERT_TRUE(kvtest::waitFor([&] { return HandOffs() >= n; })) << HandOffs();
        post.runPending();
    }
    std::vector<std::string> Sent() const {
        std::vector<std::string> out;
        for (const auto& p : sessions.sent) out.push_back(Hex(p.bytes));
        return out;
    }
    std::vector<uint64_t> Reported() {
        std::lock_guard<std::mutex> g(notify.m);
        std::vector<uint64_t> out;
        for (const auto& c : notify.calls) out.push_back(c.wParam);
        return out;
    }

    sessiontest::TestServices services{false};
    SessionDouble sessions;
    platform::SyntheticMainThreadPost post;
    NotifyRecord notify;
    wbsynctest::RecordingResponse engine;
    std::unique_ptr<ClientSocket> client;
};

// One event, for the current session or for one the client has left by a second Create
// while the event's node was on its way to the main thread.
struct EventRow {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
    bool current;
    std::vector<std::string> sent;   // payloads sent, in order
    int status;                      // GetWBServerStatus afterwards
    std::vector<uint64_t> reported;  // server events given to the core
    bool closesIt;                   // CloseSession of the event's session by its handling
};

class SessionEventTest : public ClientSocketTest, public testing::WithParamInterface<EventRow> {};

TEST_P(SessionEventTest, IsHandledAsItsSessionRequires) {
    const EventRow& row = GetParam();
    ASSERT_TRUE(Create(7));
    Deliver(1);  // the drain Create asks for finds nothing yet
    sessions.Raise(7, row.type, row.data);
    std::vector<uint16_t> closedBefore;
    if (!row.current) {
        // The node is handed over but not yet run; the client moves to session 8.
        ASSERT_TRUE(kvtest::waitFor([&] { return HandOffs() >= 2; }));
        ASSERT_TRUE(Create(8));
        closedBefore = {7};
        EXPECT_EQ(sessions.closed(), closedBefore);
        Deliver(3);
    } else {
        Deliver(2);
    }
    EXPECT_EQ(Sent(), row.sent);
    EXPECT_EQ(client->GetWBServerStatus(), row.status);
    EXPECT_EQ(Reported(), row.reported);
    std::vector<uint16_t> closed = closedBefore;
    if (row.closesIt) closed.push_back(7);
    EXPECT_EQ(sessions.closed(), closed);
}

const std::vector<uint8_t> kNone;

INSTANTIATE_TEST_SUITE_P(
    ClientSocket, SessionEventTest,
    testing::Values(
        EventRow{"CreatedSendsTheLogin", 4097, kNone, true, {kLoginReq}, 0, {}, false},
        EventRow{"CreateFailedIsServerEvent1", 4098, kNone, true, {}, 1, {1}, false},
        EventRow{"ClosedIsServerEvent3", 4099, kNone, true, {}, 3, {3}, false},
        EventRow{"AnAcceptedLoginFetchesTheDocumentUnreported", 4100, kAccepted, true, {kGetDocReq}, 5, {}, false},
        EventRow{"ARefusedLoginIsServerEvent2", 4100, kRefused, true, {}, 2, {2}, false},
        EventRow{"ReconnectingChangesNothing", 4101, kNone, true, {}, 0, {}, false},
        EventRow{"ReconnectedChangesNothing", 4102, kNone, true, {}, 0, {}, false},
        EventRow{"WritableChangesNothing", 4103, kNone, true, {}, 0, {}, false},
        EventRow{"OldCreatedIsClosedWithoutLogin", 4097, kNone, false, {}, 0, {}, true},
        EventRow{"OldCreateFailedIsClosed", 4098, kNone, false, {}, 0, {}, true},
        EventRow{"OldClosedIsClosed", 4099, kNone, false, {}, 0, {}, true},
        EventRow{"OldDataIsDropped", 4100, kAccepted, false, {}, 0, {}, false},
        EventRow{"OldReconnectingIsClosed", 4101, kNone, false, {}, 0, {}, true},
        EventRow{"OldReconnectedIsClosed", 4102, kNone, false, {}, 0, {}, true},
        EventRow{"OldWritableIsClosed", 4103, kNone, false, {}, 0, {}, true},
        EventRow{"AnUnknownEventIsIgnored", 4200, kNone, true, {}, 0, {}, false},
        EventRow{"AnUnknownOldEventIsIgnored", 4200, kNone, false, {}, 0, {}, false}),
    [](const testing::TestParamInfo<EventRow>& info) { return std::string(info.param.name); });

TEST_F(ClientSocketTest, TheSessionIsAControlSessionNotifyingTheClientWithMessage200) {
    ASSERT_TRUE(Create(7));
    const std::vector<SessionDouble::Created> created = sessions.created();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].link, "TCP:127.0.0.1:5000;");
    EXPECT_EQ(created[0].type, 0u);
    EXPECT_EQ(created[0].appId, kAppId);
    EXPECT_EQ(created[0].notify.mode, 5u);
    EXPECT_EQ(created[0].notify.msgId, 200u);
    EXPECT_EQ(created[0].notify.user, reinterpret_cast<uint64_t>(client.get()));
    EXPECT_EQ(client->GetSessionId(), 7);

    // A refused request: no session, and the old one was closed before it was asked for.
    EXPECT_FALSE(Create(0));
    EXPECT_EQ(sessions.closed(), std::vector<uint16_t>{7});
    EXPECT_EQ(client->GetSessionId(), 0);
}

TEST_F(ClientSocketTest, TheCoreReceivesItsMessageIdTheEventAndItsUserValue) {
    ASSERT_TRUE(Create(7));
    sessions.Raise(7, 4100, kRefused);
    Deliver(2);
    std::lock_guard<std::mutex> g(notify.m);
    ASSERT_EQ(notify.calls.size(), 1u);
    EXPECT_EQ(notify.calls[0].msgId, 204u);
    EXPECT_EQ(notify.calls[0].wParam, 2u);
    EXPECT_EQ(notify.calls[0].lParam, 0);
    EXPECT_EQ(notify.calls[0].user, reinterpret_cast<uint64_t>(&notify));
}

TEST_F(ClientSocketTest, ATargetOfAnotherModeOnlyChangesTheStatus) {
    // A record of mode 0 that names the function all the same.
    WBASE_NOTIFY target = notify.Target();
    target.mode = 0;
    ASSERT_TRUE(client->Initialized(&sessions, &services, nullptr, target, &HandOff));
    ASSERT_TRUE(Create(7));
    sessions.Raise(7, 4098);
    Deliver(2);
    EXPECT_EQ(client->GetWBServerStatus(), 1);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(ClientSocketTest, ASecondCreateAndTheDestructionCloseTheSessionsTheyLeave) {
    ASSERT_TRUE(Create(7));
    ASSERT_TRUE(Create(8));
    EXPECT_EQ(sessions.closed(), std::vector<uint16_t>{7});
    // A late notification of the first session is not taken.
    ASSERT_TRUE(kvtest::waitFor([&] { return HandOffs() == 2; }));
    client->OnSessionNotify(200, 4100, 7, 0, reinterpret_cast<uint64_t>(client.get()));
    EXPECT_TRUE(kvtest::neverWithin([&] { return HandOffs() != 2; }, std::chrono::milliseconds(50)));
    client.reset();
    EXPECT_EQ(sessions.closed(), (std::vector<uint16_t>{7, 8}));
}

TEST_F(ClientSocketTest, ACreatedEventNotifiedBeforeCreateReturnedStillLogsIn) {
    // The session is created so fast that its notification arrives while the client does not
    // yet know the id: the client ignores it, and the events wait in the session's queue.
    sessions.onCreate = [this](uint16_t id) {
        sessions.Push(id, 4097);
        std::thread([&] { sessions.Notify(id, 4097); }).join();
    };
    ASSERT_TRUE(Create(7));
    Deliver(1);
    EXPECT_EQ(Sent(), std::vector<std::string>{kLoginReq});
}

TEST_F(ClientSocketTest, NoSessionWithoutSessionManagerOrMemoryPool) {
    ClientSocket noManager(FastSettings());
    EXPECT_TRUE(noManager.Initialized(nullptr, &services, nullptr, notify.Target(), &HandOff));
    EXPECT_FALSE(noManager.Create(&kDocument, kUser, kCheckCode, kAppId, "TCP:127.0.0.1:5000;"));
    ClientSocket noPool(FastSettings());
    EXPECT_FALSE(noPool.Initialized(&sessions, nullptr, nullptr, notify.Target(), &HandOff));
    EXPECT_FALSE(noPool.Create(&kDocument, kUser, kCheckCode, kAppId, "TCP:127.0.0.1:5000;"));
    EXPECT_TRUE(sessions.created().empty());
}

// Session threads notify, the worker moves nodes, the hand-off posts them and the test's
// thread runs them, all at once; then the client goes while the threads still notify. From
// then on no node is handed over, and the nodes already handed over reach no client.
TEST_F(ClientSocketTest, NotificationsFromManyThreadsWhileTheClientGoes) {
    ASSERT_TRUE(Create(7));
    sessions.Raise(7, 4100, kAccepted);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // DelDocNode of an unknown path: a message the processor reads and the document ignores.
    std::vector<uint8_t> del = Bytes("00 07 15 02 00 78 00");
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100000 && !stop.load(); ++i) {
                sessions.Push(7, 4100, del);
                sessions.Notify(7, 4100);
            }
        });
    }
    ASSERT_TRUE(kvtest::waitFor([&] {
        post.runPending();
        return HandOffs() > 50 && sessions.notifications() > 200;
    }));
    EXPECT_EQ(client->GetWBServerStatus(), 5);
    client.reset();
    const int handed = HandOffs();
    EXPECT_TRUE(kvtest::neverWithin([&] { return HandOffs() != handed; }, std::chrono::milliseconds(100)));
    // What was handed over before runs now and finds no client.
    post.runPending();
    stop = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(sessions.closed(), std::vector<uint16_t>{7});
}

}  // namespace
