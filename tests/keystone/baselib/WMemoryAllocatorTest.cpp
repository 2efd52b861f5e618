#include "keystone/baselib/WMemoryAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using WBASELIB::WBuffer;
using WBASELIB::WMemoryAllocator;

// The socket layer's pool: 256 bytes to 128 KiB, batches of 10.
class SocketPool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pool.Init2(256, 131072, 10)); }
    WMemoryAllocator pool;
};

TEST_F(SocketPool, ClassesAndLimits) {
    EXPECT_EQ(pool.GetClassCount(), 10u);
    struct Row {
        uint32_t size;
        uint32_t capacity;
    };
    for (Row r : {Row{0, 256}, Row{256, 256}, Row{257, 512}, Row{1500, 2048}, Row{65537, 131072},
                  Row{131072, 131072}}) {
        WBuffer* b = pool.Alloc(r.size);
        ASSERT_NE(b, nullptr) << r.size;
        EXPECT_EQ(b->GetBufferLen(), r.capacity) << r.size;
        b->Release();
    }
    EXPECT_EQ(pool.Alloc(131073), nullptr);
    EXPECT_EQ(pool.Alloc(0xFFFFFFFFu), nullptr);
    EXPECT_FALSE(pool.BatchAlloc(0xFFFFFFFFu, 1));
}

TEST_F(SocketPool, BatchesAndReuse) {
    WBuffer* first = pool.Alloc(1000);
    ASSERT_NE(first, nullptr);
    auto s = pool.GetStats();
    EXPECT_EQ(s.batchCount, 1u);
    EXPECT_EQ(s.totalBuffers, 10u);
    EXPECT_EQ(s.totalBytes, 10u * 1024);
    EXPECT_EQ(s.freeBuffers, 9u);
    std::vector<WBuffer*> held{first};
    for (int i = 0; i < 9; ++i) held.push_back(pool.Alloc(1024));
    EXPECT_EQ(pool.GetStats().batchCount, 1u);  // the other nine came from the same batch
    EXPECT_EQ(pool.GetStats().freeBuffers, 0u);
    held.push_back(pool.Alloc(600));  // the class is empty: a second batch of 10
    EXPECT_EQ(pool.GetStats().batchCount, 2u);
    EXPECT_EQ(pool.GetStats().totalBuffers, 20u);

    // The last buffer released is the next one handed out, its count back at 1.
    WBuffer* b = held.back();
    b->SetDataLen(77);
    b->SetUserData(0x1122334455667788ull);
    EXPECT_EQ(b->AddRef(), 2);
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(b->Release(), 0);
    held.pop_back();
    WBuffer* again = pool.Alloc(1024);
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->GetDataLen(), 0u);
    EXPECT_EQ(again->GetUserData(), 0u);
    EXPECT_EQ(again->AddRef(), 2);
    again->Release();
    held.push_back(again);
    for (WBuffer* h : held) h->Release();
    EXPECT_EQ(pool.GetStats().freeBuffers, 20u);
    EXPECT_EQ(pool.GetStats().freeBytes, 20u * 1024);

    pool.Clear();
    const auto cleared = pool.GetStats();
    EXPECT_EQ(cleared.totalBuffers, 0u);
    EXPECT_EQ(cleared.batchCount, 0u);
    EXPECT_EQ(pool.Alloc(256), nullptr);  // no classes until the next Init2
}

TEST(WMemoryAllocator, InitMakesTheFirstBatchAndDefaultsNeedInit) {
    WMemoryAllocator fresh;
    EXPECT_EQ(fresh.Alloc(100), nullptr);
    WMemoryAllocator pool;
    ASSERT_TRUE(pool.Init(4, 3000, 256, 262144, 10));
    EXPECT_EQ(pool.GetClassCount(), 11u);
    EXPECT_EQ(pool.GetStats().totalBuffers, 4u);
    EXPECT_EQ(pool.GetStats().totalBytes, 4u * 4096);
    EXPECT_FALSE(pool.Init(1, 262145, 256, 262144, 10));
    // Alignment is rounded down to a power of two.
    ASSERT_TRUE(pool.Init2(300, 4096, 2));
    WBuffer* b = pool.Alloc(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetBufferLen(), 256u);
    b->Release();
}

TEST_F(SocketPool, ConcurrentAllocAndReleaseKeepTheCounters) {
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRounds; ++i) {
                WBuffer* b = pool.Alloc(uint32_t(256u << ((i + t) % 4)));
                if (!b) continue;
                b->GetBuffer()[0] = uint8_t(i);
                b->Release();
            }
        });
    for (auto& th : threads) th.join();
    const auto s = pool.GetStats();
    EXPECT_EQ(s.freeBuffers, s.totalBuffers);
    EXPECT_EQ(s.freeBytes, s.totalBytes);
}

// Buffers freed on one thread and taken on another stay counted; a thread's cache goes back to
// the pool when the thread ends, and a Clear while a live thread still caches buffers leaves
// that thread nothing stale: after a new Init2 it gets buffers of the new table.
TEST_F(SocketPool, ThreadCachesHandOverAndNeverOutliveAClear) {
    std::vector<WBuffer*> made;
    for (int i = 0; i < 40; ++i) made.push_back(pool.Alloc(1000));
    std::thread freer([&] {
        for (WBuffer* b : made) b->Release();  // into the freeing thread's cache and the class
    });
    freer.join();
    auto s = pool.GetStats();
    EXPECT_EQ(s.freeBuffers, s.totalBuffers);
    EXPECT_EQ(s.totalBuffers, 40u);

    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    WBuffer* fromNewTable = nullptr;
    uint32_t newCapacity = 0;
    std::thread holder([&] {
        WBuffer* b = pool.Alloc(1000);
        b->Release();  // stays in this thread's cache
        {
            std::unique_lock<std::mutex> lock(m);
            step = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return step == 2; });
        }
        fromNewTable = pool.Alloc(1000);
        if (fromNewTable) newCapacity = fromNewTable->GetBufferLen();
        if (fromNewTable) fromNewTable->Release();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return step == 1; });
    }
    ASSERT_TRUE(pool.Init2(2048, 8192, 4));  // clears, while the holder still caches a buffer
    const auto cleared = pool.GetStats();
    EXPECT_EQ(cleared.totalBuffers, 0u);
    EXPECT_EQ(cleared.freeBuffers, 0u);
    {
        std::lock_guard<std::mutex> lock(m);
        step = 2;
        cv.notify_all();
    }
    holder.join();
    ASSERT_NE(fromNewTable, nullptr);
    EXPECT_EQ(newCapacity, 2048u);  // a buffer of the new table, not one cached from the old
    s = pool.GetStats();
    EXPECT_EQ(s.totalBuffers, 4u);
    EXPECT_EQ(s.freeBuffers, 4u);
}

}  // namespace
