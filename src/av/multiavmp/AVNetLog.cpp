/*
 * Reads the log pointer once, so the null test and the write use one object, and forwards the
 * arguments as a va_list.
 */
#include "av/multiavmp/AVNetLog.h"

#include <cstdarg>

#include "keystone/framework/IWLog.h"

namespace WMultiAVMP {

std::atomic<IWLog*> g_pAVNetLog{nullptr};

void AVNetLog(const char* format, ...) {
    IWLog* log = g_pAVNetLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

}  // namespace WMultiAVMP
