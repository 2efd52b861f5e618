// A levelled-log manager and the logger id a module's lines go to. A channel given no manager
// uses the framework's module-wide logger (set when the framework starts); before either
// exists nothing is logged.
#pragma once

#include <cstdint>

#include "keystone/baselib/PNLog.h"
#include "keystone/framework/PNLogGlobals.h"

struct PNLogChannel {
    Plenova::ILogMgr* mgr = nullptr;
    int64_t id = 0;

    Plenova::ILogMgr* Mgr() const { return mgr ? mgr : g_pn_log_mgr.load(); }
    int64_t Id() const { return mgr ? id : g_pn_logger_id.load(); }
};

// One levelled line through `channel`; arguments are not evaluated below the logger's level.
#define PN_CHANNEL_LOG(channel, level, ...) PN_LOG((channel).Mgr(), (channel).Id(), (level), __VA_ARGS__)
