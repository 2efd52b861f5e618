/*
 * Exercises the buffer pool through its two sides, free and busy. A buffer is taken from the free
 * side, queued as busy, and then either handed to a taker in queue order or moved back to free.
 * The counts are checked along the way to show that no buffer is lost or made up. Later tests put
 * takers on other threads to see a wait ended by a queued buffer, a time-out or a stop.
 */
#include "keystone/baselib/WPoolTemplate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "keystone/baselib/WFlexBuffer.h"
#include "support/TestSupport.h"

namespace {

using Pool = WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer>;
using WBASELIB::kWaitForever;
using WBASELIB::WFlexBuffer;

TEST(PoolTemplate, HandsOutEachBufferOnceWithItsCapacity) {
    Pool pool(3, 1000);
    std::vector<WFlexBuffer*> taken;
    for (int i = 0; i < 3; ++i) {
        // A time-out of 0 makes an exhausted pool answer null at once, which the fourth take below
        // relies on.
        WFlexBuffer* b = pool.GetFreeBuffer(0);
        ASSERT_NE(nullptr, b);
        EXPECT_GE(b->GetCapacity(), 1000u);
        for (WFlexBuffer* t : taken) EXPECT_NE(t, b);
        taken.push_back(b);
    }
    EXPECT_EQ(nullptr, pool.GetFreeBuffer(0));
    EXPECT_EQ(0u, pool.GetFreeCount());
    for (WFlexBuffer* b : taken) EXPECT_TRUE(pool.AddFreeBuffer(b));
    EXPECT_EQ(3u, pool.GetFreeCount());
    // Returning null reports success but adds nothing, so the count has to stay at 3.
    EXPECT_TRUE(pool.AddFreeBuffer(nullptr));
    EXPECT_EQ(3u, pool.GetFreeCount());
}

// Takes every buffer of `pool` and queues them as busy, in the order returned.
std::vector<WFlexBuffer*> allBusy(Pool& pool, int count) {
    std::vector<WFlexBuffer*> taken;
    // Callers pass the pool's own size as `count`, so none of these takes comes back null.
    for (int i = 0; i < count; ++i) taken.push_back(pool.GetFreeBuffer(0));
    for (WFlexBuffer* b : taken) pool.AddBusyBuffer(b);
    return taken;
}

TEST(PoolTemplate, BusyBuffersComeOutOldestFirst) {
    Pool pool(3, 16);
    const std::vector<WFlexBuffer*> queued = allBusy(pool, 3);
    for (WFlexBuffer* b : queued) EXPECT_EQ(b, pool.GetBusyBuffer(0));
    EXPECT_EQ(nullptr, pool.GetBusyBuffer(0));
}

TEST(PoolTemplate, ClearBusyMovesFromEitherEnd) {
    for (bool fromBack : {false, true}) {
        Pool pool(3, 16);
        const std::vector<WFlexBuffer*> queued = allBusy(pool, 3);
        // With b0, b1, b2 queued, clearing two from the front leaves b2, and clearing two from the
        // back leaves b0.
        pool.ClearBusyBuffer(2, fromBack);
        EXPECT_EQ(1u, pool.GetBusyCount());
        EXPECT_EQ(2u, pool.GetFreeCount());
        EXPECT_EQ(fromBack ? queued[0] : queued[2], pool.GetBusyBuffer(0));
    }
}

TEST(PoolTemplate, WaitingTakerGetsABufferFromAnotherThread) {
    Pool pool(1, 16);
    WFlexBuffer* b = pool.GetFreeBuffer(0);
    std::atomic<WFlexBuffer*> got{nullptr};
    std::thread consumer([&] { got = pool.GetBusyBuffer(kWaitForever); });
    // The consumer may or may not be waiting yet; both orders must deliver the buffer.
    pool.AddBusyBuffer(b);
    consumer.join();
    EXPECT_EQ(b, got.load());
}

TEST(PoolTemplate, TimeOutAndStopEndAWait) {
    Pool pool(1, 16);
    const auto t0 = std::chrono::steady_clock::now();
    // The only buffer is free, not busy, so this wait has nothing to take and must run its full 30
    // ms.
    EXPECT_EQ(nullptr, pool.GetBusyBuffer(30));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));

    std::atomic<bool> done{false};
    std::thread waiter([&] {
        EXPECT_EQ(nullptr, pool.GetBusyBuffer(kWaitForever));
        done = true;
    });
    pool.SetStop(true);
    EXPECT_TRUE(kvtest::waitFor([&] { return done.load(); }, std::chrono::seconds(2)));
    waiter.join();
    // While stopped nothing is handed out, free or busy.
    EXPECT_EQ(nullptr, pool.GetFreeBuffer(0));
    pool.SetStop(false);
    EXPECT_NE(nullptr, pool.GetFreeBuffer(0));
}

// A stop wakes every waiting taker, and what it used to wake them leaves no trace once the
// pool is opened again: no phantom buffer, and the counts stay those of the buffers.
TEST(PoolTemplate, StopWakesEveryWaiterAndReopeningLeavesNoPhantom) {
    Pool pool(2, 16);
    std::atomic<int> woken{0};
    std::vector<std::thread> takers;
    for (int i = 0; i < 3; ++i)
        takers.emplace_back([&] {
            if (!pool.GetBusyBuffer(kWaitForever)) woken.fetch_add(1);
        });
    // Stopping only after all three are counted as waiters makes sure the stop has to wake
    // sleeping takers.
    ASSERT_TRUE(kvtest::waitFor([&] { return pool.GetWaiters() == 3; }));
    pool.SetStop(true);
    ASSERT_TRUE(kvtest::waitFor([&] { return woken.load() == 3; }));
    for (auto& t : takers) t.join();
    EXPECT_EQ(0u, pool.GetWaiters());

    pool.SetStop(false);
    EXPECT_EQ(nullptr, pool.GetBusyBuffer(0));
    // Nothing is queued, so asking for two must move none and leave the free count at 2.
    pool.ClearBusyBuffer(2, false);
    EXPECT_EQ(2u, pool.GetFreeCount());
    EXPECT_EQ(0u, pool.GetBusyCount());
    WFlexBuffer* b = pool.GetFreeBuffer(0);
    ASSERT_NE(nullptr, b);
    pool.AddBusyBuffer(b);
    EXPECT_EQ(b, pool.GetBusyBuffer(kWaitForever));
    // A leftover wake-up would show here, after the one real buffer has been taken.
    EXPECT_EQ(nullptr, pool.GetBusyBuffer(0));
}

}  // namespace
