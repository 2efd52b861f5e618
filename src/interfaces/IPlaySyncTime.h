// The play clock of one remote user, shared by that user's audio play-out and video render so
// that both play on one time line. No IUnknown part: whoever sets it on a source or render
// keeps it alive until it is detached.
#pragma once

#include <cstdint>

#include "keystone/framework/Guid.h"

inline constexpr _GUID IID_IPlaySyncTime = {
    0x96BEFA63, 0xF721, 0x465A, {0xAD, 0x48, 0x32, 0xA4, 0x63, 0x91, 0xBE, 0x69}};

class IPlaySyncTime {
public:
    // The media time stamp (ms) now being played.
    virtual void SetTimeStamp(uint32_t timestamp) = 0;
    virtual uint32_t GetTimeStamp() = 0;
    virtual void SetSpeed(double speed) = 0;
    virtual double GetSpeed() = 0;
    virtual uint32_t GetStartTick() = 0;
    virtual void Reset() = 0;

protected:
    ~IPlaySyncTime() = default;
};
