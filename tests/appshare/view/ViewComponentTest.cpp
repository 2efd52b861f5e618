// The viewer component on a session manager double whose events the test raises (login
// replies and RFB chunks as VncData packets laid out by hand): arguments, events of another
// session, settings given before the login and while the worker is held, and a worker that
// lags; the settings against the worker from this thread (TSan watches).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "appshare/support/RecordingSessionManager.h"
#include "appshare/support/VncMpLogCapture.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/view/VncViewMP.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "platform/qt/ScreenViewSurface.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::seconds;

constexpr uint16_t kSession = 5;

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes be16(int v) {
    return {uint8_t(v >> 8), uint8_t(v)};
}
Bytes be32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// ViewRep: 12 13 | 0000 | result U16 LE | guid (16) | id1 U32 LE | id2 U32 LE.
Bytes viewRep(uint16_t result) {
    Bytes b = {0x12, 0x13, 0, 0, uint8_t(result), uint8_t(result >> 8)};
    b.resize(30, 0);
    return b;
}
// ServerInit of 64 x 32, 32 bits (depth 24, little-endian, maxima 255, shifts 16 8 0), "d".
Bytes serverInit() {
    return cat(
        {be16(64), be16(32), {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0}, be32(1), text("d")});
}
// One Raw 1 x 1 update at (0, 0).
Bytes rawUpdate(uint32_t pixel) {
    return cat({{0, 0},
                be16(1),
                be16(0),
                be16(0),
                be16(1),
                be16(1),
                be32(0),
                be32(4),
                {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), 0}});
}

// Sessions get the id kSession (or 0 when refused); events wait per session until the
// component fetches them after the posted notification. With `hold` set, GetEvent waits
// (up to 10 s) until it is cleared: the worker stands still inside a message.
class ScriptedViewSessions : public kvtest::RecordingSessionManager {
public:
    uint16_t nextId = kSession;

    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> g(lock_);
        if (notify) notify_ = *notify;
        return nextId;
    }
    SESSION_EVENT* GetEvent(uint16_t id) override {
        std::unique_lock<std::mutex> g(lock_);
        inside_ = true;
        changed_.notify_all();
        changed_.wait_for(g, seconds(10), [&] { return !hold_; });
        inside_ = false;
        ++getCalls_;
        auto& q = events_[id];
        if (q.empty()) return nullptr;
        Held* e = q.front().release();
        q.pop_front();
        return &e->event;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* e) override {
        delete reinterpret_cast<Held*>(e);
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override {
        std::lock_guard<std::mutex> g(lock_);
        closed.push_back(id);
        return S_OK;
    }
    // Queues an event of session `id` (with a copy of `data`) and delivers the notification.
    void raise(uint16_t id, uint32_t type, const Bytes& data = {}, int64_t notifiedId = -1) {
        WBASE_NOTIFY n;
        {
            std::lock_guard<std::mutex> g(lock_);
            std::unique_ptr<Held> h(new Held);
            h->data = data;
            h->event.type = type;
            h->event.sessionId = id;
            h->event.data = h->data.empty() ? nullptr : h->data.data();
            h->event.dataLen = uint32_t(h->data.size());
            events_[id].push_back(std::move(h));
            n = notify_;
        }
        reinterpret_cast<WBASE_NOTIFY_FUNC>(n.target)(n.msgId, type, notifiedId < 0 ? id : notifiedId, 0,
                                                      n.user);
    }
    // A VncData packet of one fragment holding `chunk`.
    void chunk(const Bytes& c) { raise(kSession, SESSION_EVENT_DATA, kvtest::vncData(seq_++, 1, 0, c)); }
    void hold(bool on) {
        std::lock_guard<std::mutex> g(lock_);
        hold_ = on;
        changed_.notify_all();
    }
    int getCalls() {
        std::lock_guard<std::mutex> g(lock_);
        return getCalls_;
    }
    // Waits until the worker stands in GetEvent.
    bool waitInside() {
        std::unique_lock<std::mutex> g(lock_);
        return changed_.wait_for(g, seconds(10), [&] { return inside_; });
    }

    std::vector<uint16_t> closed;

private:
    struct Held {
        SESSION_EVENT event{};  // first, so that the event's address is the record's
        Bytes data;
    };
    std::mutex lock_;
    std::condition_variable changed_;
    bool hold_ = false, inside_ = false;
    WBASE_NOTIFY notify_{};
    std::map<uint16_t, std::deque<std::unique_ptr<Held>>> events_;
    uint16_t seq_ = 0;
    int getCalls_ = 0;
};

