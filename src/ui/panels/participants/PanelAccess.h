// The room's parts as the panels read them from the room they were given, each null when the
// room or the part is missing.
#pragma once

#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "ui/meeting/PanelRoom.h"

namespace panels {

inline IConfDataContainer* container(const PanelRoom* room) {
    return room ? room->container() : nullptr;
}

inline IUserManager* userManager(const PanelRoom* room) {
    return room ? room->userManager() : nullptr;
}

inline IConfMsgWriter* msgWriter(const PanelRoom* room) {
    return room ? room->msgWriter() : nullptr;
}

}  // namespace panels
