// The module-wide levelled-log identity of the framework ("Keystone"): every framework and
// session-layer statement logs through it. FWInitPNLogger sets it once at start-up (the first
// caller owns it) and also routes FRAMEWORKSDK::FrameworkLog into it; FWReleasePNLogger
// clears it. Log statements read it on any thread:
//
//     FW_PN_LOG(Plenova::LEVEL_TRACE, "Register logger for %s failed", name);
#pragma once

#include "keystone/baselib/PNLog.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/ILogCenter.h"

#include <atomic>
#include <cstdint>

extern std::atomic<ILogCenter*> g_pn_log_center;
extern std::atomic<Plenova::ILogMgr*> g_pn_log_mgr;
extern std::atomic<int64_t> g_pn_logger_id;

// Registers `name` (level 2) with the factory's log center as the module-wide logger.
// 0x80004005 for null arguments or when a logger is already set (nothing changes);
// 0x80070057 when the center refuses the name; the QueryInterface code when there is no center.
HRESULT FWInitPNLogger(IComponentFactory* factory, const char* name, int mode);
// Unregisters the module-wide logger and clears the identity; returns 0.
HRESULT FWReleasePNLogger();

#define FW_PN_LOG(level, ...) PN_LOG(g_pn_log_mgr.load(), g_pn_logger_id.load(), (level), __VA_ARGS__)
