// The sharing host component on a session manager double whose session events the test
// raises: a session that cannot be created, session events of the current session and of
// another one, and a failed creation reported later.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "appshare/host/VncHostMP.h"
#include "appshare/support/HostComponent.h"
#include "appshare/support/RecordingSessionManager.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "support/TestSupport.h"

namespace {

// Sessions get ids from `nextId` (0: refused); events wait per session until the component
// fetches them after the posted notification.
class ScriptedSessions : public kvtest::RecordingSessionManager {
public:
    uint16_t nextId = 5;
    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> g(lock_);
        if (notify) notify_ = *notify;
        return nextId;
    }
    SESSION_EVENT* GetEvent(uint16_t id) override {
        std::lock_guard<std::mutex> g(lock_);
        auto& q = events_[id];
        if (q.empty()) return nullptr;
        auto* e = new SESSION_EVENT(q.front());
        q.pop_front();
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* e) override {
        delete e;
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override {
        std::lock_guard<std::mutex> g(lock_);
        closed.push_back(id);
        return S_OK;
    }
    // Queues an event of `id` and delivers the notification as the manager would.
    void raise(uint16_t id, uint32_t type) {
        WBASE_NOTIFY n;
        {
            std::lock_guard<std::mutex> g(lock_);
            SESSION_EVENT e{};
            e.type = type;
            e.sessionId = id;
            events_[id].push_back(e);
            n = notify_;
        }
        reinterpret_cast<WBASE_NOTIFY_FUNC>(n.target)(n.msgId, type, id, 0, n.user);
    }
    std::vector<uint16_t> closedIds() {
        std::lock_guard<std::mutex> g(lock_);
        return closed;
    }

private:
    std::mutex lock_;
    WBASE_NOTIFY notify_{};
    std::map<uint16_t, std::deque<SESSION_EVENT>> events_;
    std::vector<uint16_t> closed;
};

class HostSessions : public ::testing::Test {
protected:
    void SetUp() override {
        CVncHostMP::SetDesktopFactory([] {
            HostDesktopDevices d;
            d.source.reset(new platform::ScriptedDesktopSource(1280, 720));
            return d;
        });
        host = kvtest::createHostComponent(&factory);
        ASSERT_NE(host, nullptr);
        const WBASE_NOTIFY n = WBASELIB::MakeFunctionNotify(&HostSessions::Note, 7, reinterpret_cast<uint64_t>(this));
        ASSERT_EQ(host->Initialize(&sm, &n), S_OK);
        VNCHost_GetDefaultConfig(&config);
    }
    void TearDown() override {
        if (host) host->Release();
        CVncHostMP::SetDesktopFactory(nullptr);
    }
    static int Note(uint32_t, uint64_t, int64_t, uint32_t code, uint64_t user) {
        auto* self = reinterpret_cast<HostSessions*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->codes.push_back(code);
        return 1;
    }
    std::vector<uint32_t> got() {
        std::lock_guard<std::mutex> g(lock);
        return codes;
    }
    HRESULT start() { return host->StartHost(_GUID{}, 1, 2, 3, "TCP:127.0.0.1:9", &config); }

    // Its buffer pool is the memory allocator the component asks its factory for.
    sessiontest::TestServices factory{false};
    ScriptedSessions sm;
    IVncHostMP* host = nullptr;
    VNCHostConfig config{};
    std::mutex lock;
    std::vector<uint32_t> codes;
};

TEST_F(HostSessions, NoSessionGivesAFailure) {
    sm.nextId = 0;
    EXPECT_EQ(start(), HRESULT(0x80004005));
    EXPECT_EQ(host->StopHost(), S_OK);
    EXPECT_TRUE(got().empty());
}

TEST_F(HostSessions, OnlyEventsOfTheCurrentSessionCount) {
    ASSERT_EQ(start(), S_OK);
    sm.raise(9, SESSION_EVENT_CLOSED);
    sm.raise(9, SESSION_EVENT_CREATEFAILED);
    // A created event of the current session sends the login: HostReq 0x1300.
    sm.raise(5, SESSION_EVENT_CREATED);
    ASSERT_TRUE(kvtest::waitFor([&] { return !sm.taken().empty(); }));
    EXPECT_EQ(sm.taken()[0][0], 0x00);
    EXPECT_EQ(sm.taken()[0][1], 0x13);
    EXPECT_TRUE(got().empty());
    EXPECT_TRUE(sm.closedIds().empty());
    sm.raise(5, SESSION_EVENT_CLOSED);
    ASSERT_TRUE(kvtest::waitFor([&] { return !got().empty(); }));
    EXPECT_EQ(got(), std::vector<uint32_t>{3});
    EXPECT_EQ(sm.closedIds(), std::vector<uint16_t>{5});
    // The session is gone: StopHost sends no bye and closes nothing more.
    sm.clear();
    EXPECT_EQ(host->StopHost(), S_OK);
    EXPECT_TRUE(sm.taken().empty());
    EXPECT_EQ(got(), std::vector<uint32_t>{3});
}

TEST_F(HostSessions, ALaterCreationFailureNotifiesCode2) {
    ASSERT_EQ(start(), S_OK);
    sm.raise(5, SESSION_EVENT_CREATEFAILED);
    ASSERT_TRUE(kvtest::waitFor([&] { return !got().empty(); }));
    EXPECT_EQ(got(), std::vector<uint32_t>{2});
    host->StopHost();
}

}  // namespace
