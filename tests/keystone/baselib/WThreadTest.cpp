#include "keystone/baselib/WThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keystone/baselib/WSemaphore.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"

namespace {

using namespace WBASELIB;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// A body in the style of the framework's workers: waits for messages, records them, and
// leaves on message 199 or when told to stop. It can be held at a gate before it reads.
class RecordingThread : public WThread {
public:
    explicit RecordingThread(uint32_t waitMs = kWaitForever, bool gated = false)
        : waitMs_(waitMs), gate_(gated ? 0 : 1, 1) {}

    uint32_t ThreadProcEx() override {
        ++entered;
        gate_.WaitSemaphore(kWaitForever);
        gate_.ReleaseSemaphore(1);  // an open gate stays open for a restart
        for (;;) {
            WBASE_MSG msg{};
            uint32_t rc = WaitForThreadMsg(waitMs_, &msg);
            lastWait = rc;
            if (rc == kThreadWaitStopped) return 1;
            if (rc == kThreadWaitTimedOut) return 2;
            if (msg.msgId == kThreadMsgStop) return kThreadMsgStop;
            std::lock_guard<std::mutex> g(mutex_);
            received_.push_back(msg);
        }
    }

    void OpenGate() { gate_.ReleaseSemaphore(1); }
    std::vector<WBASE_MSG> Received() {
        std::lock_guard<std::mutex> g(mutex_);
        return received_;
    }

    std::atomic<int> entered{0};
    std::atomic<uint32_t> lastWait{99};

private:
    uint32_t waitMs_;
    WSemaphore gate_;
    std::mutex mutex_;
    std::vector<WBASE_MSG> received_;
};

bool ended(WThread& t, uint32_t expectedExit) {
    uint32_t code = 0;
    return kvtest::waitFor([&] { return t.GetExitCode(&code) && code == expectedExit; },
                           std::chrono::seconds(5));
}

TEST(WThread, The10001stPostFailsAndTheFirst10000ArriveInOrder) {
    RecordingThread t(0, /*gated=*/true);  // drains with 0 ms waits, ends on the first time-out
    ASSERT_TRUE(t.StartThread());
    for (uint32_t i = 0; i < kThreadQueueCapacity; ++i)
        ASSERT_TRUE(WThread::PostThreadMessage(&t, 1000 + i, i, -int64_t(i))) << i;
    EXPECT_FALSE(WThread::PostThreadMessage(&t, 7, 7, 7));
    t.OpenGate();
    ASSERT_TRUE(ended(t, 2));
    t.StopThread();
    std::vector<WBASE_MSG> got = t.Received();
    ASSERT_EQ(got.size(), size_t(kThreadQueueCapacity));
    for (uint32_t i = 0; i < kThreadQueueCapacity; ++i) {
        ASSERT_EQ(got[i].msgId, 1000 + i);
        ASSERT_EQ(got[i].wParam, i);
        ASSERT_EQ(got[i].lParam, -int64_t(i));
    }
    // Once drained the queue takes messages again.
    EXPECT_TRUE(WThread::PostThreadMessage(&t, 1, 2, 3));
}

// A body reads the name the system lists its thread under: the one given before the start,
// cut to the 15 characters the system keeps; without one, the starting thread's.
TEST(WThread, RunsUnderTheNameGivenBeforeItsStart) {
    struct Named : WThread {
        explicit Named(const char* name) {
            if (name) SetThreadName(name);
        }
        uint32_t ThreadProcEx() override {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seen.set_value(name);
            return 0;
        }
        std::promise<std::string> seen;
    };
    char starter[16] = {};
    pthread_getname_np(pthread_self(), starter, sizeof starter);
    const struct {
        const char* given;
        std::string listed;
    } cases[] = {
        {"AudioPacing", "AudioPacing"}, {"AVeryLongThreadName", "AVeryLongThread"}, {nullptr, starter}};
    for (const auto& c : cases) {
        Named t(c.given);
        std::future<std::string> seen = t.seen.get_future();
        ASSERT_TRUE(t.StartThread());
        ASSERT_EQ(std::future_status::ready, seen.wait_for(std::chrono::seconds(5)));
        EXPECT_EQ(c.listed, seen.get());
        t.StopThread();
    }
}

TEST(WThread, PostToNullThreadFails) {
    EXPECT_FALSE(WThread::PostThreadMessage(nullptr, 1, 2, 3));
}

struct StopCase {
    const char* name;
    bool byPostedStopMessage;  // else by StopThread
    uint32_t expectedExit;
};

class WThreadStop : public ::testing::TestWithParam<StopCase> {};

// Messages ahead of the stop are handled in order; the body leaves either on message 199
// posted by anyone or on StopThread, which wakes a body that waits without limit.
TEST_P(WThreadStop, BodyLeavesAfterEarlierMessages) {
    const StopCase& c = GetParam();
    RecordingThread t;
    ASSERT_TRUE(t.StartThread());
    ASSERT_TRUE(WThread::PostThreadMessage(&t, 5, 50, 500));
    ASSERT_TRUE(WThread::PostThreadMessage(&t, 6, 60, 600));
    ASSERT_TRUE(kvtest::waitFor([&] { return t.Received().size() == 2; }));
    auto start = Clock::now();
    if (c.byPostedStopMessage) {
        ASSERT_TRUE(WThread::PostThreadMessage(&t, kThreadMsgStop, 0, 0));
        ASSERT_TRUE(ended(t, c.expectedExit));
        EXPECT_TRUE(t.IsStarted());  // ended, but not yet joined
    }
    t.StopThread();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(t.IsStarted());
    uint32_t code = 0;
    EXPECT_TRUE(t.GetExitCode(&code));
    EXPECT_EQ(code, c.expectedExit);
    auto got = t.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msgId, 5u);
    EXPECT_EQ(got[1].lParam, 600);
}

