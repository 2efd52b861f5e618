// The owner's room-list view: the results of room actions, a closed session, and the room list
// to show. The join sequence does not call it.
#pragma once

#include <cstdint>
#include <list>

#include "core/actions/IAction.h"
#include "core/records/RoomRecords.h"

class ISelectRoomNotify : public IActionNotify {
public:
    void OnActionResult(int result, uint32_t actionType) override = 0;
    virtual void OnSessionClosed() = 0;
    // `rooms` are the rooms to show; the flag is passed on as the caller gives it.
    virtual void LoadRoomList(std::list<RoomInfo>& rooms, signed char flag) = 0;
    virtual void ResetRoomList() = 0;

protected:
    ~ISelectRoomNotify() = default;
};
