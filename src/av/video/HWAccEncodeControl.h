// The count of hardware-accelerated encoders against their allowed maximum. No encoder of
// this build runs on hardware, so the count never rises; the maximum is kept for the settings
// that set it. Safe from any thread.
#pragma once

#include <cstdint>

#include "keystone/baselib/WLock.h"

namespace WVideo {

class CHWAccEncodeControl {
public:
    // Logs the new maximum with the previous one and stores it.
    void SetMaxHWAccEncoder(uint32_t maximum);
    // One hardware encoder fewer (never below 0).
    void DecreaseCurHWAccEncoder();
    uint32_t GetMaxHWAccEncoder();
    uint32_t GetCurHWAccEncoder();

private:
    WBASELIB::WLock lock_;
    uint32_t max_ = 0;
    uint32_t current_ = 0;
};

// The process's one control.
CHWAccEncodeControl& HWAccEncodeControl();

}  // namespace WVideo
