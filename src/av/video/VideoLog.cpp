/*
 * Formats each line into a fixed buffer, cutting it at 511 characters, and hands it to the
 * installed function.
 */
#include "av/video/VideoLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace WVideo {
namespace {

std::atomic<VideoLogFunc> g_logFunc{nullptr};

}  // namespace

void SetVideoLogFunc(VideoLogFunc func) {
    g_logFunc.store(func);
}

void VideoLog(const char* format, ...) {
    VideoLogFunc func = g_logFunc.load();
    if (!func) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed through "%s" so that percent signs in the text aren't read as directives.
    func("%s", text);
}

}  // namespace WVideo
