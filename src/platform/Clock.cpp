/*
 * Keeps one process-wide pointer to the clock in force, null meaning the system clock, and reads
 * system time through clock_gettime or test time from two atomics.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {

namespace {
// Never destroyed: a thread still running while the program's statics go may read the clock.
const SystemClock& systemClock() {
    static const SystemClock* const c = new SystemClock;
    return *c;
}
std::atomic<const Clock*> g_clock{nullptr};  // null: the system clock
}  // namespace

const Clock& clock() {
    // Pairs with the release store in setClock, so a thread that sees the pointer also sees the
    // clock fully built.
    const Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void setClock(const Clock* c) { g_clock.store(c, std::memory_order_release); }

uint64_t SystemClock::monotonicUs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 5999 ns give 2000005; the nanosecond remainder is dropped.
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

int64_t SystemClock::wallUs() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct SyntheticClock::State {
    std::atomic<uint64_t> mono;
    std::atomic<int64_t> wall;
};

SyntheticClock::SyntheticClock(uint64_t monotonicUs, int64_t wallUs) : state_(new State{{monotonicUs}, {wallUs}}) {}
SyntheticClock::~SyntheticClock() { delete state_; }
uint64_t SyntheticClock::monotonicUs() const { return state_->mono.load(); }
int64_t SyntheticClock::wallUs() const { return state_->wall.load(); }
void SyntheticClock::advanceUs(uint64_t us) {
    // Two separate updates: a reader in between sees the monotonic time moved and the wall time
    // not yet.
    state_->mono += us;
    state_->wall += int64_t(us);
}
void SyntheticClock::setWallUs(int64_t wallUs) { state_->wall = wallUs; }

}  // namespace platform