IVncViewMP* createViewComponent(IComponentFactory* factory) {
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = CVncViewMP::CreateInstance(nullptr, factory, &hr);
    if (!object) return nullptr;
    object->NonDelegatingAddRef();
    void* out = nullptr;
    const HRESULT found = object->NonDelegatingQueryInterface(IID_IVncViewMP, &out);
    object->NonDelegatingRelease();
    return found == S_OK ? static_cast<IVncViewMP*>(static_cast<IUnknown*>(out)) : nullptr;
}

class ViewComponent : public ::testing::Test {
protected:
    void SetUp() override {
        testThread = std::this_thread::get_id();
        CVncViewMP::SetTickSource([this] { return readTick(); });
        view = createViewComponent(&factory);
        ASSERT_NE(view, nullptr);
        const WBASE_NOTIFY n =
            WBASELIB::MakeFunctionNotify(&ViewComponent::Note, 7, reinterpret_cast<uint64_t>(this));
        ASSERT_EQ(view->Initialize(&sm, &n), S_OK);
        VNCClient_GetDefaultConfig(&config);
        sm.setSessionInfo(SESSIONINFO{});
    }
    void TearDown() override {
        sm.hold(false);
        holdTheWorker(false);
        if (view) view->Release();
        view = nullptr;
        CVncViewMP::SetTickSource(nullptr);
    }
    // The clock; with `holdWorker` set, a reading on any other thread than the test's waits
    // (up to 10 s) until it is cleared: the worker stands still just before it judges a
    // message's delay.
    uint32_t readTick() {
        if (std::this_thread::get_id() != testThread) {
            std::unique_lock<std::mutex> g(tickLock);
            workerWaiting = holdWorker;
            tickChanged.notify_all();
            tickChanged.wait_for(g, seconds(10), [&] { return !holdWorker; });
            workerWaiting = false;
        }
        return tick.load();
    }
    void holdTheWorker(bool on) {
        std::lock_guard<std::mutex> g(tickLock);
        holdWorker = on;
        tickChanged.notify_all();
    }
    bool workerHeld() {
        std::unique_lock<std::mutex> g(tickLock);
        return tickChanged.wait_for(g, seconds(10), [&] { return workerWaiting; });
    }
    static int Note(uint32_t, uint64_t, int64_t, uint32_t code, uint64_t user) {
        auto* self = reinterpret_cast<ViewComponent*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->codes.push_back(code);
        return 1;
    }
    std::vector<uint32_t> got() {
        std::lock_guard<std::mutex> g(lock);
        return codes;
    }
    HRESULT start() { return view->StartView(_GUID{}, 1, 2, 3, 0x0603, "TCP:127.0.0.1:9", &config); }
    // The RFB payloads sent so far: VncData fragments (04 13 | seq | count | index | payload),
    // one chunk each here.
    std::vector<Bytes> rfbSent() {
        std::vector<Bytes> out;
        for (const Bytes& p : sm.taken())
            if (p.size() > 6 && p[0] == 0x04 && p[1] == 0x13) out.emplace_back(p.begin() + 6, p.end());
        return out;
    }
    // Created, logged in, 3.8 with None, ServerInit: the first request went out.
    void login(bool started = false) {
        if (!started) {
            ASSERT_EQ(start(), S_OK);
        }
        sm.raise(kSession, SESSION_EVENT_CREATED);
        sm.raise(kSession, SESSION_EVENT_DATA, viewRep(0));
        sm.chunk(text("RFB 003.008\n"));
        sm.chunk({1, 1});
        sm.chunk({0, 0, 0, 0});
        sm.chunk(serverInit());
        ASSERT_TRUE(kvtest::waitFor([&] { return rfbSent().size() >= 4; })) << rfbSent().size();
    }
    CVncViewMP* component() { return static_cast<CVncViewMP*>(view); }

