#include "av/audio/AudioLog.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace WAudio {
namespace {

std::atomic<AudioLogFunc> g_logFunc{nullptr};

}  // namespace

void AudioLog(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text - 1, format, args);
    va_end(args);
    // Some of the manager's texts come without a line end; each is a line of its own.
    const size_t len = n < 0 ? 0 : std::min(size_t(n), sizeof text - 2);
    if (len == 0 || text[len - 1] != '\n') {
        text[len] = '\n';
        text[len + 1] = '\0';
    }
    if (AudioLogFunc func = g_logFunc.load())
        func("%s", text);
    else
        std::fputs(text, stdout);
}

}  // namespace WAudio

void WAudio_SetLogFunc(WAudio::AudioLogFunc func) {
    WAudio::g_logFunc.store(func);
}
