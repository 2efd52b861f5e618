// What the meeting window may ask of the running meeting: switch the local video and
// microphone state, and reach the meeting's data container. Main thread only.
#pragma once

#include <cstdint>

class IConfDataContainer;

class IConfMainAction {
public:
    // Sends the local user's new video state for the default capture channel.
    virtual void DoSwitchVideoState(uint8_t state) = 0;
    // 0 mutes and 2 unmutes the microphone; every state is sent to the room as given.
    virtual void DoSwitchMicState(uint8_t state) = 0;
    virtual IConfDataContainer* GetDataContainer() = 0;

protected:
    ~IConfMainAction() = default;
};