    sessiontest::TestServices factory{false};
    ScriptedViewSessions sm;
    IVncViewMP* view = nullptr;
    VNCViewConfig config{};
    std::atomic<uint32_t> tick{100000};
    std::thread::id testThread;
    std::mutex tickLock;
    std::condition_variable tickChanged;
    bool holdWorker = false, workerWaiting = false;
    std::mutex lock;
    std::vector<uint32_t> codes;
};

TEST_F(ViewComponent, ArgumentsAndAMissingSession) {
    EXPECT_EQ(view->Initialize(nullptr, nullptr), HRESULT(0x80004003));
    EXPECT_EQ(view->StartView(_GUID{}, 1, 2, 3, 4, nullptr, &config), HRESULT(0x80004003));
    EXPECT_EQ(view->StartView(_GUID{}, 1, 2, 3, 4, "TCP:127.0.0.1:9", nullptr), HRESULT(0x80004003));
    EXPECT_FALSE(component()->IsStarted());
    EXPECT_EQ(view->SetConfig(nullptr), HRESULT(0x80004003));
    EXPECT_EQ(view->GetConfig(nullptr), HRESULT(0x80004003));
    VNCViewConfig got{};
    ASSERT_EQ(view->GetConfig(&got), S_OK);
    EXPECT_EQ(got.bumpScroll, 1);
    EXPECT_EQ(got.allowKeyEvent + got.allowPointerEvent + got.allowSendCutText + got.allowRecvCutText, 0);
    EXPECT_EQ(got.zoomPercent, 0);
    sm.nextId = 0;
    EXPECT_EQ(start(), HRESULT(0x80004005));
    EXPECT_EQ(view->StopView(), S_OK);
    EXPECT_TRUE(got.parentView == nullptr);
    EXPECT_TRUE(this->got().empty());
}

TEST_F(ViewComponent, EventsOfAnotherSessionAreLoggedAndDropped) {
    kvtest::VncMpLogCapture log;
    ASSERT_EQ(start(), S_OK);
    sm.raise(9, SESSION_EVENT_CREATED);
    ASSERT_TRUE(
        kvtest::waitFor([&] { return log.count("error,CVncViewMP::pMsg->lParam=9, m_wSessionID=5.") == 1; }));
    EXPECT_TRUE(sm.taken().empty());
    sm.raise(kSession, SESSION_EVENT_CREATED);
    // ViewReq 0x1302 of the current session.
    ASSERT_TRUE(kvtest::waitFor([&] { return !sm.taken().empty(); }));
    EXPECT_EQ(sm.taken()[0][0], 0x02);
    EXPECT_EQ(sm.taken()[0][1], 0x13);
    EXPECT_EQ(sm.taken()[0].size(), 32u);
    // The worker stops before the log it writes to goes.
    EXPECT_EQ(view->StopView(), S_OK);
}

TEST_F(ViewComponent, SettingsGivenBeforeTheLoginAreTheConnectionsFirst) {
    ASSERT_EQ(start(), S_OK);
    platform::SyntheticScreenParent parent{640, 480};
    VNCViewConfig later = config;
    later.parentView = &parent;
    later.viewRect = VNCRect{10, 20, 330, 260};
    ASSERT_EQ(view->SetConfig(&later), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] {
        VNCViewConfig c{};
        view->GetConfig(&c);
        return c.parentView == &parent;
    }));
    login(true);
    // The window made at ServerInit was given the later settings' drawing rectangle.
    VNCViewConfig c{};
    ASSERT_EQ(view->GetConfig(&c), S_OK);
    EXPECT_EQ(c.viewRect.left, 10);
    EXPECT_EQ(c.viewRect.bottom, 260);
    EXPECT_EQ(got().at(0), 1u);
}

