// The session owner: events arrive as thread message 200 and reach the handlers on the
// owner's thread, only for the owner's own session.
#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>
#include <string>
#include <vector>

#include "av/multiavmp/BaseSession.h"
#include "av/multiavmp/ComponentRig.h"

namespace {

using mavtest::FakeSessionManager;

// Drives a session owner against a fake session manager and records which handler ran, for which
// session id and on which thread. The test raises events on the fake, the owner's thread takes
// them and calls the overridden handlers, and these append to lists under a mutex. Since this
// happens on another thread, the tests wait for a count before they read the lists. The fake also
// reports the sessions closed and the events freed, which shows that dropped events are released
// too.
class RecordingOwner final : public WMultiAVMP::CBaseSession {
public:
    explicit RecordingOwner(WMultiAVMP::CGlobalInterface* g) : CBaseSession(g, SESSIONTYPE_CONTROL) {}
    // The thread must end here, while the overrides and the lists still exist. In the base
    // destructor they would already be gone.
    ~RecordingOwner() override { Stop(); }

    void OnSessionCreated(uint16_t id) override {
        // Noted before the base acts, so once an effect of the base is visible the call is already
        // in the list.
        note("created", id);
        CBaseSession::OnSessionCreated(id);
    }
    void OnSessionClosed(uint16_t id) override {
        note("closed", id);
        CBaseSession::OnSessionClosed(id);
    }
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t id) override {
        // Copies the bytes, so the record does not depend on the event's buffer after the handler
        // returns.
        note("data:" + std::string(data, data + length), id);
        return true;
    }
    void OnSessionReconnecting(uint16_t id) override { note("reconnecting", id); }
    // Brackets the base loop, so a restart shows as begins, ends, begins.
    uint32_t ThreadProcEx() override {
        body("begins");
        const uint32_t r = CBaseSession::ThreadProcEx();
        body("ends");
        return r;
    }
    // How the thread bodies began and ended, in order, each with its kernel thread id.
    std::vector<std::pair<std::string, int>> Bodies() {
        std::lock_guard<std::mutex> g(m_);
        return bodies_;
    }

    struct Call {
        std::string what;
        uint16_t id;
        pthread_t thread;
    };
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }

private:
    void body(const char* what) {
        std::lock_guard<std::mutex> g(m_);
        // The kernel id is kept because a pthread_t value may be reused once its thread has been
        // joined.
        bodies_.push_back({what, kvtest::currentThreadId()});
    }
    void note(const std::string& what, uint16_t id) {
        std::lock_guard<std::mutex> g(m_);
        calls_.push_back({what, id, pthread_self()});
    }
    // Guards both lists, which the owner's thread writes while the test thread polls copies of
    // them.
    std::mutex m_;
    std::vector<Call> calls_;
    std::vector<std::pair<std::string, int>> bodies_;
};

class BaseSessionTest : public ::testing::Test {
protected:
    BaseSessionTest() { global.m_pSessionManager = &sm; }
    // Tests declare the owner in their own body, so it has stopped before the manager is taken
    // away here.
    ~BaseSessionTest() override { global.m_pSessionManager = nullptr; }

    mavtest::ScopedAVNetLog log;
    FakeSessionManager sm;
    WMultiAVMP::CGlobalInterface global;
};

TEST_F(BaseSessionTest, EventsOfTheOwnSessionReachTheHandlersOnTheOwnersThread) {
    RecordingOwner owner(&global);
    ASSERT_TRUE(owner.Start(7, "TCP:127.0.0.1:9", 0));
    const auto s = sm.Newest(SESSIONTYPE_CONTROL);
    EXPECT_EQ(s.link, "TCP:127.0.0.1:9");
    EXPECT_EQ(s.app, 7);
    EXPECT_EQ(owner.GetSessionID(), s.id);
    sm.Created(s.id);
    sm.Data(s.id, std::string("abc"));
    sm.Raise(s.id, SESSION_EVENT_RECONNECTING);
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.Calls().size() == 3; }));
    const auto calls = owner.Calls();
    EXPECT_EQ(calls[0].what, "created");
    EXPECT_EQ(calls[1].what, "data:abc");
    EXPECT_EQ(calls[2].what, "reconnecting");
    for (const auto& c : calls) {
        EXPECT_EQ(c.id, s.id);
        EXPECT_TRUE(pthread_equal(c.thread, owner.GetThreadID()));
    }
    // Waited for separately, because the last handler notes its call before its event is freed.
    EXPECT_TRUE(kvtest::waitFor([&] { return sm.Freed() == 3; }));
    EXPECT_TRUE(log.log.has("Session EventType = 4097,Session ID = " + std::to_string(s.id) + ".\n"));
}

