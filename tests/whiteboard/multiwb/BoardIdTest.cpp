// Board ids: the first board opened in the process has the counter 1 in its low half and the
// time in its high half; ids made after second 0x8000 of the 65536-second period are negative
// without any signed overflow (the sanitizers' build checks that). Its own binary: the counter
// is the process's.
#include <ctime>

#include "MultiWBRig.h"
#include "whiteboard/multiwb/WBBoardId.h"

namespace {

using wbmultitest::BoardTest;

TEST_F(BoardTest, OpenWaitsForTheLoginAndTheFirstBoardOfTheProcessCounts1) {
    EXPECT_EQ(board->Open(nullptr), 0u);
    EXPECT_EQ(Component().Engine().GetWBCount(), 0);
    LogIn();
    const uint64_t before = uint64_t(std::time(nullptr));
    const uint32_t first = board->Open(nullptr);
    const uint64_t after = uint64_t(std::time(nullptr));
    EXPECT_EQ(first & 0xFFFFu, 1u);
    const uint32_t high = first >> 16;
    EXPECT_TRUE(high == (before & 0xFFFF) || high == (after & 0xFFFF)) << std::hex << first;
    EXPECT_EQ(board->Open(nullptr) & 0xFFFFu, 2u);
    EXPECT_EQ(Component().Engine().GetWBCount(), 2);
}

struct IdRow {
    uint64_t seconds;
    uint32_t counter;
    int32_t id;
};

TEST(BoardIdTest, TheTimeFillsTheHighHalfAndTheCounterTheLow) {
    const IdRow rows[] = {
        {0x12345678, 1, 0x56780001},
        {0x7FFF, 10000, 0x7FFF2710},
        // From second 0x8000 of the period on, the id is negative.
        {0x8000, 1, int32_t(0x80000001u)},
        {0xFFFF, 10000, int32_t(0xFFFF2710u)},
        // Only the low 16 bits of the time count.
        {0x1FFFF0001ull, 3, 0x00010003},
    };
    for (const IdRow& r : rows) EXPECT_EQ(wbmulti::MakeBoardId(r.seconds, r.counter), r.id) << r.seconds;
}

}  // namespace