TEST_F(ViewComponent, GetConfigRightAfterSetConfigGivesThePreviousSettings) {
    ASSERT_EQ(start(), S_OK);
    sm.hold(true);
    sm.raise(kSession, SESSION_EVENT_WRITABLE);
    ASSERT_TRUE(sm.waitInside());
    VNCViewConfig next = config;
    next.zoomPercent = 150;
    ASSERT_EQ(view->SetConfig(&next), S_OK);
    VNCViewConfig c{};
    ASSERT_EQ(view->GetConfig(&c), S_OK);
    EXPECT_EQ(c.zoomPercent, 0);
    sm.hold(false);
    EXPECT_TRUE(kvtest::waitFor([&] {
        view->GetConfig(&c);
        return c.zoomPercent == 150;
    }));
}

TEST_F(ViewComponent, AMessageThatWaitedMarksTheWorkerBusyForItsHandling) {
    platform::SyntheticScreenParent parent{320, 200};
    config.parentView = &parent;
    login();
    sm.chunk(rawUpdate(0x00FF00));
    ASSERT_TRUE(kvtest::waitFor([&] { return rfbSent().size() == 5; }));
    // The next update waits 1.5 s in the queue before the worker takes it.
    const int drawsBefore = platform::SyntheticScreenViewSurface::lastCreated()->draws();
    holdTheWorker(true);
    sm.chunk(rawUpdate(0x0000FF));
    ASSERT_TRUE(workerHeld());
    tick += 1500;
    const int calls = sm.getCalls();
    holdTheWorker(false);
    // Its event taken, and the next GetEvent found none.
    ASSERT_TRUE(kvtest::waitFor([&] { return sm.getCalls() >= calls + 2; }));
    // Ended while busy: neither drawn nor answered.
    EXPECT_EQ(rfbSent().size(), 5u);
    const int drawsBusy = platform::SyntheticScreenViewSurface::lastCreated()->draws();
    EXPECT_EQ(drawsBusy, drawsBefore);
    // The next message that did not wait clears it: the update is drawn and answered.
    sm.raise(kSession, SESSION_EVENT_WRITABLE);
    ASSERT_TRUE(kvtest::waitFor([&] { return rfbSent().size() == 6; }));
    // FramebufferUpdateRequest: 03 | incremental 1 | 0, 0, 64, 32.
    EXPECT_EQ(rfbSent()[5], (Bytes{3, 1, 0, 0, 0, 0, 0, 64, 0, 32}));
    EXPECT_EQ(platform::SyntheticScreenViewSurface::lastCreated()->draws(), drawsBusy + 1);
}

TEST_F(ViewComponent, SettingsFromThisThreadWhileTheWorkerDraws) {
    platform::SyntheticScreenParent parent{320, 200};
    config.parentView = &parent;
    login();
    for (int i = 0; i < 100; i++) {
        VNCViewConfig c = config;
        c.viewRect = VNCRect{i, i, 300, 180};
        c.zoomPercent = i;
        ASSERT_EQ(view->SetConfig(&c), S_OK);
        if (i % 10 == 0) sm.chunk(rawUpdate(uint32_t(i)));
        VNCViewConfig read{};
        ASSERT_EQ(view->GetConfig(&read), S_OK);
        // Read whole: the zoom and the parent of one record.
        EXPECT_EQ(read.parentView, &parent);
    }
    EXPECT_TRUE(kvtest::waitFor([&] {
        VNCViewConfig read{};
        view->GetConfig(&read);
        return read.zoomPercent == 99;
    }));
    EXPECT_EQ(view->StopView(), S_OK);
    // Logged in, and the picture took its place in the view; nothing after the stop.
    EXPECT_EQ(got(), (std::vector<uint32_t>{1, 5}));
}

}  // namespace
