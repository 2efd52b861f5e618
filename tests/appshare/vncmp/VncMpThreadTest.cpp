// The one cross-thread use of a processor: the component's stop sends Bye on the caller's
// thread while the worker is still writing data (run under ThreadSanitizer by the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "appshare/support/VncMpRig.h"

namespace {

using kvtest::patternBytes;
using kvtest::VncMpRig;

TEST(VncMpThreads, ByeFromAnotherThreadWhileTheWorkerWritesData) {
    VncMpRig rig;
    constexpr int kChunks = 60;
    constexpr int kByes = 60;
    const _GUID guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Every third Send would block, so the worker also queues and drains.
    for (int i = 0; i < 3 * kChunks; ++i) rig.sm.queueAnswers({i % 3 == 2 ? E_PENDING : S_OK});

    std::atomic<bool> go{false};
    std::thread worker([&] {
        while (!go.load()) std::this_thread::yield();
        const std::vector<uint8_t> chunk = patternBytes(70000);  // two fragments
        for (int i = 0; i < kChunks; ++i) {
            rig.processor.WriteData(chunk.data(), uint32_t(chunk.size()));
            for (int tries = 0; rig.processor.GetQueuedCount() && tries < 100; ++tries)
                rig.processor.SendData();
        }
    });
    std::thread stopper([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kByes; ++i) {
            const HRESULT hr = rig.processor.WriteHostBye(guid, uint32_t(i));
            EXPECT_TRUE(hr == S_OK || hr == E_PENDING);
        }
    });
    go = true;
    worker.join();
    stopper.join();

    size_t byes = 0, fragments = 0;
    for (const auto& call : rig.sm.calls()) byes += call.bytes[0] == 0x01 && call.bytes[1] == 0x13;
    int nextSeq = 0, nextIndex = 0;
    for (const auto& p : rig.sm.taken()) {
        if (p[0] == 0x01 && p[1] == 0x13) continue;
        // Data fragments leave in order: seq 0 index 0, seq 0 index 1, seq 1 index 0, ...
        ASSERT_EQ(p[0], 0x04);
        EXPECT_EQ(p[2] | p[3] << 8, nextSeq);
        EXPECT_EQ(p[5], nextIndex);
        nextIndex = (nextIndex + 1) % 2;
        nextSeq += nextIndex == 0;
        ++fragments;
    }
    EXPECT_EQ(byes, size_t(kByes));
    EXPECT_EQ(fragments, size_t(2 * kChunks));
}

}  // namespace
