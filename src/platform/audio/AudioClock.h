// The time base of an audio device and of the threads it paces: the device's own threads and
// the threads that follow its blocks (the audio manager's pacing thread) read the time and
// sleep on the clock the device hands out. Real devices use the monotonic system clock;
// tests drive a manual clock that moves only when they move it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace platform {

class AudioClock {
public:
    virtual ~AudioClock() = default;
    // Microseconds since an arbitrary origin; never goes back.
    virtual uint64_t nowUs() const = 0;
    // Returns once the clock reads `deadlineUs` or later, or once `cancel` reads true after an
    // interrupt(). Any thread.
    virtual void sleepUntilUs(uint64_t deadlineUs, const std::atomic<bool>& cancel) = 0;
    // Makes every sleeper look at its cancel flag now: set the flag first, then interrupt.
    virtual void interrupt() = 0;

    uint64_t nowMs() const { return nowUs() / 1000; }
};

// CLOCK_MONOTONIC, whatever clock platform::clock() hands out (a test that installs a
// synthetic Clock must not freeze real audio devices).
class SystemAudioClock final : public AudioClock {
public:
    uint64_t nowUs() const override;
    void sleepUntilUs(uint64_t deadlineUs, const std::atomic<bool>& cancel) override;
    void interrupt() override;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
};

// The process's system audio clock.
AudioClock& systemAudioClock();

// A clock that moves only through advanceUs. Sleepers wake when the clock passes their
// deadline; waitForSleepers lets a test see that every paced thread has gone back to sleep
// before it moves the clock again. Thread-safe.
class ManualAudioClock final : public AudioClock {
public:
    explicit ManualAudioClock(uint64_t startUs = 1'000'000);
    uint64_t nowUs() const override;
    void sleepUntilUs(uint64_t deadlineUs, const std::atomic<bool>& cancel) override;
    void interrupt() override;

    void advanceUs(uint64_t us);
    void advanceMs(uint64_t ms) { advanceUs(ms * 1000); }
    // Threads asleep with a deadline still ahead of the clock.
    size_t sleepers() const;
    // Waits (in real time, at most `limit`) until exactly `n` threads sleep with a deadline
    // ahead of the clock; true when they did.
    bool waitForSleepers(size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    size_t sleepersLocked() const;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::atomic<uint64_t> nowUs_;
    // Deadlines of the threads asleep now; a handful at most.
    static constexpr size_t kMaxSleepers = 32;
    uint64_t deadlines_[kMaxSleepers] = {};
    bool used_[kMaxSleepers] = {};
};

}  // namespace platform
