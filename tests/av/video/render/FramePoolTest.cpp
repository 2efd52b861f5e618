// The renders' shared frame pool: what it keeps follows the frames in flight, whatever sizes
// and counts the streams send, and never passes its caps.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "av/video/VideoFramePool.h"

namespace {

using WVideo::CVideoFramePool;

struct Pattern {
    const char* name;
    std::vector<uint32_t> sizes;  // one group of pictures, repeated
    uint32_t inFlight;            // frames queued before the oldest is given back
};

// Plays `rounds` groups of the pattern through the pool as a render queue does, checking the
// caps and the buffers it hands out on every step.
CVideoFramePool::Stats play(CVideoFramePool& pool, const Pattern& p, int rounds) {
    std::deque<WBASELIB::WFlexBuffer*> queued;
    for (int r = 0; r < rounds; ++r) {
        for (uint32_t bytes : p.sizes) {
            WBASELIB::WFlexBuffer* b = pool.Alloc(bytes);
            EXPECT_NE(nullptr, b);
            if (!b) continue;
            EXPECT_GE(b->GetCapacity(), bytes);
            // A small frame never holds a buffer a large one grew.
            EXPECT_LE(b->GetCapacity(), std::max(2 * bytes, CVideoFramePool::kMinClassBytes));
            EXPECT_TRUE(b->SetData(std::vector<uint8_t>(bytes, 7).data(), bytes));
            queued.push_back(b);
            if (queued.size() > p.inFlight) {
                pool.Free(queued.front());
                queued.pop_front();
            }
            const CVideoFramePool::Stats s = pool.GetStats();
            EXPECT_LE(s.freeBytes, CVideoFramePool::kMaxFreeBytes);
            EXPECT_LE(s.freeBuffers, CVideoFramePool::kMaxFreeBuffers);
        }
    }
    for (WBASELIB::WFlexBuffer* b : queued) pool.Free(b);
    return pool.GetStats();
}

TEST(FramePool, KeepsWhatTheFramesInFlightNeedAndStaysFlatUnderItsCaps) {
    std::vector<uint32_t> gop360{60000};
    gop360.resize(30, 3000);
    std::vector<uint32_t> gop720{250000};
    gop720.resize(60, 12000);
    std::vector<uint32_t> growing;
    for (uint32_t k = 1; k <= 40; ++k) growing.push_back(k * 25000);
    const Pattern patterns[] = {
        {"360p: one key frame, small deltas", gop360, 8},
        {"720p: large key frames, medium deltas", gop720, 20},
        {"sizes from 25 KB to 1 MB", growing, 16},
        {"sixteen renders' worth queued at once", gop360, 16 * 30},
        {"frames above the largest class", {3u << 20, 1u << 21, 4000}, 2},
    };
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.name);
        CVideoFramePool pool;
        // Enough groups for the queue to fill, then many more.
        const int fill = int(p.inFlight / p.sizes.size()) + 2;
        const CVideoFramePool::Stats first = play(pool, p, fill);
        const CVideoFramePool::Stats later = play(pool, p, 10 * fill);
        EXPECT_EQ(0u, later.liveBuffers);
        // A fixed room keeps a fixed pool: the buffers kept after many groups are those of the
        // first ones, in count and in bytes.
        EXPECT_EQ(first.freeBuffers, later.freeBuffers);
        EXPECT_EQ(first.freeBytes, later.freeBytes);
    }
}

TEST(FramePool, ABurstBeyondTheCapsIsGivenBackToTheSystem) {
    CVideoFramePool pool;
    std::vector<WBASELIB::WFlexBuffer*> burst;
    for (int i = 0; i < 3000; ++i) burst.push_back(pool.Alloc(6000));
    EXPECT_EQ(3000u, pool.GetStats().liveBuffers);
    for (WBASELIB::WFlexBuffer* b : burst) pool.Free(b);
    const CVideoFramePool::Stats s = pool.GetStats();
    EXPECT_EQ(0u, s.liveBuffers);
    EXPECT_EQ(CVideoFramePool::kMaxFreeBuffers, s.freeBuffers);
    EXPECT_EQ(uint64_t(CVideoFramePool::kMaxFreeBuffers) * 8192, s.freeBytes);
}

TEST(FramePool, AGrownBufferServesTheClassItStillFillsAndClearLeavesTakenOnesValid) {
    CVideoFramePool pool;
    WBASELIB::WFlexBuffer* b = pool.Alloc(5000);
    ASSERT_NE(nullptr, b);
    ASSERT_EQ(8192u, b->GetCapacity());
    // The owner wrote more than it asked room for: the buffer grew to exactly that.
    ASSERT_TRUE(b->SetData(std::vector<uint8_t>(20000, 1).data(), 20000));
    pool.Free(b);
    WBASELIB::WFlexBuffer* again = pool.Alloc(16384);
    EXPECT_EQ(b, again) << "20000 bytes fill the 16 KiB class";
    EXPECT_EQ(0u, pool.GetStats().freeBuffers);

    WBASELIB::WFlexBuffer* kept = pool.Alloc(100);
    pool.Free(kept);
    pool.Clear();
    EXPECT_EQ(0u, pool.GetStats().freeBuffers);
    ASSERT_TRUE(again->SetData(std::vector<uint8_t>(10, 2).data(), 10));
    pool.Free(again);
    EXPECT_EQ(1u, pool.GetStats().freeBuffers);
}

}  // namespace
