// The media transport's component log "avnet". The module opens it on the first component
// creation and releases it when the module may unload (MultiAVMPModule.h); the sessions,
// senders, receivers and the component write their lines here. Nothing is written while it
// is not open. Lines never carry the meeting's check codes.
#pragma once

#include <atomic>

class IWLog;

namespace WMultiAVMP {

// The open "avnet" log, or none. Set by the module's entry points (and by tests).
extern std::atomic<IWLog*> g_pAVNetLog;

// One printf-style line into the "avnet" log, without a level test; any thread.
void AVNetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace WMultiAVMP
