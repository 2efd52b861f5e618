/*
 * Formats each line into a fixed buffer and passes it to an atomically replaceable printer, or to
 * standard output.
 */
#include "av/audiofilter/AudioFilterLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace WAUDIOFILTER {
namespace {

std::atomic<AudioFilterLogFunc> g_logFunc{nullptr};

}  // namespace

void FilterLog(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // One load serves both test and call; "%s" keeps percent signs in the text from being read as
    // formats.
    if (AudioFilterLogFunc func = g_logFunc.load())
        func("%s", text);
    else
        std::fputs(text, stdout);
}

}  // namespace WAUDIOFILTER

void WAudioFilter_SetLogFunc(WAUDIOFILTER::AudioFilterLogFunc func) {
    WAUDIOFILTER::g_logFunc.store(func);
}