TEST_F(BaseSessionTest, AForeignSessionsEventIsDropped) {
    RecordingOwner owner(&global);
    ASSERT_TRUE(owner.Start(7, "TCP:127.0.0.1:9", 0));
    const uint16_t own = owner.GetSessionID();
    // Announced on the owner's session, but the event names another one.
    sm.Raise(own, SESSION_EVENT_DATA, {'x', 'y', 'z'}, uint16_t(own + 5));
    // Raised after the foreign event, so its arrival shows that the foreign one was already passed
    // over.
    sm.Data(own, std::string("own"));
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.Calls().size() == 1; }));
    EXPECT_EQ(owner.Calls()[0].what, "data:own");
    EXPECT_TRUE(log.log.has("ERR:CBaseSession::ProcessSessionEvent:the session id[" + std::to_string(own + 5) +
                            "] is not fit " + std::to_string(own) + ".\n"));
    // Both events are freed, the dropped one included.
    EXPECT_TRUE(kvtest::waitFor([&] { return sm.Freed() == 2; }));

    // Closed: the id is forgotten, and the next event's id becomes the owner's.
    sm.Raise(own, SESSION_EVENT_CLOSED);
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.GetSessionID() == 0; }));
    EXPECT_EQ(sm.Closed(), std::vector<uint16_t>{own});
    // 0x321 is 801, the id in the log line expected below.
    sm.Raise(own, SESSION_EVENT_DATA, {'n'}, 0x321);
    // The three calls are the own data, the close and this event, hence index 2.
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.Calls().size() == 3; }));
    EXPECT_EQ(owner.Calls()[2].what, "data:n");
    EXPECT_EQ(owner.GetSessionID(), 0x321);
    EXPECT_TRUE(log.log.has("Invalid session event,event sessionid = 801,current sessionid = 0.\n"));
}

TEST_F(BaseSessionTest, StartOnARunningOwnerStopsTheOldThreadAndSessionFirst) {
    RecordingOwner owner(&global);
    ASSERT_TRUE(owner.Start(7, "TCP:127.0.0.1:9", 0));
    const uint16_t first = owner.GetSessionID();
    // Makes sure the first thread is really running, so that the second Start has something to
    // stop.
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.Bodies().size() == 1; }));
    ASSERT_TRUE(owner.Start(8, "UDP:127.0.0.1:10", 3));
    const uint16_t second = owner.GetSessionID();
    EXPECT_NE(second, first);
    EXPECT_EQ(sm.Closed(), std::vector<uint16_t>{first});
    // The first body had ended before the second one began.
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.Bodies().size() == 3; }));
    const auto bodies = owner.Bodies();
    EXPECT_EQ(bodies[0].first, "begins");
    EXPECT_EQ(bodies[1], std::make_pair(std::string("ends"), bodies[0].second));
    EXPECT_EQ(bodies[2].first, "begins");
    EXPECT_NE(bodies[2].second, bodies[0].second);
    const auto s = sm.Session(second);
    EXPECT_EQ(s.link, "UDP:127.0.0.1:10");
    EXPECT_EQ(s.listen, 3u);
    // The new thread takes the new session's events; the old one's are not taken.
    sm.Data(first, std::string("old"));
    sm.Data(second, std::string("new"));
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.Calls().size() == 1; }));
    EXPECT_EQ(owner.Calls()[0].what, "data:new");
    EXPECT_TRUE(pthread_equal(owner.Calls()[0].thread, owner.GetThreadID()));
}

TEST_F(BaseSessionTest, NoSessionIdMakesStartFail) {
    RecordingOwner owner(&global);
    sm.FailCreate(true);
    EXPECT_FALSE(owner.Start(7, "TCP:127.0.0.1:9", 5));
    EXPECT_EQ(owner.GetSessionID(), 0);
    EXPECT_TRUE(log.log.has("Faile to create session,sessiontype = 0,udp port = 5.\n"));
    // Stop must also be harmless after a failed Start.
    owner.Stop();
    EXPECT_FALSE(owner.IsStarted() && owner.GetSessionID());
}

}  // namespace
