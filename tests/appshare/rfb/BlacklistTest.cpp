// The blacklist on an injected monotonic clock: a peer's tries up to the threshold, the blocks
// that follow with their doubling time-out, and the time-out held at INT_MAX.
#include <gtest/gtest.h>

#include <climits>

#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/security/Blacklist.h"
#include "platform/Clock.h"

namespace {

class BlacklistTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setClock(&clock); }
    void TearDown() override {
        platform::setClock(nullptr);
        rfb::params::blacklistThreshold.setParam(5);
        rfb::params::blacklistTimeout.setParam(10);
    }
    void advanceSeconds(uint64_t s) { clock.advanceUs(s * 1000000); }

    platform::SyntheticClock clock;
    rfb::Blacklist blacklist;
};

TEST_F(BlacklistTest, ThresholdThenDoublingBlocks) {
    rfb::params::blacklistThreshold.setParam(5);
    rfb::params::blacklistTimeout.setParam(10);
    // Tries 1 to 4 are counted (marks 2 to 5); the fifth is let through and starts a block.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(blacklist.isBlackmarked("10.0.0.5")) << i;
    EXPECT_TRUE(blacklist.isBlackmarked("10.0.0.5"));
    advanceSeconds(9);
    EXPECT_TRUE(blacklist.isBlackmarked("10.0.0.5"));
    // Another peer is not affected.
    EXPECT_FALSE(blacklist.isBlackmarked("10.0.0.6"));
    advanceSeconds(1);
    // After the 10 s: one more try, which starts a 20 s block.
    EXPECT_FALSE(blacklist.isBlackmarked("10.0.0.5"));
    advanceSeconds(19);
    EXPECT_TRUE(blacklist.isBlackmarked("10.0.0.5"));
    advanceSeconds(1);
    EXPECT_FALSE(blacklist.isBlackmarked("10.0.0.5"));
    EXPECT_TRUE(blacklist.isBlackmarked("10.0.0.5"));

    // An accepted peer starts afresh.
    blacklist.clearBlackmark("10.0.0.5");
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(blacklist.isBlackmarked("10.0.0.5")) << i;
    EXPECT_TRUE(blacklist.isBlackmarked("10.0.0.5"));
}

TEST_F(BlacklistTest, TheBlockTimeoutStopsAtIntMax) {
    rfb::params::blacklistThreshold.setParam(1);
    rfb::params::blacklistTimeout.setParam(1500000000);
    EXPECT_FALSE(blacklist.isBlackmarked("peer"));  // a block of 1.5e9 s
    advanceSeconds(1500000000);
    EXPECT_FALSE(blacklist.isBlackmarked("peer"));  // a block of INT_MAX s, not of a negative time
    advanceSeconds(uint64_t(INT_MAX) - 1);
    EXPECT_TRUE(blacklist.isBlackmarked("peer"));
    advanceSeconds(1);
    EXPECT_FALSE(blacklist.isBlackmarked("peer"));
    advanceSeconds(uint64_t(INT_MAX) - 1);
    EXPECT_TRUE(blacklist.isBlackmarked("peer"));
}

}  // namespace
