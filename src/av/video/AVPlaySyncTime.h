// The play clock of one remote user: the media time stamp now being played, advancing from
// the moment it was set at the given speed. Shared by the user's audio play-out and video
// render; read and set on their threads.
#pragma once

#include <cstdint>

#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WLock.h"

namespace WMultiAVMP {

class CAVPlaySyncTime final : public IPlaySyncTime {
public:
    CAVPlaySyncTime() { Reset(); }
    virtual ~CAVPlaySyncTime() = default;

    // Base = `timestamp`, start tick = now.
    void SetTimeStamp(uint32_t timestamp) override;
    // Base + (now - start tick) x speed, truncated.
    uint32_t GetTimeStamp() override;
    // A new speed continues the time line from the current time stamp; the same speed
    // changes nothing.
    void SetSpeed(double speed) override;
    double GetSpeed() override;
    uint32_t GetStartTick() override;
    // Base 0, start tick 0, speed 1.
    void Reset() override;

private:
    WBASELIB::WLock m_Lock;
    uint32_t m_dwBaseTimeStamp = 0;
    uint32_t m_dwStartTick = 0;
    double m_dSpeed = 1.0;
};

}  // namespace WMultiAVMP
