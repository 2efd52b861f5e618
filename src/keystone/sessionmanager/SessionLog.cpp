/*
 * Turns printf-style calls into messages of the module's levelled logger and formats IPv4
 * addresses for them.
 */
#include "keystone/sessionmanager/SessionLog.h"

#include <cstdarg>

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WIPHelper.h"
#include "keystone/framework/PNLogGlobals.h"

namespace SESSIONMGR {

void SessionWriteLog(const char* file, int line, const char* format, ...) {
    Plenova::ILogMgr* mgr = g_pn_log_mgr.load();
    const int64_t id = g_pn_logger_id.load();
    const auto level = static_cast<Plenova::LogLevel>(kSessionLogLevel);
    // A logger threshold of 3 drops the line, while 2 lets it through.
    if (!mgr || id == 0 || mgr->GetLogLevel(id) > level) return;
    Plenova::ILogMessage* msg = mgr->CreateLogMsg(id, level, file, static_cast<uint32_t>(line));
    if (!msg) return;
    va_list args;
    va_start(args, format);
    msg->Fill(format, args);
    va_end(args);
    delete msg;
}

SessionIpText SessionIpToText(uint32_t ip) {
    // Returned by value, so two addresses in one log call each have their own buffer.
    SessionIpText t{};
    WBASELIB::IPToString(ip, t.text);
    return t;
}

}  // namespace SESSIONMGR
