// The start delay of a play-out source, learned from arrival jitter. From the packet that
// starts a run (the reference) it tracks how far later packets arrive ahead of their media
// time; when the run ends dry, the start delay rises to cover the largest such offset plus
// one packet, or after a long run drifts a quarter of the way back down.
// Owned by one source and called under its lock.
#pragma once

#include <cstdint>

namespace WAUDIOFILTER {

class CJitterEstimation {
public:
    static constexpr uint32_t kInitialStartDelayMs = 80;
    static constexpr uint32_t kMaxStartDelayMs = 300;
    // Added to the largest offset: one packet of two 20 ms frames.
    static constexpr uint32_t kMarginMs = 40;
    // Audio received in a run before the delay may move down.
    static constexpr uint32_t kLongRunMs = 4999;

    virtual ~CJitterEstimation() = default;

    // The packet that starts playing becomes the reference.
    void OnStartTimeStamp(uint32_t stamp, uint32_t duration);
    // A later packet; nothing before a reference exists.
    void OnDataTimeStamp(uint32_t stamp, uint32_t duration);
    // The run measured afresh from a packet received now, keeping the start delay.
    void Restart(uint32_t stamp);
    // The source ran dry: adjusts the start delay and forgets the run.
    void OnEnd();
    // Forgets the run and keeps the start delay: the stream stopped, or buffers again without
    // having run dry. Until the next start, packets measure against nothing.
    void Forget();
    uint32_t GetStartDelay() const { return m_dwStartDelay; }

private:
    uint32_t m_dwStartDelay = kInitialStartDelayMs;
    uint32_t m_dwRefStamp = 0;
    uint32_t m_dwRefLocal = 0;
    bool m_bHasRef = false;
    uint32_t m_dwDuration = 0;
    uint32_t m_dwMinOffset = 0xFFFFFFFF;
    uint32_t m_dwMaxOffset = 0;
};

}  // namespace WAUDIOFILTER
