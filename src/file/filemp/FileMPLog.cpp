#include "file/filemp/FileMPLog.h"

#include <cstdarg>

#include "keystone/framework/IWLog.h"

std::atomic<IWLog*> g_pFileMPLog{nullptr};

void FileMPLogPrint(const char* format, ...) {
    IWLog* log = g_pFileMPLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}
