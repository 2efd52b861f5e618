// The play clock on a synthetic clock: the time line advances at the set speed and stays
// continuous when the speed changes.
#include <gtest/gtest.h>

#include "av/video/AVPlaySyncTime.h"
#include "keystone/baselib/WTime.h"
#include "support/SteppedTimers.h"

namespace {

class PlaySyncTimeTest : public kvtest::SyntheticClockTest {
protected:
    // Widened before the multiplication, as a 32-bit product would wrap from 4294968 ms on.
    void advance(uint32_t ms) { clock.advanceUs(uint64_t(ms) * 1000); }
};

TEST_F(PlaySyncTimeTest, AdvancesFromTheSetStampAtItsSpeed) {
    WMultiAVMP::CAVPlaySyncTime t;
    EXPECT_EQ(t.GetSpeed(), 1.0);
    EXPECT_EQ(t.GetStartTick(), 0u);
    t.SetTimeStamp(5000);
    EXPECT_EQ(t.GetStartTick(), WBASELIB::timeGetTime());
    advance(250);
    EXPECT_EQ(t.GetTimeStamp(), 5250u);
    t.SetSpeed(2.0);
    advance(100);
    // Only the time after the change runs at double speed: 5250 + 100 * 2.0 = 5450. Scaling all
    // 350 ms would give 5700.
    EXPECT_EQ(t.GetTimeStamp(), 5450u);
    t.Reset();
    EXPECT_EQ(t.GetSpeed(), 1.0);
    EXPECT_EQ(t.GetStartTick(), 0u);
}

TEST_F(PlaySyncTimeTest, AnotherSpeedKeepsTheTimeLineTheSameSpeedChangesNothing) {
    WMultiAVMP::CAVPlaySyncTime t;
    t.SetTimeStamp(1000);
    advance(400);
    const uint32_t start = t.GetStartTick();
    t.SetSpeed(1.0);
    EXPECT_EQ(t.GetStartTick(), start);
    EXPECT_EQ(t.GetTimeStamp(), 1400u);

    t.SetSpeed(0.5);
    EXPECT_EQ(t.GetTimeStamp(), 1400u);
    // The start tick has to move with the speed: the 400 ms already played would otherwise count
    // as 200, and the time would jump back from 1400 to 1200.
    EXPECT_NE(t.GetStartTick(), start);
    advance(200);
    EXPECT_EQ(t.GetTimeStamp(), 1500u);
    t.SetSpeed(1.25);
    EXPECT_EQ(t.GetTimeStamp(), 1500u);
    advance(400);
    // 1500 + 400 * 1.25 = 2000, counted from the latest change of speed.
    EXPECT_EQ(t.GetTimeStamp(), 2000u);
}

}  // namespace
