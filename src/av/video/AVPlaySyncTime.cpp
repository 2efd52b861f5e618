/*
 * Computes a play position from a base time stamp, the tick it was set at and a speed, all guarded
 * by one lock. Nothing advances in the background: each read works the position out from the
 * current tick.
 */
#include "av/video/AVPlaySyncTime.h"

#include <cstdint>

#include "keystone/baselib/WTime.h"

namespace WMultiAVMP {

void CAVPlaySyncTime::SetTimeStamp(uint32_t timestamp) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_dwBaseTimeStamp = timestamp;
    m_dwStartTick = WBASELIB::timeGetTime();
}

uint32_t CAVPlaySyncTime::GetTimeStamp() {
    uint32_t base, start;
    double speed;
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        base = m_dwBaseTimeStamp;
        start = m_dwStartTick;
        speed = m_dSpeed;
    }
    // Unsigned subtraction stays right when the tick counter wraps.
    const uint32_t elapsed = WBASELIB::timeGetTime() - start;
    const double now = double(base) + double(elapsed) * speed;
    // Kept within what the integer conversion defines; the u32 result wraps as the clock does.
    if (!(now > 0)) return 0;
    if (now >= 9.2e18) return UINT32_MAX;
    return uint32_t(uint64_t(now));
}

void CAVPlaySyncTime::SetSpeed(double speed) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (speed == m_dSpeed) return;
    // Rebase before the speed changes, or time already played would be recounted: base 1000, 200
    // ticks at speed 1, then 100 at speed 2 gives 1400, not 1600. The nested calls take m_Lock
    // again, so it must allow re-entry by its thread.
    SetTimeStamp(GetTimeStamp());
    m_dSpeed = speed;
}

double CAVPlaySyncTime::GetSpeed() {
    WBASELIB::WAutoLock guard(&m_Lock);
    return m_dSpeed;
}

uint32_t CAVPlaySyncTime::GetStartTick() {
    WBASELIB::WAutoLock guard(&m_Lock);
    return m_dwStartTick;
}

void CAVPlaySyncTime::Reset() {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_dwBaseTimeStamp = 0;
    m_dwStartTick = 0;
    m_dSpeed = 1.0;
}

}  // namespace WMultiAVMP
