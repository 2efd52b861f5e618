/*
 * Keeps the maximum and the current count behind one lock; the two are stored independently, so
 * lowering the maximum leaves the count alone.
 */
#include "av/video/HWAccEncodeControl.h"

#include "av/video/VideoLog.h"

namespace WVideo {

void CHWAccEncodeControl::SetMaxHWAccEncoder(uint32_t maximum) {
    WBASELIB::WAutoLock guard(&lock_);
    VideoLog("Set max hw-acc-encoder:%u, previous:%u.\n", maximum, max_);
    max_ = maximum;
}

void CHWAccEncodeControl::DecreaseCurHWAccEncoder() {
    WBASELIB::WAutoLock guard(&lock_);
    // The count is unsigned, so going below 0 would wrap to 4294967295.
    if (current_ == 0) return;
    --current_;
    VideoLog("line %d--current hw-acc-encoder:%u.\n", 38, current_);
}

uint32_t CHWAccEncodeControl::GetMaxHWAccEncoder() {
    WBASELIB::WAutoLock guard(&lock_);
    return max_;
}

uint32_t CHWAccEncodeControl::GetCurHWAccEncoder() {
    WBASELIB::WAutoLock guard(&lock_);
    return current_;
}

CHWAccEncodeControl& HWAccEncodeControl() {
    static CHWAccEncodeControl control;
    return control;
}

}  // namespace WVideo
