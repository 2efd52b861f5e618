/*
 * Both functions load the log pointer once, so the null test and the write use the same log, and
 * without one they do nothing.
 */
#include "whiteboard/sync/WBSyncLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "keystone/framework/FrameLog.h"

namespace wbsync {

void DebugLine(const char* format, ...) {
    IWLog* log = g_pFrameLog.load();
    if (!log) return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log->RealPrintA("[whiteboard] %s\n", line);
}

void DebugText(const char* prefix, const char* text) {
    IWLog* log = g_pFrameLog.load();
    if (!log) return;
    if (!text) text = "";
    // Reads at most 1025 bytes, enough to tell whether the text is too long: 1024 bytes print
    // whole, 1025 are cut and end in "...".
    if (strnlen(text, kEchoedBytes + 1) <= kEchoedBytes) {
        log->RealPrintA("[whiteboard] %s%s\n", prefix, text);
    } else {
        log->RealPrintA("[whiteboard] %s%.*s...\n", prefix, int(kEchoedBytes), text);
    }
}

}  // namespace wbsync
