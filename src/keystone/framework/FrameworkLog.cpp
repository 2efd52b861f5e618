/*
 * Formats framework log lines and passes each to the one installed sink, on the calling thread.
 * The sink and its user value change together under g_sinkMutex.
 */
#include "keystone/framework/FrameworkLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace FRAMEWORKSDK {

namespace {

void stderrSink(void* /*user*/, int /*level*/, const char* text) {
    std::fputs(text, stderr);
}

std::mutex g_sinkMutex;
FrameworkLogSink g_sink = stderrSink;
void* g_sinkUser = nullptr;

}  // namespace

void SetFrameworkLogSink(FrameworkLogSink sink, void* user) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink ? sink : stderrSink;
    g_sinkUser = sink ? user : nullptr;
}

void FrameworkLog(int level, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    const char* line = small;
    if (n < 0) {
        line = format;  // a broken format is logged as it stands
    } else if (static_cast<size_t>(n) >= sizeof small) {
        // A result of 511 still fits the buffer; 512 needs 513 bytes with the terminator, which is
        // then trimmed off.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(n));
        line = text.c_str();
    }
    va_end(again);

    FrameworkLogSink sink;
    void* user;
    {
        // Copied under the lock but called outside it, so a sink may itself log without
        // deadlocking.
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
        user = g_sinkUser;
    }
    sink(user, level, line);
}

}  // namespace FRAMEWORKSDK
