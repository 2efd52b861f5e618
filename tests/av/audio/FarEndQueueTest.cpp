// The far-end ring between the play thread and the worker: order, a full ring, a clear asked
// by another thread, and a producer and a consumer running at once (under TSan).
#include <gtest/gtest.h>

#include <thread>

#include "av/audio/FarEndQueue.h"

namespace {

std::vector<int16_t> block(int16_t v) {
    return std::vector<int16_t>(4, v);
}

TEST(FarEndQueue, KeepsOrderAndRefusesWhenFull) {
    WAudio::CFarEndQueue q(3, 4);
    EXPECT_EQ(3u, q.Free());
    EXPECT_TRUE(q.Push(block(1).data()));
    EXPECT_TRUE(q.Push(nullptr));  // a silent block
    EXPECT_TRUE(q.Push(block(3).data()));
    EXPECT_FALSE(q.Push(block(4).data()));
    EXPECT_EQ(3u, q.Size());
    EXPECT_EQ(0u, q.Free());
    std::vector<int16_t> out(4);
    for (int16_t want : {1, 0, 3}) {
        ASSERT_TRUE(q.Pop(out.data()));
        EXPECT_EQ(block(want), out);
    }
    EXPECT_FALSE(q.Pop(out.data()));
    // The ring wraps.
    EXPECT_TRUE(q.Push(block(5).data()));
    ASSERT_TRUE(q.Pop(out.data()));
    EXPECT_EQ(block(5), out);
}

TEST(FarEndQueue, AClearAskedElsewhereTakesWhatIsQueuedNowAndNothingLater) {
    WAudio::CFarEndQueue q(8, 4);
    for (int16_t v = 1; v <= 5; ++v) q.Push(block(v).data());
    q.RequestClear();
    EXPECT_EQ(0u, q.Size());  // gone at once for everyone who asks
    EXPECT_EQ(3u, q.Free());  // the slots come back when the consumer looks
    q.Push(block(6).data());
    EXPECT_EQ(1u, q.Size());
    std::vector<int16_t> out(4);
    ASSERT_TRUE(q.Pop(out.data()));
    EXPECT_EQ(block(6), out);
    EXPECT_EQ(8u, q.Free());
    q.Push(block(7).data());
    q.Clear();
    EXPECT_EQ(0u, q.Size());
    EXPECT_FALSE(q.Pop(out.data()));
}

TEST(FarEndQueue, ProducerAndConsumerAtOnce) {
    WAudio::CFarEndQueue q(16, 4);
    constexpr int kBlocks = 20000;
    std::thread producer([&] {
        for (int i = 1; i <= kBlocks;)
            if (q.Push(block(int16_t(i & 0x7FFF)).data()))
                ++i;
            else
                std::this_thread::yield();
    });
    std::vector<int16_t> out(4);
    int next = 1;
    while (next <= kBlocks) {
        if (!q.Pop(out.data())) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(block(int16_t(next & 0x7FFF)), out);
        ++next;
    }
    producer.join();
}

}  // namespace
