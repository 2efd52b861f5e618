// The base library's timers: the socket layer's single 10 s level, the "exactly 1 ends it"
// rule, ITimer and function callbacks, ids and restart.
#include "keystone/baselib/WTimerManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "keystone/baselib/WTime.h"
#include "platform/Clock.h"
#include "support/SteppedTimers.h"

namespace {

using WBASELIB::ITimer;
using WBASELIB::WTimerManager;

using SteppedManager = kvtest::Stepped<WTimerManager>;
using ManagerTimers = kvtest::SyntheticClockTest;

// Logs the id and the time of each call. `result` is what the callback answers, and its default of
// 0 keeps the timer running.
struct Recorder : ITimer {
    int OnTimer(uint32_t id) override {
        ids.push_back(id);
        times.push_back(WBASELIB::timeGetTime());
        return result;
    }
    int result = 0;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> times;
};

TEST_F(ManagerTimers, SocketLayerLevelFiresEveryThirtySeconds) {
    SteppedManager t(10000, 10000);
    // Equal arguments give a single level here, while 1000 and 10000 give two in the next test.
    ASSERT_EQ(t.LevelCount(), 1u);
    EXPECT_EQ(t.LevelOf(30000), 0u);
    ASSERT_TRUE(t.StartTimer(0));
    Recorder r;
    const uint32_t start = WBASELIB::timeGetTime();
    ASSERT_EQ(t.AddTimer(&r, 30000), 1u);
    // Calls fall due at 30, 60 and 90 s; the fourth would come at 120 s, past the end of the run.
    for (int i = 0; i < 100; ++i) t.step(clock, 1000);  // 100 s
    ASSERT_EQ(r.times.size(), 3u);
    EXPECT_EQ(r.times[0] - start, 30000u);
    EXPECT_EQ(r.times[1] - r.times[0], 30000u);
    EXPECT_EQ(r.times[2] - r.times[1], 30000u);
}

TEST_F(ManagerTimers, OnlyExactlyOneEndsATimer) {
    SteppedManager t(1000, 10000);  // the media transport's levels
    ASSERT_EQ(t.LevelCount(), 2u);
    ASSERT_TRUE(t.StartTimer(0));
    Recorder one, two, minus;
    one.result = 1;
    two.result = 2;
    minus.result = -1;
    t.AddTimer(&one, 1000);
    t.AddTimer(&two, 1000);
    t.AddTimer(&minus, 1000);
    struct Fn {
        static int call(uint32_t, uint64_t user) {
            auto* n = reinterpret_cast<int*>(user);
            // `user` carries the address of the caller's counter. The first call answers 0 and the
            // second answers 1, so the timer ends after two of the five steps.
            return ++*n == 2 ? 1 : 0;
        }
    };
    int fnCalls = 0;
    t.AddTimer(&Fn::call, reinterpret_cast<uint64_t>(&fnCalls), 1000);
    for (int i = 0; i < 5; ++i) t.step(clock, 1000);
    EXPECT_EQ(one.ids.size(), 1u);
    EXPECT_EQ(two.ids.size(), 5u);
    EXPECT_EQ(minus.ids.size(), 5u);
    EXPECT_EQ(fnCalls, 2);
}

TEST_F(ManagerTimers, RemovalInsideTheCallbackAndIds) {
    SteppedManager t(1000, 10000);
    EXPECT_EQ(t.AddTimer(static_cast<ITimer*>(nullptr), 1000), 0u);
    Recorder early;
    EXPECT_EQ(t.AddTimer(&early, 1000), 0u);  // not started
    ASSERT_TRUE(t.StartTimer(0));
    // Repeated now that the manager runs, so the null callback is the only reason left to refuse.
    EXPECT_EQ(t.AddTimer(static_cast<ITimer*>(nullptr), 1000), 0u);
    EXPECT_EQ(t.AddTimer(static_cast<WBASELIB::WTimerFunc>(nullptr), 0, 1000), 0u);

    struct SelfRemoving : ITimer {
        int OnTimer(uint32_t id) override {
            ++calls;
            // The callback answers 0, so only this removal can end the timer.
            timers->RemoveTimer(id);
            return 0;
        }
        WTimerManager* timers = nullptr;
        int calls = 0;
    } self;
    self.timers = &t;
    Recorder other;
    // The refused additions above used up no id, so the first accepted timer gets 1.
    EXPECT_EQ(t.AddTimer(&self, 1000), 1u);
    EXPECT_EQ(t.AddTimer(&other, 1000), 2u);
    for (int i = 0; i < 4; ++i) t.step(clock, 1000);
    EXPECT_EQ(self.calls, 1);
    // Its neighbour's removal during the first step must not cost this timer a call.
    EXPECT_EQ(other.ids, (std::vector<uint32_t>{2, 2, 2, 2}));
    t.RemoveTimer(2);
    // No timer has id 99; removing an unknown id is harmless.
    t.RemoveTimer(99);
    t.step(clock, 1000);
    EXPECT_EQ(other.ids.size(), 4u);

    t.StopTimer();
    ASSERT_TRUE(t.StartTimer(0));
    Recorder again;
    // Ids count from 1 again after a stop and a new start.
    EXPECT_EQ(t.AddTimer(&again, 1000), 1u);
    t.step(clock, 1000);
    EXPECT_EQ(again.ids, (std::vector<uint32_t>{1}));
}

}  // namespace
