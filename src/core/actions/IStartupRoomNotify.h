// The owner of the join sequence: its result and what it must ask or be told on the way.
#pragma once

#include <string>

#include "core/actions/IAction.h"

class IStartupRoomNotify : public IActionNotify {
public:
    void OnActionResult(int result, uint32_t actionType) override = 0;
    virtual void OnRoomPasswordCanceled() = 0;
    virtual void OnSessionClosed() = 0;
    virtual void OnSessionCreateFailed() = 0;
    // Where the join stands: 257 front login, 3 main session up, 4 waiting in a locked room,
    // 5 room entered, 6 audio, 7 video, 8 room initialising.
    virtual void OnState(int state) = 0;
    // Asks the user for the room password; false when the user declined.
    virtual bool InputRoomPassword(std::string& password) = 0;

protected:
    ~IStartupRoomNotify() = default;
};
