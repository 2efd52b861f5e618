/*
 * Checks the defaults of a new vote, the way its id is composed and the independence of copies.
 * Ids draw on the static counter CVoteInfo::m_dwVoteIDBase, which a construction moves on, so the
 * tests compare with a value read beforehand. VoteIdFormation overwrites that counter and installs
 * a clock of its own; its SetUp and TearDown keep both changes from reaching later tests.
 */
#include "core/records/VoteInfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "keystone/baselib/WTime.h"
#include "platform/Clock.h"

namespace {

TEST(VoteInfo, NewVoteDefaults) {
    CVoteInfo vote;
    EXPECT_EQ(vote.m_dwDuration, 15u);
    EXPECT_EQ(vote.m_dwCreator, 0u);
    EXPECT_TRUE(vote.m_strName.empty());
    EXPECT_TRUE(vote.m_strDesc.empty());
    EXPECT_EQ(vote.m_byRemember, 0);
    EXPECT_TRUE(vote.m_vecItems.empty());
    EXPECT_EQ(vote.GetVotedUserCount(), 0u);
    EXPECT_EQ(vote.GetGiveupUserCount(), 0u);
}

TEST(VoteInfo, IdLowHalfIsTheCounterAtConstruction) {
    uint32_t base = CVoteInfo::m_dwVoteIDBase.load();
    CVoteInfo a;
    CVoteInfo b;
    // The tick and the random number are shifted into the upper half, so the low half alone is
    // predictable; with a base of 0xFFFF, b's low half would be 0.
    EXPECT_EQ(a.m_dwVoteID & 0xFFFF, base & 0xFFFF);
    EXPECT_EQ(b.m_dwVoteID & 0xFFFF, (base + 1) & 0xFFFF);
    EXPECT_EQ(CVoteInfo::m_dwVoteIDBase.load(), base + 2);
}

// id = ((tick + rand()) << 16) + counter, all modulo 2^32; the counter then moves on by one.
class VoteIdFormation : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        saved = CVoteInfo::m_dwVoteIDBase.load();
        platform::setClock(&clock);
    }
    void TearDown() override {
        platform::setClock(nullptr);
        CVoteInfo::m_dwVoteIDBase = saved;
    }
    platform::SyntheticClock clock{0x7654321000};
    uint32_t saved = 0;
};

TEST_P(VoteIdFormation, TickPlusRandShiftedThenCounter) {
    const uint32_t counter = GetParam();
    CVoteInfo::m_dwVoteIDBase = counter;
    const uint32_t tick = WBASELIB::GetTickCount();  // the clock stands still
    // Seeding twice with the same number makes the constructor's rand() repeat r; another rand()
    // call in between would break the match.
    std::srand(11);
    const uint32_t r = static_cast<uint32_t>(std::rand());
    std::srand(11);
    CVoteInfo vote;
    EXPECT_EQ(vote.m_dwVoteID, static_cast<uint32_t>(((tick + r) << 16) + counter));
    EXPECT_EQ(CVoteInfo::m_dwVoteIDBase.load(), counter + 1);
}

// 0xFFFF is the last counter that fits the low half, 0x10000 carries one into the upper half, and
// 0xFFFFFFFF makes the counter wrap to 0.
INSTANTIATE_TEST_SUITE_P(Counters, VoteIdFormation,
                         ::testing::Values(1u, 2u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu));

TEST(VoteInfo, CopyingDoesNotMakeANewId) {
    CVoteInfo a;
    uint32_t base = CVoteInfo::m_dwVoteIDBase.load();
    CVoteInfo b = a;
    EXPECT_EQ(b.m_dwVoteID, a.m_dwVoteID);
    EXPECT_EQ(CVoteInfo::m_dwVoteIDBase.load(), base);
}

// The counter starts at 1 with the process: run in a fresh copy of this program.
TEST(VoteInfoDeathTest, FirstVotesOfAProcessCountFromOne) {
    // This style starts the program again for the death test; a plain fork would inherit a counter
    // that earlier tests had moved on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CVoteInfo first;
            CVoteInfo second;
            std::fprintf(stderr, "low=%u,%u\n", first.m_dwVoteID & 0xFFFF, second.m_dwVoteID & 0xFFFF);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "low=1,2");
}

TEST(VoteInfo, CopiesOwnTheirItemsAndOptions) {
    CVoteInfo original;
    original.m_strName = L"lunch";
    original.m_vecItems.push_back(VoteItem{1, L"where?", {VoteOption{L"here", 2}, VoteOption{L"there", 0}}});
    CVoteInfo copy = original;
    copy.m_strName += L" (closed)";
    copy.m_vecItems[0].Options[0].Text = L"elsewhere";
    copy.m_vecItems[0].Options.push_back(VoteOption{L"nowhere", 1});
    copy.m_vecItems.push_back(VoteItem{});
    EXPECT_EQ(original.m_strName, L"lunch");
    ASSERT_EQ(original.m_vecItems.size(), 1u);
    ASSERT_EQ(original.m_vecItems[0].Options.size(), 2u);
    EXPECT_EQ(original.m_vecItems[0].Options[0].Text, L"here");
    EXPECT_EQ(original.m_vecItems[0].Options[0].Count, 2);
}

}  // namespace
