#include "keystone/baselib/MsgToUIThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/qt/QtMainThreadPost.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// A Qt application on the test's (main) thread with the Qt hand-off installed.
class QtHandOff : public ::testing::Test {
protected:
    QtHandOff() : app_(argc_, argv_) {}
    void SetUp() override { platform::setMainThreadPost(&post_); }
    void TearDown() override { platform::setMainThreadPost(nullptr); }

public:
    // Turns the main loop until `done` holds or `limit` passes.
    bool spinUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() >= end) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

protected:
    const std::thread::id mainId_ = std::this_thread::get_id();

private:
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
    platform::QtMainThreadPost post_;
};

constexpr int kThreads = 4;
constexpr int kPerThread = 1000;

void* encode(int thread, int seq) {
    return reinterpret_cast<void*>(uintptr_t(thread) << 16 | uintptr_t(seq));
}

// Runs on the main thread only.
struct Recorder : MsgHandler {
    explicit Recorder(std::thread::id main) : mainId(main) {}
    void handleMsg(void* m) override {
        if (std::this_thread::get_id() != mainId) ++offMain;
        seen.push_back(reinterpret_cast<uintptr_t>(m));
    }
    std::thread::id mainId;
    int offMain = 0;
    std::vector<uintptr_t> seen;
};

TEST_F(QtHandOff, FourThreadsArriveInOrderPerThreadOnTheMainThread) {
    Recorder h(mainId_);
    MsgToUIThread bridge(&h);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&bridge, t] {
            for (int i = 0; i < kPerThread; ++i) bridge.sendMsgToMainThread(encode(t, i));
        });
    const bool all = spinUntil([&] { return h.seen.size() == size_t(kThreads * kPerThread); });
    for (auto& w : workers) w.join();
    ASSERT_TRUE(all) << h.seen.size();

    EXPECT_EQ(h.offMain, 0);
    std::vector<int> next(kThreads, 0);
    for (uintptr_t v : h.seen) {
        const int t = int(v >> 16), seq = int(v & 0xFFFF);
        ASSERT_LT(t, kThreads);
        ASSERT_EQ(seq, next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST_F(QtHandOff, PostingWhileTheMainThreadIsBusyReturnsAtOnce) {
    Recorder h(mainId_);
    MsgToUIThread bridge(&h);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kPerThread; ++i) bridge.sendMsgToMainThread(encode(0, i));
        done = true;
    });
    // The main thread stays busy (its loop does not turn) while the worker posts.
    const bool finished = kvtest::waitFor([&] { return done.load(); }, std::chrono::seconds(5));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(h.seen.empty());
    spinUntil([&] { return done.load(); });
    worker.join();
    ASSERT_TRUE(spinUntil([&] { return h.seen.size() == size_t(kPerThread); }));
}

TEST_F(QtHandOff, PostFromTheMainThreadRunsOnALaterTurn) {
    Recorder h(mainId_);
    MsgToUIThread bridge(&h);
    bridge.sendMsgToMainThread(encode(0, 5));
    EXPECT_TRUE(h.seen.empty());
    ASSERT_TRUE(spinUntil([&] { return h.seen.size() == 1; }));
    EXPECT_EQ(h.seen[0], reinterpret_cast<uintptr_t>(encode(0, 5)));
}

// Posts a marker through a bridge of its own and turns the loop until it arrived: the hand-off
// runs calls in posting order, so every call queued before it has run (or been dropped) then.
bool flushMainLoop(QtHandOff& fixture, std::thread::id mainId);

TEST_F(QtHandOff, QueuedMessagesOfADestroyedBridgeReachNoHandler) {
    Recorder h(mainId_);
    auto bridge = std::make_unique<MsgToUIThread>(&h);
    for (int i = 0; i < 5; ++i) bridge->sendMsgToMainThread(encode(0, i));
    ASSERT_TRUE(spinUntil([&] { return h.seen.size() == 5; }));
    for (int i = 5; i < 10; ++i) bridge->sendMsgToMainThread(encode(0, i));
    bridge.reset();  // five calls still queued
    ASSERT_TRUE(flushMainLoop(*this, mainId_));
    // Exactly the five that ran before the bridge went, in order; none after.
    ASSERT_EQ(h.seen.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.seen[size_t(i)], reinterpret_cast<uintptr_t>(encode(0, i)));
}

TEST_F(QtHandOff, BridgeDestroyedOnAWorkerWhileTheLoopRuns) {
    // The handler's owner lives on a worker that posts and then destroys the bridge while the
    // main loop is delivering; no call may start after the destructor returned.
    constexpr int kPosted = 2000;
    constexpr int kHeldCall = 100;  // the call during which the owner starts the destruction
    struct Guarded : MsgHandler {
        void handleMsg(void* m) override {
            if (gone.load()) ++lateCalls;
            seen.push_back(reinterpret_cast<uintptr_t>(m));
            calls = int(seen.size());
            if (calls.load() == kHeldCall) {
                reached = true;
                kvtest::waitFor([&] { return destroying.load(); }, std::chrono::seconds(10));
            }
        }
        std::atomic<bool> gone{false};
        std::atomic<bool> reached{false};
        std::atomic<bool> destroying{false};
        std::atomic<int> calls{0};
        int lateCalls = 0;
        std::vector<uintptr_t> seen;  // main thread only
    } h;
    std::atomic<bool> finished{false};
    std::atomic<int> callsAtDestruction{-1};
    std::thread owner([&] {
        auto bridge = std::make_unique<MsgToUIThread>(&h);
        for (int i = 0; i < kPosted; ++i) bridge->sendMsgToMainThread(encode(0, i));
        // Destroy it in the middle of the delivery, while a call is running.
        kvtest::waitFor([&] { return h.reached.load(); }, std::chrono::seconds(10));
        h.destroying = true;
        bridge.reset();
        callsAtDestruction = h.calls.load();
        h.gone = true;
        finished = true;
    });
    ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
    owner.join();
    ASSERT_TRUE(flushMainLoop(*this, mainId_));
    EXPECT_EQ(h.lateCalls, 0);
    // Every call that arrived had started before the destructor returned (the main loop may
    // still win the relay's lock for a while after call 100), and they were the first ones
    // posted, in order.
    EXPECT_GE(callsAtDestruction.load(), kHeldCall);
    EXPECT_EQ(h.calls.load(), callsAtDestruction.load());
    for (size_t i = 0; i < h.seen.size(); ++i)
        ASSERT_EQ(h.seen[i], reinterpret_cast<uintptr_t>(encode(0, int(i))));
}

bool flushMainLoop(QtHandOff& fixture, std::thread::id mainId) {
    Recorder marker(mainId);
    MsgToUIThread bridge(&marker);
    bridge.sendMsgToMainThread(encode(9, 9));
    return fixture.spinUntil([&] { return !marker.seen.empty(); });
}

}  // namespace
