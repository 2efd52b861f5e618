// The running room as the participant panels read it: the meeting manager of the installed
// panel hooks, its data container, user manager and message writer; each null when missing.
#pragma once

#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/panels/PanelHooks.h"

namespace panels {

inline IConfDataContainer* container() {
    CMeetingManager* manager = PanelHooks::meetingManager();
    return manager ? manager->container() : nullptr;
}

inline IUserManager* userManager() {
    IConfDataContainer* c = container();
    return c ? c->GetUserManager() : nullptr;
}

inline IConfMsgWriter* msgWriter() {
    IConfDataContainer* c = container();
    return c ? c->GetMsgWriter() : nullptr;
}

}  // namespace panels
