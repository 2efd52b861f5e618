#include "file/filemp/FileMPLog.h"

#include <cstdarg>
#include <mutex>
#include <shared_mutex>

#include "keystone/framework/FrameLog.h"
#include "keystone/framework/IWLog.h"

std::atomic<IWLog*> g_pFileMPLog{nullptr};

namespace {

constexpr int kFileMPLogLevel = 3;
constexpr int kFileMPLogMode = kWLogModeFile;

// Printers share it; opening and releasing take it alone, so no line is in flight into a log
// being given back.
std::shared_mutex g_logLock;
// Live FileMP components, under g_logLock.
int g_components = 0;

}  // namespace

void FileMPLogAttach(IComponentFactory* factory) {
    std::unique_lock<std::shared_mutex> guard(g_logLock);
    ++g_components;
    if (g_pFileMPLog.load() || !factory) return;
    IWLog* log = nullptr;
    if (FWInitExLogger(factory, L"fileMP", kFileMPLogLevel, kFileMPLogMode, &log) == S_OK && log)
        g_pFileMPLog.store(log);
}

void FileMPLogDetach() {
    std::unique_lock<std::shared_mutex> guard(g_logLock);
    if (g_components > 0) --g_components;
    if (g_components > 0) return;
    if (IWLog* log = g_pFileMPLog.exchange(nullptr)) FWReleaseExLogger(log);
}

void FileMPLogPrint(const char* format, ...) {
    std::shared_lock<std::shared_mutex> guard(g_logLock);
    IWLog* log = g_pFileMPLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}
