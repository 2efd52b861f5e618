#include "av/video/FrameRateControl.h"

#include <algorithm>

#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"

namespace WVideo {

void CFrameRateControl::SetFrameRate(int rate) {
    VideoLog("INF:CFrameRateControl::SetFrameRate %d\n", rate);
    if (rate > 0) maxRate_.store(std::min(uint32_t(rate), kMaxFrameRate));
}

bool CFrameRateControl::RateControl() {
    const uint32_t now = WBASELIB::GetTickCount();
    if (windowStart_ == 0) {
        windowStart_ = now;
        return false;
    }
    const uint32_t elapsed = now - windowStart_;
    if (elapsed == 0) return false;
    if (uint64_t(passed_ + 1) * 1000 / elapsed > maxRate_.load()) return false;
    ++passed_;
    if (elapsed >= 1000) {
        passed_ = 0;
        windowStart_ = now;
    }
    return true;
}

void CPreciseFrameRateControl::SetFrameRate(int rate) {
    if (rate > 0) rate_.store(std::min(uint32_t(rate), kMaxFrameRate));
}

bool CPreciseFrameRateControl::RateControl() {
    const uint32_t now = WBASELIB::GetTickCount();
    if (start_ == 0) {
        start_ = now;
        return false;
    }
    const uint32_t elapsed = now - start_;
    if (elapsed == 0) return false;
    // In 64 bits: 32 would wrap after 2^32 / 30 ms (about 40 hours) and then refuse frames.
    if (uint64_t(passed_) >= uint64_t(elapsed) * rate_.load() / 1000) return false;
    ++passed_;
    return true;
}

}  // namespace WVideo
