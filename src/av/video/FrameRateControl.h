// The frame-rate limiters of the video paths, judged on the millisecond tick. CFrameRateControl
// lets at most the set number of frames per one-second window through; CPreciseFrameRateControl
// keeps the count of frames let through at the set rate since its first frame. RateControl is
// called by one thread (the one that delivers frames); SetFrameRate may come from any other.
#pragma once

#include <atomic>
#include <cstdint>

namespace WVideo {

class CFrameRateControl {
public:
    // A rate above 0 sets the maximum, at most 30; other values change nothing.
    void SetFrameRate(int rate);
    // True: let this frame through. The first frame only starts the window.
    bool RateControl();
    uint32_t GetFrameRate() const { return maxRate_.load(); }

private:
    uint32_t windowStart_ = 0;  // tick; 0 = not started
    uint32_t passed_ = 0;       // frames let through in the window
    std::atomic<uint32_t> maxRate_{15};
};

class CPreciseFrameRateControl {
public:
    // A rate above 0 sets the rate, at most 30; other values change nothing.
    void SetFrameRate(int rate);
    // True: let this frame through. The first frame only starts the count.
    bool RateControl();
    uint32_t GetFrameRate() const { return rate_.load(); }

private:
    uint32_t start_ = 0;   // tick; 0 = not started
    uint32_t passed_ = 0;  // frames let through since the start
    std::atomic<uint32_t> rate_{0};
};

}  // namespace WVideo
