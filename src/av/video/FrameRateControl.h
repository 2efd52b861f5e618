// The frame-rate limiter of the video paths: lets at most the set number of frames per
// one-second window through, judged on the millisecond tick. RateControl is called by one
// thread (the one that delivers frames); SetFrameRate may come from any other.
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
    // The highest rate any stage asks for (frames per second).
    static constexpr uint32_t kMaxFrameRate = 30;

    uint32_t windowStart_ = 0;  // tick; 0 = not started
    uint32_t passed_ = 0;       // frames let through in the window
    std::atomic<uint32_t> maxRate_{15};
};

}  // namespace WVideo
