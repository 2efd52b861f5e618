/*
 * Checks that the system clock's monotonic time never runs backwards, and that a synthetic clock
 * can replace the global one.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, SystemMonotonicNeverGoesBack) {
    platform::SystemClock c;
    uint64_t prev = c.monotonicUs();
    for (int i = 0; i < 1000; ++i) {
        uint64_t now = c.monotonicUs();
        ASSERT_GE(now, prev);
        prev = now;
    }
}

TEST(Clock, SyntheticWallStepLeavesMonotonicAlone) {
    platform::SyntheticClock c(5'000'000, 100'000'000);
    platform::setClock(&c);
    c.setWallUs(1);  // wall clock stepped far back
    EXPECT_EQ(platform::clock().monotonicUs(), 5'000'000u);
    c.advanceUs(250'000);
    EXPECT_EQ(platform::clock().monotonicMs(), 5'250u);
    EXPECT_EQ(platform::clock().wallUs(), 250'001);
    // Restores the default before c goes out of scope, since the global clock was set to its
    // address.
    platform::setClock(nullptr);
    EXPECT_NE(platform::clock().monotonicUs(), 5'250'000u);
}

}  // namespace
