// The screen-sharing module's component log "vncmp". The module opens it on the first
// component creation and releases it when the module may unload (module/AppShareModule.h);
// the framing, the session-backed streams and the components write their lines here.
// Nothing is written while it is not open.
#pragma once

#include <atomic>

class IWLog;

// The open "vncmp" log, or none. Set and cleared by the module's entry points only.
extern std::atomic<IWLog*> g_pVncMpLog;

// One printf-style line into the "vncmp" log, without a level test.
void VncMpLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
