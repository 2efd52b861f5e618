// The notify queue: first-in first-out, the first listener before the set, consumption, and
// posting from several threads while the GUI thread dispatches.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "WBEngineFakes.h"
#include "whiteboard/engine/INotifyMessageListener.h"
#include "whiteboard/engine/KVNotifyMsgDispatch.h"

namespace {

// Stores each message before answering, so a consumed message is in seen too. The vector has no
// lock: dispatch must stay on one thread.
class Listener : public korvani::INotifyMessageListener {
public:
    explicit Listener(bool consume = false) : consume_(consume) {}
    bool OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) override {
        seen.push_back({wbId, type, p1, p2});
        return consume_;
    }
    std::vector<wbtest::Notify> seen;

private:
    bool consume_;
};

TEST(NotifyMsgDispatchTest, OneOldestMessagePerDispatchFirstListenerBeforeTheSet) {
    CKVNotifyMsgDispatch dispatch;
    Listener first, other;
    dispatch.RegNotifyMessage(&other);
    // Had this round delivered anything, the exact comparison with first.seen below would fail.
    dispatch.DispatchNotifyMessage(&first);  // empty: nothing
    dispatch.PostNotifyMessage(1, 2, 3, 4);
    dispatch.PostNotifyMessage(5, 6, 7, 8);
    dispatch.DispatchNotifyMessage(&first);
    EXPECT_EQ(first.seen, (std::vector<wbtest::Notify>{{1, 2, 3, 4}}));
    EXPECT_EQ(other.seen, first.seen);
    // Without a first listener only the registered set hears the second message, so first stays at
    // one.
    dispatch.DispatchNotifyMessage(nullptr);
    EXPECT_EQ(other.seen.back(), (wbtest::Notify{5, 6, 7, 8}));
    EXPECT_EQ(first.seen.size(), 1u);
}

TEST(NotifyMsgDispatchTest, AConsumingListenerEndsTheRound) {
    CKVNotifyMsgDispatch dispatch;
    Listener greedy(true), after;
    dispatch.RegNotifyMessage(&after);
    // The null entry matters in the second dispatch, where no greedy listener ends the round
    // before the set is reached.
    dispatch.RegNotifyMessage(nullptr);
    dispatch.PostNotifyMessage(1, 1, 0, 0);
    dispatch.DispatchNotifyMessage(&greedy);
    EXPECT_EQ(greedy.seen.size(), 1u);
    EXPECT_TRUE(after.seen.empty());
    dispatch.UnRegNotifyMessage(&after);
    dispatch.PostNotifyMessage(1, 1, 0, 0);
    dispatch.DispatchNotifyMessage(nullptr);
    EXPECT_TRUE(after.seen.empty());
}

// Each message carries its thread in wbId and its running number in p1, 4 x 2000 = 8000 in all.
TEST(NotifyMsgDispatchTest, PostsFromOtherThreadsAreAllDispatchedInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    CKVNotifyMsgDispatch dispatch;
    Listener listener;
    dispatch.RegNotifyMessage(&listener);
    std::atomic<int> posted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                dispatch.PostNotifyMessage(t, 1, i, 0);
                // Raised only after the post returns, so posted never runs ahead of the messages
                // actually queued.
                ++posted;
            }
        });
    // Dispatch while they post; every round that finds a message takes exactly one.
    for (int rounds = 0; rounds < 1000000 && int(listener.seen.size()) < kThreads * kPerThread; ++rounds)
        dispatch.DispatchNotifyMessage(nullptr);
    // After the joins posted is final, and the loop below drains what the bounded loop left.
    for (auto& p : posters) p.join();
    while (int(listener.seen.size()) < posted) dispatch.DispatchNotifyMessage(nullptr);
    ASSERT_EQ(int(listener.seen.size()), kThreads * kPerThread);
    std::vector<int64_t> next(kThreads, 0);
    // Order is checked per thread, while threads may interleave: (0,0), (2,0), (0,1) as wbId and
    // p1 passes.
    for (const wbtest::Notify& n : listener.seen) EXPECT_EQ(n.p1, next[size_t(n.wbId)]++);
}

}  // namespace