INSTANTIATE_TEST_SUITE_P(Cases, WThreadStop,
                         ::testing::Values(StopCase{"Message199", true, kThreadMsgStop},
                                           StopCase{"StopThread", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WThread, AfterSetStopWaitsAnswerStoppedAndDropThePoppedMessage) {
    RecordingThread t(kWaitForever, /*gated=*/true);  // body held: the test reads the queue
    ASSERT_TRUE(t.StartThread());
    for (uint32_t i = 1; i <= 3; ++i) ASSERT_TRUE(WThread::PostThreadMessage(&t, i, i, i));
    t.SetStop();
    EXPECT_EQ(t.WaitForThreadMsg(kWaitForever, nullptr), kThreadWaitStopped);  // took and dropped 1
    WBASE_MSG m{};
    ASSERT_TRUE(t.PeekMessage(&m));
    EXPECT_EQ(m.msgId, 2u);
    t.OpenGate();
    t.StopThread();
    // Stopped: the rest (3 and the stop message) is gone and a wait answers promptly.
    EXPECT_FALSE(t.PeekMessage(&m));
    auto start = Clock::now();
    EXPECT_EQ(t.WaitForThreadMsg(kWaitForever, &m), kThreadWaitStopped);
    EXPECT_EQ(t.WaitForThreadExit(kWaitForever), kThreadWaitStopped);
    EXPECT_LT(Clock::now() - start, Ms(500));
}

TEST(WThread, SetStopPostsTheStopMessage) {
    WThread t;    // the base body returns at once; the handle stays until StopThread
    t.SetStop();  // not started: nothing happens
    EXPECT_FALSE(t.PeekMessage(nullptr));
    ASSERT_TRUE(t.StartThread());
    t.SetStop();
    WBASE_MSG m{};
    ASSERT_TRUE(t.PeekMessage(&m));
    EXPECT_EQ(m.msgId, kThreadMsgStop);
    t.StopThread();
}

TEST(WThread, WaitWithoutStopAnswersMessageOrTimeout) {
    WThread t;  // never started: the test plays the body
    WBASE_MSG m{};
    auto start = Clock::now();
    EXPECT_EQ(t.WaitForThreadMsg(0, &m), kThreadWaitTimedOut);
    EXPECT_EQ(t.WaitForThreadMsg(120, &m), kThreadWaitTimedOut);
    auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, Ms(118));  // ticks are whole milliseconds
    EXPECT_LT(elapsed, Ms(2000));
    ASSERT_TRUE(WThread::PostThreadMessage(&t, 9, 90, -900));
    EXPECT_EQ(t.WaitForThreadMsg(0, &m), kThreadWaitMessage);
    EXPECT_EQ(m.msgId, 9u);
    EXPECT_EQ(m.wParam, 90u);
    EXPECT_EQ(m.lParam, -900);
    EXPECT_EQ(t.WaitForThreadExit(30), kThreadWaitTimedOut);
}

// Time-outs count on the injected monotonic clock: a wall-clock step changes nothing, and
// the wait ends once the monotonic clock has moved past the time-out.
TEST(WThread, WaitTimeoutFollowsTheMonotonicClock) {
    platform::SyntheticClock fake;
    platform::setClock(&fake);
    WThread t;
    auto wait = std::async(std::launch::async, [&] { return t.WaitForThreadMsg(1000, nullptr); });
    fake.setWallUs(fake.wallUs() - 3'600'000'000LL);
    EXPECT_EQ(wait.wait_for(Ms(150)), std::future_status::timeout);
    fake.advanceUs(1'001'000);
    bool done = wait.wait_for(Ms(3000)) == std::future_status::ready;
    if (!done) WThread::PostThreadMessage(&t, 1, 0, 0);  // let the waiter go
    EXPECT_TRUE(done);
    EXPECT_EQ(wait.get(), done ? kThreadWaitTimedOut : kThreadWaitMessage);
    platform::setClock(nullptr);
}

// A body that sleeps in WaitForThreadExit and keeps what ended the sleep.
class ExitWaiter : public WThread {
public:
    explicit ExitWaiter(uint32_t timeoutMs) : timeoutMs_(timeoutMs) {}
    uint32_t ThreadProcEx() override {
        waiting = true;
        result = WaitForThreadExit(timeoutMs_);
        return 0;
    }
    std::atomic<bool> waiting{false};
    std::atomic<uint32_t> result{99};

private:
    uint32_t timeoutMs_;
};

// A stop ends the sleep at once, whatever is left of it; without one it lasts its time-out.
TEST(WThread, ExitWaitEndsAtTheStopOrAtItsTimeOut) {
    struct Row {
        uint32_t timeoutMs;
        bool stop;
        uint32_t expected;
    };
    for (const Row& r : {Row{kWaitForever, true, kThreadWaitStopped}, Row{60000, true, kThreadWaitStopped},
                         Row{40, false, kThreadWaitTimedOut}}) {
        SCOPED_TRACE(r.timeoutMs);
        ExitWaiter t(r.timeoutMs);
        const auto start = Clock::now();
        ASSERT_TRUE(t.StartThread());
        ASSERT_TRUE(kvtest::waitFor([&] { return t.waiting.load(); }));
        if (!r.stop) {
            ASSERT_TRUE(kvtest::waitFor([&] { return t.result.load() != 99; }));
        }
        t.StopThread();
        const auto elapsed = Clock::now() - start;
        EXPECT_EQ(t.result.load(), r.expected);
        if (r.stop) {
            EXPECT_LT(elapsed, Ms(30000)) << "the sleep did not end at the stop";  // far below 60 s
        } else {
            EXPECT_GE(elapsed, Ms(39));  // ticks are whole milliseconds
        }
    }
}

// The time-out counts on the injected monotonic clock, like WaitForThreadMsg's.
TEST(WThread, ExitWaitTimeOutFollowsTheMonotonicClock) {
    platform::SyntheticClock fake;
    platform::setClock(&fake);
    ExitWaiter t(1000);
    ASSERT_TRUE(t.StartThread());
    ASSERT_TRUE(kvtest::waitFor([&] { return t.waiting.load(); }));
    fake.setWallUs(fake.wallUs() - 3'600'000'000LL);
    EXPECT_FALSE(kvtest::waitFor([&] { return t.result.load() != 99; }, Ms(150)))
        << "ended while the monotonic clock stood still";
    fake.advanceUs(1'001'000);
    EXPECT_TRUE(kvtest::waitFor([&] { return t.result.load() != 99; }, Ms(10000)));
    t.StopThread();
    EXPECT_EQ(t.result.load(), kThreadWaitTimedOut);
    platform::setClock(nullptr);
}

TEST(WThread, StopOnNeverStartedThreadOnlyClearsTheQueue) {
    WThread t;
    ASSERT_TRUE(WThread::PostThreadMessage(&t, 1, 0, 0));
    t.StopThread();
    EXPECT_FALSE(t.PeekMessage(nullptr));
    EXPECT_FALSE(t.IsStarted());
    EXPECT_EQ(t.WaitForThreadMsg(0, nullptr), kThreadWaitTimedOut);  // stop flag never set
}

TEST(WThread, StartTwiceRunsOneBodyAndRestartsAfterStop) {
    RecordingThread t;
    ASSERT_TRUE(t.StartThread());
    pthread_t first = t.GetThreadID();
    EXPECT_TRUE(t.StartThread());
    EXPECT_TRUE(pthread_equal(first, t.GetThreadID()));
    t.StopThread();
    EXPECT_EQ(t.entered.load(), 1);
    EXPECT_EQ(t.GetThreadID(), pthread_t{});
    ASSERT_TRUE(t.StartThread());
    ASSERT_TRUE(WThread::PostThreadMessage(&t, 3, 0, 0));
    ASSERT_TRUE(kvtest::waitFor([&] { return t.Received().size() == 1; }));
    t.StopThread();
    EXPECT_EQ(t.entered.load(), 2);
}

class SelfDeleting : public WThread {
public:
    explicit SelfDeleting(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    ~SelfDeleting() override { ++*destroyed_; }

private:
    std::atomic<int>* destroyed_;
};

TEST(WThread, AutoDeleteThreadDeletesItselfOnce) {
    std::atomic<int> destroyed{0};
    for (int i = 0; i < 20; ++i) {
        auto* t = new SelfDeleting(&destroyed);
        t->SetAutoDelete(1);
        ASSERT_TRUE(t->StartThread());
    }
    EXPECT_TRUE(kvtest::waitFor([&] { return destroyed.load() == 20; }));
}

TEST(WThread, ThreadMsgNotifyPostsTheDeliveredEvent) {
    WThread t;
    WBASE_NOTIFY n{};
    t.GetThreadMsgNotify(n, 4097);
    EXPECT_EQ(n.mode, kNotifyFunction);
    EXPECT_EQ(DeliverNotify(n, 0x1001, 77), 1);
    WBASE_MSG m{};
    ASSERT_TRUE(t.PeekMessage(&m));
    EXPECT_EQ(m.msgId, 4097u);
    EXPECT_EQ(m.wParam, 0x1001u);
    EXPECT_EQ(m.lParam, 77);
}

TEST(WThread, ConcurrentPostersLoseNothing) {
    RecordingThread t;
    ASSERT_TRUE(t.StartThread());
    constexpr int kPosters = 4, kEach = 2000;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&t, p] {
            for (int i = 0; i < kEach; ++i)
                while (!WThread::PostThreadMessage(&t, 1, uint64_t(p), i)) std::this_thread::yield();
        });
    for (auto& th : posters) th.join();
    ASSERT_TRUE(kvtest::waitFor([&] { return t.Received().size() == size_t(kPosters * kEach); }));
    t.StopThread();
    // Each poster's messages arrive in its own order.
    std::vector<int64_t> next(kPosters, 0);
    for (const WBASE_MSG& m : t.Received()) {
        ASSERT_EQ(m.lParam, next[m.wParam]);
        ++next[m.wParam];
    }
}

}  // namespace
