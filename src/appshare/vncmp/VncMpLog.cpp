/*
 * Passes printf-style lines to the open log, reading the shared pointer once so test and use
 * agree.
 */
#include "appshare/vncmp/VncMpLog.h"

#include "keystone/framework/IWLog.h"

#include <cstdarg>

std::atomic<IWLog*> g_pVncMpLog{nullptr};

void VncMpLogPrint(const char* format, ...) {
    IWLog* log = g_pVncMpLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}
