// The conference core's log channel: the levelled-log manager and the logger id its lines
// go to. A channel without a manager logs nothing, so nothing is logged before the log exists.
#pragma once

#include <cstdint>

#include "keystone/baselib/PNLog.h"

struct ConfLogChannel {
    Plenova::ILogMgr* mgr = nullptr;
    int64_t id = 0;
};

// One levelled line through `channel`; arguments are not evaluated below the logger's level.
#define CONF_LOG(channel, level, ...) PN_LOG((channel).mgr, (channel).id, (level), __VA_ARGS__)
