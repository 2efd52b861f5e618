// Time sources of the client. Every time-out, keep-alive and tick uses the monotonic
// clock; wall-clock time is only for log headers, dated folders and texts shown to people.
// Tests install a synthetic clock to move either one independently.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary origin; never goes back.
    virtual uint64_t monotonicUs() const = 0;
    // Wall-clock time in microseconds since the Unix epoch; may jump.
    virtual int64_t wallUs() const = 0;

    uint64_t monotonicMs() const { return monotonicUs() / 1000; }
};

// The clock in force: the system clock unless a test installed another.
const Clock& clock();

// Installs `c` (borrowed, must outlive its use) or restores the system clock with nullptr.
void setClock(const Clock* c);

// Reads CLOCK_MONOTONIC and CLOCK_REALTIME.
class SystemClock final : public Clock {
public:
    uint64_t monotonicUs() const override;
    int64_t wallUs() const override;
};

// A clock that tests move by hand. Thread-safe.
class SyntheticClock final : public Clock {
public:
    explicit SyntheticClock(uint64_t monotonicUs = 1'000'000, int64_t wallUs = 1'700'000'000'000'000);
    uint64_t monotonicUs() const override;
    int64_t wallUs() const override;
    void advanceUs(uint64_t us);    // moves both clocks forward
    void setWallUs(int64_t wallUs); // moves only the wall clock, in either direction

private:
    struct State;
    State* state_;

public:
    ~SyntheticClock() override;
    SyntheticClock(const SyntheticClock&) = delete;
    SyntheticClock& operator=(const SyntheticClock&) = delete;
};

}  // namespace platform
