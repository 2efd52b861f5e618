#include "av/avqos/AVQosLog.h"

#include <cstdarg>
#include <mutex>

#include "keystone/framework/IWLog.h"

namespace AVQOS_TRANSFER {
namespace {

// The log is printed under this lock so that a concurrent SetQosLog never releases the log
// under a printer.
std::mutex& logLock() {
    static std::mutex lock;
    return lock;
}
IWLog* g_log = nullptr;

}  // namespace

void QosLog(const char* format, ...) {
    std::lock_guard<std::mutex> guard(logLock());
    if (!g_log) return;
    va_list args;
    va_start(args, format);
    g_log->RealPrintA2(format, args);
    va_end(args);
}

void SetQosLog(IWLog* log) {
    IWLog* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(logLock());
        if (log) log->AddRef();
        old = g_log;
        g_log = log;
    }
    if (old) old->Release();
}

bool HasQosLog() {
    std::lock_guard<std::mutex> guard(logLock());
    return g_log != nullptr;
}

}  // namespace AVQOS_TRANSFER
