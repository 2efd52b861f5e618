// The framework timers: the level of an interval, firing periods on a synthetic clock, the
// callback contract, removal from inside a callback, and the started/stopped rules.
#include "keystone/framework/TimerAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/FrameworkIds.h"
#include "platform/Clock.h"
#include "support/SteppedTimers.h"
#include "support/TestSupport.h"

namespace {

using SteppedAllocator = kvtest::Stepped<CTimerAllocator>;

// Fixture for the tests that move time by hand; now() reads the same tick count that recordFiring
// stores, so the two can be subtracted.
class Timers : public kvtest::SyntheticClockTest {
protected:
    uint32_t now() const { return WBASELIB::timeGetTime(); }
};

struct Firing {
    std::map<uint32_t, std::vector<uint32_t>> times;  // id -> tick count at each call
    // What recordFiring returns to the timer: 0 keeps it running, any other value ends it.
    int result = 0;
};

// The user value carries the address of a Firing, which must outlive every timer that uses it.
// Calls are filed by id, so several timers can share one record.
int recordFiring(uint32_t id, uint64_t user) {
    auto* f = reinterpret_cast<Firing*>(user);
    f->times[id].push_back(WBASELIB::timeGetTime());
    return f->result;
}

// Function and user pointer travel as 64-bit integers, and the mode tells the allocator how to
// read the target.
WBASE_NOTIFY functionRecord(WTIMER_NOTIFY_FUNC fn, void* user) {
    WBASE_NOTIFY n{};
    n.mode = WBASELIB::kNotifyFunction;
    n.target = reinterpret_cast<uint64_t>(fn);
    n.user = reinterpret_cast<uint64_t>(user);
    return n;
}

TEST(TimerLevels, IntervalToLevelTable) {
    CTimerAllocator t(nullptr);
    ASSERT_EQ(t.LevelCount(), 3u);
    EXPECT_EQ(t.LevelPeriod(0), 100u);
    EXPECT_EQ(t.LevelPeriod(1), 1000u);
    EXPECT_EQ(t.LevelPeriod(2), 10000u);
    struct Row {
        uint32_t interval;
        uint32_t level;
    };
    // In these rows an interval of 11 ms or more goes to the coarsest level whose period leaves a
    // remainder of at most about a tenth of it, or else to level 0. At period 1000 both 9999 and
    // 4999 leave 999: that is small against 9999, which gets level 1, but not against 4999, which
    // gets level 0. Intervals of 10 and below land in level 2.
    const Row rows[] = {
        {100, 0},   {120, 0},   {150, 0},   {999, 0},   {11, 0},    {50, 0},    {1000, 1},   {1001, 1},
        {2000, 1},  {3000, 1},  {4000, 1},  {5000, 1},  {9999, 1},  {1200, 0},  {1500, 0},   {2500, 0},
        {4999, 0},  {10000, 2}, {20000, 2}, {30000, 2}, {50000, 2}, {99999, 2}, {600000, 2}, {12000, 1},
        {15000, 1}, {25000, 1}, {45000, 1}, {10, 2},    {1, 2},     {0, 2},
    };
    for (const Row& r : rows) EXPECT_EQ(t.LevelOf(r.interval), r.level) << r.interval << " ms";
}

TEST(TimerLevels, LevelCountFromTheTwoIntervals) {
    struct Row {
        uint32_t finest, coarsest, levels;
    };
    // Periods grow tenfold from the finest, so 100/99999 stops at 100, 1000 and 10000, because
    // 100000 would exceed the coarsest. A pair that yields no level makes StartTimer fail.
    for (Row r : {Row{100, 10000, 3}, Row{10000, 10000, 1}, Row{1000, 10000, 2}, Row{100, 99999, 3},
                  Row{100, 50, 1}, Row{100, 10, 0}, Row{0, 100, 0}}) {
        CTimerAllocator t(nullptr, r.finest, r.coarsest);
        EXPECT_EQ(t.LevelCount(), r.levels) << r.finest << "/" << r.coarsest;
        EXPECT_EQ(t.StartTimer(0), r.levels > 0);
        t.StopTimer();
    }
}

TEST_F(Timers, FiresAtThePeriodsTheLevelsGive) {
    SteppedAllocator t(nullptr);
    ASSERT_TRUE(t.StartTimer(0));
    Firing f;
    WBASE_NOTIFY n = functionRecord(recordFiring, &f);
    const uint32_t start = now();
    struct Expect {
        uint32_t interval, firstAt, period;
    };
    // Intervals are rounded to whole periods of their level: at 100 ms, 120 becomes one period and
    // 150 becomes two. 1200 keeps its exact value because it sits in level 0 as 12 periods.
    const Expect expects[] = {
        {120, 100, 100}, {150, 200, 200}, {1000, 1000, 1000}, {1200, 1200, 1200}, {30000, 30000, 30000}};
    std::map<uint32_t, Expect> byId;
    for (const Expect& e : expects) {
        const uint32_t id = t.AddTimer(e.interval, &n);
        ASSERT_NE(id, 0u);
        byId[id] = e;
    }
    // The 30000 ms timer sets the length: it fires at 30 s and 60 s, which gives the two firings
    // the check below asks for.
    for (int i = 0; i < 650; ++i) t.step(clock, 100);  // 65 s in ticks of 100 ms

    for (const auto& [id, e] : byId) {
        const auto& times = f.times[id];
        ASSERT_GE(times.size(), 2u) << e.interval;
        EXPECT_EQ(times[0] - start, e.firstAt) << e.interval;
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_EQ(times[i] - times[i - 1], e.period) << e.interval << " ms, firing " << i;
    }
}

TEST_F(Timers, AnyNonZeroResultEndsTheTimer) {
    SteppedAllocator t(nullptr);
    ASSERT_TRUE(t.StartTimer(0));
    Firing once, twice, keep;
    once.result = 1;
    twice.result = 2;
    keep.result = 0;
    WBASE_NOTIFY a = functionRecord(recordFiring, &once), b = functionRecord(recordFiring, &twice),
                 c = functionRecord(recordFiring, &keep);
    t.AddTimer(100, &a);
    t.AddTimer(100, &b);
    t.AddTimer(100, &c);

    struct Counter : IWTimer {
        // Returns 0 twice and -1 on the third call, so a negative result is covered besides the 1
        // and 2 above.
        int OnTimer(uint32_t) override { return ++calls >= 3 ? -1 : 0; }
        int calls = 0;
    } object;
    WBASE_NOTIFY m{};
    m.mode = WBASELIB::kNotifyObject;
    // Converted to IWTimer* before it becomes an integer, so the stored address is that of the
    // interface even if Counter gains another base.
    m.target = reinterpret_cast<uint64_t>(static_cast<IWTimer*>(&object));
    t.AddTimer(100, &m);

    WBASE_NOTIFY noTarget{};
    noTarget.mode = WBASELIB::kNotifyFunction;
    EXPECT_NE(t.AddTimer(100, &noTarget), 0u);  // accepted, never called
    // Shares the record of the timer that keeps running. A call made for this mode would be added
    // to that sum and push it above 10.
    WBASE_NOTIFY otherMode = functionRecord(recordFiring, &keep);
    otherMode.mode = 6;
    t.AddTimer(100, &otherMode);  // ends at its first due time without a call

    for (int i = 0; i < 10; ++i) t.step(clock, 100);
    // Adds up the calls over all ids in a record, since the ids returned by AddTimer were not
    // kept.
    auto calls = [](Firing& f) {
        size_t n = 0;
        for (auto& [id, v] : f.times) n += v.size();
        return n;
    };
    EXPECT_EQ(calls(once), 1u);
    EXPECT_EQ(calls(twice), 1u);
    EXPECT_EQ(calls(keep), 10u);
    EXPECT_EQ(object.calls, 3);
}

TEST_F(Timers, RemovingItselfInsideItsCallbackStopsAtOnce) {
    SteppedAllocator t(nullptr);
    ASSERT_TRUE(t.StartTimer(0));
    struct Self {
        SteppedAllocator* timers;
        uint32_t id = 0;
        int calls = 0;
        // Starts at -1, so S_OK afterwards shows that the callback really made the removal.
        HRESULT removed = -1;
    } self{&t};
    WBASE_NOTIFY n{};
    n.mode = WBASELIB::kNotifyFunction;
    // The unary plus turns the lambda into a plain function pointer, which reinterpret_cast needs.
    // It works only while the lambda captures nothing, so the state comes in through user.
    n.target = reinterpret_cast<uint64_t>(+[](uint32_t id, uint64_t user) {
        auto* s = reinterpret_cast<Self*>(user);
        ++s->calls;
        s->removed = s->timers->RemoveTimer(id);
        return 0;  // not asking to stop: the removal alone must do it
    });
    n.user = reinterpret_cast<uint64_t>(&self);
    self.id = t.AddTimer(100, &n);
    // A second timer in the same level keeps that level being processed.
    Firing other;
    WBASE_NOTIFY o = functionRecord(recordFiring, &other);
    const uint32_t otherId = t.AddTimer(100, &o);
    for (int i = 0; i < 5; ++i) t.step(clock, 100);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(self.removed, S_OK);
    EXPECT_EQ(other.times[otherId].size(), 5u);
}

// Walks one allocator through not started, started, stopped and started again. No step runs before
// the restart, so the calls recorded under id 1 at the end belong to the new timer and not to the
// first one with that id.
TEST_F(Timers, StartedStateIdsAndRestart) {
    SteppedAllocator t(nullptr);
    Firing f;
    WBASE_NOTIFY n = functionRecord(recordFiring, &f);
    EXPECT_EQ(t.AddTimer(100, &n), 0u);  // not started
    EXPECT_EQ(t.RemoveTimer(1), E_UNEXPECTED);
    ASSERT_TRUE(t.StartTimer(0));
    EXPECT_EQ(t.AddTimer(100, nullptr), 0u);
    EXPECT_EQ(t.AddTimer(100, &n), 1u);
    EXPECT_EQ(t.AddTimer(1000, &n), 2u);
    EXPECT_EQ(t.RemoveTimer(1), S_OK);
    EXPECT_EQ(t.RemoveTimer(77), S_OK);  // unknown ids are not an error
    EXPECT_EQ(t.AddTimer(100, &n), 3u);  // fresh ids, never the removed one
    t.StopTimer();
    EXPECT_EQ(t.RemoveTimer(2), E_UNEXPECTED);
    EXPECT_EQ(t.AddTimer(100, &n), 0u);
    ASSERT_TRUE(t.StartTimer(0));
    EXPECT_EQ(t.AddTimer(100, &n), 1u);  // all timers gone, ids start again
    for (int i = 0; i < 3; ++i) t.step(clock, 100);
    EXPECT_EQ(f.times[1].size(), 3u);
    EXPECT_EQ(f.times[2].size(), 0u);
}

TEST(TimerAllocator, AnswersItsInterface) {
    CTimerAllocator t(nullptr);
    // The allocator lives on the stack, so the test holds a reference of its own. The Release()
    // below then drops only the one from the query and is not the last.
    t.NonDelegatingAddRef();
    void* out = nullptr;
    ASSERT_EQ(t.NonDelegatingQueryInterface(IID_ITimerAllocator, &out), S_OK);
    EXPECT_EQ(out, static_cast<ITimerAllocator*>(&t));
    static_cast<ITimerAllocator*>(out)->Release();
    EXPECT_EQ(t.NonDelegatingQueryInterface(IID_IWBuffer, &out), E_NOINTERFACE);
}

// The real timer thread on the synthetic clock: callbacks arrive on it, and a removal from
// another thread waits out a call in progress.
TEST_F(Timers, ThreadDeliversAndRemovalWaitsForARunningCall) {
    CTimerAllocator t(nullptr);
    ASSERT_TRUE(t.StartTimer(0));
    struct Slow {
        std::atomic<int> calls{0};
        std::atomic<bool> inside{false};
        std::atomic<bool> release{false};
        // A plain value, not an atomic: the callback writes it before it sets inside, and the test
        // reads it only after it has seen inside become true.
        std::thread::id thread;
    } slow;
    WBASE_NOTIFY n{};
    n.mode = WBASELIB::kNotifyFunction;
    n.target = reinterpret_cast<uint64_t>(+[](uint32_t, uint64_t user) {
        auto* s = reinterpret_cast<Slow*>(user);
        s->thread = std::this_thread::get_id();
        s->inside = true;
        // Holds the timer thread inside the callback until the test sets release, which gives the
        // remover a call in progress to wait for.
        kvtest::waitFor([s] { return s->release.load(); });
        ++s->calls;
        // Cleared as the last step, after the call is counted, so a remover that finds inside
        // false also finds the count complete.
        s->inside = false;
        return 0;
    });
    n.user = reinterpret_cast<uint64_t>(&slow);
    const uint32_t id = t.AddTimer(100, &n);
    ASSERT_NE(id, 0u);

    // One full period makes the timer due; the callback then arrives on the allocator's own thread
    // without a step() call.
    clock.advanceUs(100'000);
    ASSERT_TRUE(kvtest::waitFor([&] { return slow.inside.load(); }));
    EXPECT_NE(slow.thread, std::this_thread::get_id());
    std::atomic<int> removerTid{0};
    std::thread remover([&] {
        // Published just before the removal, so the test knows which thread to watch and does not
        // look for a blocked thread before it runs.
        removerTid = kvtest::currentThreadId();
        t.RemoveTimer(id);
        EXPECT_FALSE(slow.inside.load());  // returned only after the call ended
    });
    // The remover waits for the level's lock, which the running call holds.
    ASSERT_TRUE(kvtest::waitFor([&] { return removerTid.load() != 0; }));
    EXPECT_TRUE(kvtest::waitUntilBlocked(removerTid));
    // Set only after the remover was seen blocked; set earlier, the call could end before the
    // removal had anything to wait for.
    slow.release = true;
    remover.join();
    const int calls = slow.calls.load();
    EXPECT_EQ(calls, 1);
    // A second timer of the same level is walked in the same passes: once it has been called
    // twice more, the removed one had two chances to run.
    std::atomic<int> witnessCalls{0};
    WBASE_NOTIFY w = functionRecord(
        +[](uint32_t, uint64_t user) {
            ++*reinterpret_cast<std::atomic<int>*>(user);
            return 0;
        },
        &witnessCalls);
    ASSERT_NE(t.AddTimer(100, &w), 0u);
    // Advances one period at a time and waits for the witness each time, so the two calls come
    // from two separate passes and not from one long jump of the clock.
    for (int i = 1; i <= 2; ++i) {
        clock.advanceUs(100'000);
        ASSERT_TRUE(kvtest::waitFor([&] { return witnessCalls.load() >= i; }));
    }
    EXPECT_EQ(slow.calls.load(), calls);
    // The timer thread must end here, because the witness timer is still active and holds the
    // address of witnessCalls, which is destroyed before t.
    t.StopTimer();
}

}  // namespace
