#include "av/video/FrameRateControl.h"

#include <algorithm>

#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"

namespace WVideo {
namespace {

// The highest rate any stage asks for (frames per second).
constexpr uint32_t kMaxFrameRate = 30;

// A rate above 0 becomes the new one, at most kMaxFrameRate; other values change nothing.
void StoreRate(std::atomic<uint32_t>& to, int rate) {
    if (rate > 0) to.store(std::min(uint32_t(rate), kMaxFrameRate));
}

// The milliseconds since `start` in `elapsed`, `now` the tick. The first frame only sets the
// start, and a frame in the same millisecond has no rate yet: both false.
bool Elapsed(uint32_t& start, uint32_t& now, uint32_t& elapsed) {
    now = WBASELIB::GetTickCount();
    if (start == 0) {
        start = now;
        return false;
    }
    elapsed = now - start;
    return elapsed != 0;
}

}  // namespace

void CFrameRateControl::SetFrameRate(int rate) {
    VideoLog("INF:CFrameRateControl::SetFrameRate %d\n", rate);
    StoreRate(maxRate_, rate);
}

bool CFrameRateControl::RateControl() {
    uint32_t now = 0, elapsed = 0;
    if (!Elapsed(windowStart_, now, elapsed)) return false;
    if (uint64_t(passed_ + 1) * 1000 / elapsed > maxRate_.load()) return false;
    ++passed_;
    if (elapsed >= 1000) {
        passed_ = 0;
        windowStart_ = now;
    }
    return true;
}

void CPreciseFrameRateControl::SetFrameRate(int rate) {
    StoreRate(rate_, rate);
}

bool CPreciseFrameRateControl::RateControl() {
    uint32_t now = 0, elapsed = 0;
    if (!Elapsed(start_, now, elapsed)) return false;
    // In 64 bits: 32 would wrap after 2^32 / 30 ms (about 40 hours) and then refuse frames.
    if (uint64_t(passed_) >= uint64_t(elapsed) * rate_.load() / 1000) return false;
    ++passed_;
    return true;
}

}  // namespace WVideo
