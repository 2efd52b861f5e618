/*
 * Measures how far packets run ahead of the local clock and turns the largest lead of a run into
 * the next start delay. OnStartTimeStamp fixes a pair of media stamp and local tick,
 * OnDataTimeStamp compares later packets with it, and OnEnd adjusts the delay and clears the run.
 */
#include "av/audiofilter/JitterEstimation.h"

#include <algorithm>

#include "av/audiofilter/AudioFilterLog.h"
#include "keystone/baselib/WTime.h"

namespace WAUDIOFILTER {

void CJitterEstimation::OnStartTimeStamp(uint32_t stamp, uint32_t) {
    m_dwRefStamp = stamp;
    m_dwRefLocal = WBASELIB::GetTickCount();
    m_bHasRef = true;
}

void CJitterEstimation::Restart(uint32_t stamp) {
    Forget();
    OnStartTimeStamp(stamp, 0);
}

void CJitterEstimation::OnDataTimeStamp(uint32_t stamp, uint32_t duration) {
    if (!m_bHasRef) return;
    m_dwDuration += duration;
    // With a reference of stamp 1000 at tick 5000, stamp 1100 at tick 5040 has media 100, elapsed
    // 40 and offset 60.
    const uint32_t media = stamp - m_dwRefStamp;
    const uint32_t elapsed = WBASELIB::GetTickCount() - m_dwRefLocal;
    if (media < elapsed) {
        // Late against the reference.
        m_dwMinOffset = 0;
        return;
    }
    const uint32_t offset = media - elapsed;
    m_dwMinOffset = std::min(m_dwMinOffset, offset);
    m_dwMaxOffset = std::max(m_dwMaxOffset, offset);
}

void CJitterEstimation::OnEnd() {
    // Comparing with the limit less the margin caps the result at 300 without a sum that could
    // overflow.
    const uint32_t candidate =
        m_dwMaxOffset >= kMaxStartDelayMs - kMarginMs ? kMaxStartDelayMs : m_dwMaxOffset + kMarginMs;
    bool changed = false;
    if (m_dwStartDelay < candidate) {
        m_dwStartDelay = candidate;
        changed = true;
    } else if (m_dwDuration > kLongRunMs) {
        // The branch above rules out a candidate larger than the delay, so this cannot underflow:
        // 200 with candidate 100 becomes 175.
        m_dwStartDelay -= (m_dwStartDelay - candidate) / 4;
        changed = true;
    }
    if (changed)
        FilterLog("Adjust Jitter Buffer Start Delay,MinDelay = %d,MaxDelay = %d,StartDelay = %d.\n",
                  int(m_dwMinOffset), int(m_dwMaxOffset), int(m_dwStartDelay));
    Forget();
}

void CJitterEstimation::Forget() {
    m_bHasRef = false;
    m_dwRefStamp = 0;
    m_dwRefLocal = 0;
    m_dwDuration = 0;
    // The highest value lets the first measured offset become the minimum.
    m_dwMinOffset = 0xFFFFFFFF;
    m_dwMaxOffset = 0;
}

}  // namespace WAUDIOFILTER
