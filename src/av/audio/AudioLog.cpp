#include "av/audio/AudioLog.h"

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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (AudioLogFunc func = g_logFunc.load())
        func("%s", text);
    else
        std::fputs(text, stdout);
}

}  // namespace WAudio

void WAudio_SetLogFunc(WAudio::AudioLogFunc func) { WAudio::g_logFunc.store(func); }
