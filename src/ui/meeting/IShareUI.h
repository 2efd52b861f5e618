// What the viewer tool bar asks the meeting window about the screen share being watched.
// Main thread only.
#pragma once

#include <cstdint>

class IShareUI {
public:
    // Always false: the meeting window never holds remote control of a viewed screen.
    virtual bool isCurControled() = 0;
    // 0 nothing shared, 1 this computer shares its screen, 2 it views another's screen.
    virtual int getCurShareState() = 0;
    // The user whose screen is viewed, 0 when none.
    virtual uint32_t getCurShareHostID() = 0;

protected:
    // Never deleted through the interface.
    ~IShareUI() = default;
};
