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

}  // namespace WVideo
