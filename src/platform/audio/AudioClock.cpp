/*
 * Provides two time bases: the monotonic system clock, and a counter that moves only through
 * advanceUs. Both sleeps wait on a condition variable and test the cancel flag and the time again
 * after a wake-up, so an unrelated wake-up is harmless. The manual clock also keeps its sleepers'
 * deadlines in a table under its mutex, which lets another thread count them.
 */
#include "platform/audio/AudioClock.h"

#include <time.h>

namespace platform {

uint64_t SystemAudioClock::nowUs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

void SystemAudioClock::sleepUntilUs(uint64_t deadlineUs, const std::atomic<bool>& cancel) {
    // steady_clock is CLOCK_MONOTONIC, the clock nowUs reads.
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::microseconds(deadlineUs));
    std::unique_lock<std::mutex> lock(mutex_);
    while (!cancel.load(std::memory_order_acquire) && nowUs() < deadlineUs)
        if (wake_.wait_until(lock, deadline) == std::cv_status::timeout) break;
}

void SystemAudioClock::interrupt() {
    // Holding the mutex keeps the notification from falling between a sleeper's look at its flag
    // and its wait, where it would be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
}

AudioClock& systemAudioClock() {
    static SystemAudioClock clock;
    return clock;
}

ManualAudioClock::ManualAudioClock(uint64_t startUs) : nowUs_(startUs) {}

uint64_t ManualAudioClock::nowUs() const {
    return nowUs_.load(std::memory_order_acquire);
}

void ManualAudioClock::sleepUntilUs(uint64_t deadlineUs, const std::atomic<bool>& cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    // kMaxSleepers means no free slot: a 33rd thread still sleeps and wakes as usual but is not
    // counted.
    size_t slot = kMaxSleepers;
    for (size_t i = 0; i < kMaxSleepers; ++i)
        if (!used_[i]) {
            slot = i;
            break;
        }
    if (slot < kMaxSleepers) {
        used_[slot] = true;
        deadlines_[slot] = deadlineUs;
        changed_.notify_all();
    }
    while (!cancel.load(std::memory_order_acquire) && nowUs() < deadlineUs) changed_.wait(lock);
    if (slot < kMaxSleepers) used_[slot] = false;
    changed_.notify_all();
}

void ManualAudioClock::interrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

void ManualAudioClock::advanceUs(uint64_t us) {
    std::lock_guard<std::mutex> lock(mutex_);
    nowUs_.fetch_add(us, std::memory_order_acq_rel);
    changed_.notify_all();
}

size_t ManualAudioClock::sleepersLocked() const {
    // A woken thread holds its slot until it runs again, so slots whose deadline has passed are
    // left out.
    const uint64_t now = nowUs();
    size_t n = 0;
    for (size_t i = 0; i < kMaxSleepers; ++i)
        if (used_[i] && deadlines_[i] > now) ++n;
    return n;
}

size_t ManualAudioClock::sleepers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleepersLocked();
}

bool ManualAudioClock::waitForSleepers(size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sleepersLocked() == n; });
}

}  // namespace platform
