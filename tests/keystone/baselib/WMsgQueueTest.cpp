/*
 * Tests a bounded queue of node pointers and a pool that hands out elements in batches. The queue
 * tests fill and drain the ring in order, then let a pop sleep until another thread pushes. The
 * pool tests rely on pointer identity to show which element comes back and when, and finish with
 * several threads sharing one pool.
 */
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WMsgQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

using WBASELIB::kWaitForever;
using WBASELIB::WElementAllocator;
using WBASELIB::WMsgQueue;

struct Node {
    int value;
};

class QueueCapacity : public ::testing::TestWithParam<uint32_t> {};

// Holds exactly N nodes, keeps them in order and wraps its indices past position N.
TEST_P(QueueCapacity, HoldsExactlyCapacityInOrderAcrossWraps) {
    const uint32_t n = GetParam();
    WMsgQueue<Node> q(n);
    std::vector<Node> nodes(3 * n + 2);
    for (size_t i = 0; i < nodes.size(); ++i) nodes[i].value = int(i);

    // These totals run on across the rounds, so the values popped must continue from one round to
    // the next.
    size_t pushed = 0, popped = 0;
    // Three rounds of fill-to-capacity then drain move the indices round the ring.
    for (int round = 0; round < 3; ++round) {
        uint32_t count = 0;
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_TRUE(q.PushMsg(&nodes[pushed], &count));
            ++pushed;
            EXPECT_EQ(count, i + 1);
        }
        // The ring is full here, so this node is refused and must not turn up in the drain below.
        Node extra{-1};
        EXPECT_FALSE(q.PushMsg(&extra));
        for (uint32_t i = 0; i < n; ++i) {
            // A timeout of 0 returns at once, and `count` receives the number of nodes still
            // queued after this pop.
            Node* got = q.PopMsg(0, &count);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->value, int(popped));
            ++popped;
            EXPECT_EQ(count, n - i - 1);
        }
        EXPECT_EQ(q.PopMsg(0), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, QueueCapacity, ::testing::Values(1u, 2u, 7u, 10000u));

TEST(MsgQueue, ZeroCapacityRefusesEveryPush) {
    WMsgQueue<Node> q(0);
    Node a{1};
    EXPECT_FALSE(q.PushMsg(&a));
    EXPECT_EQ(q.PopMsg(0), nullptr);
}

TEST(MsgQueue, PopWaitsForAPushFromAnotherThread) {
    WMsgQueue<Node> q(4);
    Node a{42};
    std::atomic<int> tid{0};
    auto popped = std::async(std::launch::async, [&] {
        tid = kvtest::currentThreadId();
        return q.PopMsg(kWaitForever);
    });
    ASSERT_TRUE(kvtest::waitFor([&] { return tid.load() != 0; }));
    ASSERT_TRUE(kvtest::waitUntilBlocked(tid));  // the push comes while the pop waits
    ASSERT_TRUE(q.PushMsg(&a));
    ASSERT_EQ(popped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The queue passes on the pointer itself and does not copy the node, so a node must outlive
    // its stay in the queue.
    EXPECT_EQ(popped.get(), &a);
}

TEST(ElementAllocator, ReusesInFirstFreedOrderAndGrowsByBatch) {
    WElementAllocator<Node> pool(3);
    Node* a = pool.Alloc();
    Node* b = pool.Alloc();
    Node* c = pool.Alloc();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(std::set<Node*>({a, b, c}).size(), 3u);
    // `b` is freed first and therefore comes back first.
    pool.Free(b);
    pool.Free(a);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
    // Free list empty again: the next one comes from a new batch.
    Node* d = pool.Alloc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::set<Node*>({a, b, c, d}).size(), 4u);
    pool.Free(nullptr);
}

TEST(ElementAllocator, FreedElementsQueueBehindABatchMadeLater) {
    WElementAllocator<Node> pool(2);
    Node* a = pool.Alloc();
    pool.Free(a);
    ASSERT_TRUE(pool.BatchAlloc(2));
    // The new batch goes in front of the free list; `a` is handed out after it.
    std::vector<Node*> got;
    // Four elements are free: two from the new batch, one never used from the first, and `a`. Four
    // calls thus empty the list without growing the pool.
    for (int i = 0; i < 4; ++i) got.push_back(pool.Alloc());
    EXPECT_EQ(std::set<Node*>(got.begin(), got.end()).size(), 4u);
    EXPECT_EQ(got[3], a);
    EXPECT_FALSE(pool.BatchAlloc(0));
}

TEST(ElementAllocator, ConcurrentAllocAndFreeKeepElementsDistinct) {
    WElementAllocator<Node> pool(10);
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&pool, t] {
            for (int i = 0; i < kRounds; ++i) {
                Node* n = pool.Alloc();
                // A fatal assertion inside the lambda ends only this thread's work; the other
                // threads run on and are still joined.
                ASSERT_NE(n, nullptr);
                n->value = t;
                // Gives the other threads a chance to run between write and check, so a shared
                // element would show a foreign number.
                std::this_thread::yield();
                ASSERT_EQ(n->value, t);  // nobody else got the same element
                pool.Free(n);
            }
        });
    for (auto& th : threads) th.join();
}

}  // namespace
