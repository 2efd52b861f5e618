/*
 * Forwards formatted lines to a replaceable log held in an atomic pointer, and drops them while
 * none is installed.
 */
#include "av/avdevice/AVDeviceLog.h"

#include <atomic>
#include <cstdarg>

#include "keystone/framework/IWLog.h"

namespace WAVDevice {
namespace {

std::atomic<IWLog*> g_moduleLog{nullptr};

}  // namespace

void WLogPrintA(const char* format, ...) {
    // Loading the pointer once keeps the null test and the call on the same log.
    IWLog* log = g_moduleLog.load();
    if (!log || !format) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

void WLogPrintW(const wchar_t* format, ...) {
    IWLog* log = g_moduleLog.load();
    if (!log || !format) return;
    va_list args;
    va_start(args, format);
    log->RealPrintW2(format, args);
    va_end(args);
}

void SetModuleLog(IWLog* log) {
    g_moduleLog.store(log);
}

}  // namespace WAVDevice
