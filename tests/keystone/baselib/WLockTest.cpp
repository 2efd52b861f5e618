/*
 * Tests that WLock is recursive and belongs to the thread that took it, and that WAutoLock holds
 * it for a scope. The owner's own TryLock succeeds on a held lock, so exclusion is probed from a
 * second thread, which gives the lock back at once. In the first test a waiter sleeps in Lock
 * while the owner gives up its levels one by one.
 */
#include "keystone/baselib/WLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "support/TestSupport.h"

namespace {

using WBASELIB::WAutoLock;
using WBASELIB::WLock;

// True when another thread can take `lock` right now (it gives it back at once).
bool otherThreadCanTake(WLock& lock) {
    bool took = false;
    std::thread t([&] {
        took = lock.TryLock();
        if (took) lock.UnLock();
    });
    // The join also makes reading the plain bool `took` free of a data race.
    t.join();
    return took;
}

TEST(WLock, HeldTwiceKeepsOthersOutUntilSecondUnlock) {
    WLock lock;
    ASSERT_EQ(lock.Lock(), 0);
    ASSERT_EQ(lock.Lock(), 0);  // recursive: the owner gets it again
    // A successful TryLock adds a level as well: three are held now, and the three UnLock calls
    // below bring them to 2, 1 and 0.
    EXPECT_TRUE(lock.TryLock());
    EXPECT_EQ(lock.UnLock(), 0);

    std::atomic<bool> entered{false};
    std::atomic<int> tid{0};
    std::thread waiter([&] {
        tid = kvtest::currentThreadId();
        lock.Lock();
        entered = true;
        lock.UnLock();
    });
    EXPECT_FALSE(otherThreadCanTake(lock));
    EXPECT_EQ(lock.UnLock(), 0);
    // One level still held: the waiter sleeps in its Lock and stays out.
    ASSERT_TRUE(kvtest::waitFor([&] { return tid.load() != 0; }));
    EXPECT_TRUE(kvtest::waitUntilBlocked(tid));
    EXPECT_FALSE(entered.load());
    EXPECT_FALSE(otherThreadCanTake(lock));
    EXPECT_EQ(lock.UnLock(), 0);
    EXPECT_TRUE(kvtest::waitFor([&] { return entered.load(); }, std::chrono::seconds(5)));
    waiter.join();
    EXPECT_TRUE(otherThreadCanTake(lock));
}

TEST(WLock, UnlockByNonOwnerReportsSystemError) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer reports the deliberate misuse itself";
#endif
    WLock lock;
    int rc = -1;
    std::thread t([&] { rc = lock.UnLock(); });
    t.join();
    EXPECT_EQ(rc, EPERM);
    // Now another thread holds the lock, whereas in the first attempt nobody did.
    lock.Lock();
    std::thread u([&] { rc = lock.UnLock(); });
    u.join();
    EXPECT_EQ(rc, EPERM);
    EXPECT_EQ(lock.UnLock(), 0);
}

TEST(WAutoLock, HoldsForItsScopeAndIgnoresNull) {
    WLock lock;
    {
        WAutoLock outer(&lock);
        WAutoLock inner(&lock);
        EXPECT_FALSE(otherThreadCanTake(lock));
    }
    EXPECT_TRUE(otherThreadCanTake(lock));
    { WAutoLock none(nullptr); }
    EXPECT_TRUE(otherThreadCanTake(lock));
}

}  // namespace
