/*
 * Checks a counting semaphore: its cap, its deadline arithmetic, and how waits end. Counts are
 * observed from outside by taking units with zero time-outs until one is refused. Deadlines are
 * computed from a given time, so the carry can be tested without sleeping. The threaded tests
 * first make sure the waiters have got far enough, then release units and check who wakes and how
 * soon.
 */
#include "keystone/baselib/WSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "support/TestSupport.h"

namespace {

using WBASELIB::kWaitAcquired;
using WBASELIB::kWaitForever;
using WBASELIB::kWaitTimedOut;
using WBASELIB::WSemaphore;
using Ms = std::chrono::milliseconds;

// Units a semaphore hands out without waiting (bounded by `limit`).
int drain(WSemaphore& s, int limit = 20000) {
    // The limit keeps a semaphore that never runs dry from looping forever; the default 20000 is
    // twice the largest count tested.
    int n = 0;
    while (n < limit && s.WaitSemaphore(0) == kWaitAcquired) ++n;
    return n;
}

// One row: the starting count, the cap, the units released, and the units that can then be taken.
struct CountCase {
    int32_t initial, maximum, release, expected;
};

class SemaphoreCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(SemaphoreCount, ReleaseStopsAtMaximum) {
    const CountCase& c = GetParam();
    WSemaphore s(c.initial, c.maximum);
    // The release reports success even when the cap swallows part of it or the count is zero or
    // negative.
    EXPECT_TRUE(s.ReleaseSemaphore(c.release));
    EXPECT_EQ(drain(s), c.expected);
    EXPECT_EQ(s.WaitSemaphore(0), kWaitTimedOut);
}

INSTANTIATE_TEST_SUITE_P(Cases, SemaphoreCount,
                         ::testing::Values(CountCase{0, 3, 1, 1},    // plain release
                                           CountCase{1, 3, 5, 3},    // max - 2, release 5 -> max
                                           CountCase{3, 3, 1, 3},    // already at max
                                           CountCase{0, 10, 0, 0},   // nothing released
                                           CountCase{2, 10, -4, 2},  // negative count adds nothing
                                           CountCase{0, 10000, 10000, 10000}));

// A current time and a time-out in milliseconds, with the deadline they must add up to.
struct DeadlineCase {
    long nowSec, nowNsec;
    uint32_t timeoutMs;
    long sec, nsec;
};

class SemaphoreDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(SemaphoreDeadline, CarriesNanoseconds) {
    const DeadlineCase& c = GetParam();
    timespec now{};
    now.tv_sec = c.nowSec;
    now.tv_nsec = c.nowNsec;
    timespec d = WSemaphore::DeadlineAfter(now, c.timeoutMs);
    EXPECT_EQ(d.tv_sec, c.sec);
    EXPECT_EQ(d.tv_nsec, c.nsec);
}

// In the first row 1500 ms is 1 s and 500,000,000 ns; added to 600,000,000 ns that makes
// 1,100,000,000, so one second carries and 102 s with 100,000,000 ns remain. The last row is one
// below the largest 32-bit time-out and would show an overflow if milliseconds were turned into
// nanoseconds in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemaphoreDeadline,
    ::testing::Values(DeadlineCase{100, 600'000'000, 1500, 102, 100'000'000}, DeadlineCase{100, 0, 0, 100, 0},
                      DeadlineCase{100, 0, 1000, 101, 0}, DeadlineCase{100, 999'999'999, 1, 101, 999'999},
                      DeadlineCase{0, 500'000'000, 4'294'967'294u, 4'294'967, 794'000'000}));

TEST(Semaphore, ZeroTimeoutAnswersAtOnce) {
    WSemaphore empty(0, 1);
    EXPECT_EQ(empty.WaitSemaphore(0), kWaitTimedOut);
    WSemaphore one(1, 1);
    EXPECT_EQ(one.WaitSemaphore(0), kWaitAcquired);
    // The wait before took the only unit.
    EXPECT_EQ(one.WaitSemaphore(0), kWaitTimedOut);
}

struct TimeoutCase {
    uint32_t timeoutMs;
    bool stepWallBack;  // a test clock moves the wall clock an hour back during the wait
};

class SemaphoreTimeout : public ::testing::TestWithParam<TimeoutCase> {};

// The wait must last its time-out on the monotonic clock: a deadline on one clock waited on
// another either returns at once or hangs; a wall-clock step must change nothing.
TEST_P(SemaphoreTimeout, LastsItsTimeoutOnTheMonotonicClock) {
    const TimeoutCase& c = GetParam();
    platform::SyntheticClock fake;
    if (c.stepWallBack) platform::setClock(&fake);
    WSemaphore s(0, 1);
    // Taken before the waiter starts, so the elapsed time covers the whole wait and cannot come
    // out shorter than it.
    auto start = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] { return s.WaitSemaphore(c.timeoutMs); });
    if (c.stepWallBack) fake.setWallUs(fake.wallUs() - 3'600'000'000LL);
    // The 3 s on top of the time-out allow for a slow machine while still telling a late wait from
    // a frozen one.
    bool finished = result.wait_for(Ms(c.timeoutMs + 3000)) == std::future_status::ready;
    if (!finished) s.ReleaseSemaphore(1);  // unblock the waiter so the test ends
    uint32_t rc = result.get();
    auto elapsed = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - start);
    // The real clock goes back before the first ASSERT, which returns from the test on failure and
    // would otherwise leave a pointer to a destroyed clock installed.
    platform::setClock(nullptr);
    ASSERT_TRUE(finished) << "wait froze";
    EXPECT_EQ(rc, kWaitTimedOut);
    EXPECT_GE(elapsed.count(), int64_t(c.timeoutMs));
}

INSTANTIATE_TEST_SUITE_P(Cases, SemaphoreTimeout,
                         ::testing::Values(TimeoutCase{30, false}, TimeoutCase{150, false},
                                           TimeoutCase{1200, false},  // crosses a second boundary
                                           TimeoutCase{150, true}));

TEST(Semaphore, EachReleasedUnitWakesOneWaiter) {
    constexpr int kWaiters = 4;
    WSemaphore s(0, kWaiters);
    std::atomic<int> woken{0};
    // Zero means the thread has not yet stored its id, which is what the wait below looks for.
    std::atomic<int> tids[kWaiters] = {};
    std::atomic<bool> got[kWaiters] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&, i] {
            tids[i] = kvtest::currentThreadId();
            if (s.WaitSemaphore(kWaitForever) != kWaitAcquired) return;
            // Set before the counter goes up, so once `woken` reads 3 the flags of those three
            // threads are already visible.
            got[i] = true;
            ++woken;
        });
    ASSERT_TRUE(kvtest::waitFor([&] {
        for (const auto& t : tids)
            if (t.load() == 0) return false;
        return true;
    }));
    s.ReleaseSemaphore(kWaiters - 1);
    EXPECT_TRUE(kvtest::waitFor([&] { return woken.load() == kWaiters - 1; }, std::chrono::seconds(5)));
    // The one left over sleeps in its wait, and no unit is left for anybody else.
    int left = 0;
    while (left < kWaiters - 1 && got[left].load()) ++left;
    // The loop above stops at the first thread without a unit; if threads 0 to 2 all got one, it
    // ends at index 3, the last.
    EXPECT_TRUE(kvtest::waitUntilBlocked(tids[left]));
    EXPECT_EQ(s.WaitSemaphore(0), kWaitTimedOut);
    EXPECT_EQ(woken.load(), kWaiters - 1);
    // Lets the last waiter go; without this unit the joins below would never return.
    s.ReleaseSemaphore(1);
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), kWaiters);
    EXPECT_EQ(s.WaitSemaphore(0), kWaitTimedOut);
}

TEST(Semaphore, TimedWaitTakesUnitReleasedMeanwhile) {
    WSemaphore s(0, 1);
    std::atomic<int> tid{0};
    auto result = std::async(std::launch::async, [&] {
        tid = kvtest::currentThreadId();
        return s.WaitSemaphore(5000);
    });
    ASSERT_TRUE(kvtest::waitFor([&] { return tid.load() != 0; }));
    ASSERT_TRUE(kvtest::waitUntilBlocked(tid));
    // Timing starts once the waiter is asleep, so the result measures the wake-up; 4 s stays below
    // the 5 s time-out.
    auto start = std::chrono::steady_clock::now();
    s.ReleaseSemaphore(1);
    EXPECT_EQ(result.get(), kWaitAcquired);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));  // not its time-out
}

}  // namespace
