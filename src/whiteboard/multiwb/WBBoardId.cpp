/*
 * Builds board ids from the clock and one lock-free counter shared by all threads.
 */
#include "whiteboard/multiwb/WBBoardId.h"

#include <atomic>
#include <ctime>

namespace wbmulti {

namespace {
std::atomic<uint32_t> g_lastCounter{0};
}  // namespace

int32_t MakeBoardId(uint64_t unixSeconds, uint32_t counter) {
    const uint32_t id = (uint32_t(unixSeconds) & 0xFFFFu) << 16 | (counter & 0xFFFFu);
    return static_cast<int32_t>(id);
}

int32_t NextBoardId() {
    uint32_t last = g_lastCounter.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange reloads last, so next is worked out again from it: after 9999 comes 10000,
    // then 1.
    do {
        next = last >= kBoardCounterLast ? 1 : last + 1;
    } while (!g_lastCounter.compare_exchange_weak(last, next, std::memory_order_relaxed));
    return MakeBoardId(uint64_t(std::time(nullptr)), next);
}

}  // namespace wbmulti
