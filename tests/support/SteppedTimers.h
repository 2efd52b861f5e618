// Timer wheels driven by the test thread on a synthetic clock: the timer thread ends at once
// and the test turns the loop after each step of the clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/Clock.h"

namespace kvtest {

// `Wheel` is a timer class with RunOnce, StopTimer and a ThreadProcEx to override.
template <class Wheel>
class Stepped : public Wheel {
public:
    using Wheel::Wheel;
    // The thread is joined before any destructor changes what its virtual calls see.
    ~Stepped() override { this->StopTimer(); }
    void step(platform::SyntheticClock& clock, uint32_t ms) {
        clock.advanceUs(uint64_t(ms) * 1000);
        this->RunOnce(0);
        for (int i = 0; i < 2000 && this->RunOnce(0); ++i) {
        }
    }

protected:
    uint32_t ThreadProcEx() override { return 0; }
};

// Installs a synthetic clock for the test; it starts near the system's time so the tick
// count stays far from wrapping.
class SyntheticClockTest : public ::testing::Test {
protected:
    // Installed before the fixture's members are built, so what they read of the clock on
    // construction is on this clock too.
    SyntheticClockTest() : clock(platform::SystemClock().monotonicUs()) { platform::setClock(&clock); }
    ~SyntheticClockTest() override { platform::setClock(nullptr); }
    void SetUp() override { platform::setClock(&clock); }
    void TearDown() override {}

    platform::SyntheticClock clock;
};

}  // namespace kvtest
