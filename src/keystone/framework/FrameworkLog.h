// The framework's own log lines ("Keystone"). Each line is formatted here and handed to one
// replaceable sink; until the levelled log takes over, the default sink writes to stderr.
#pragma once

namespace FRAMEWORKSDK {

// Receives one formatted line (with its own "\n") and the level it was written at
// (1 info, 2 trace, 3 warning, 4 error, 5 fatal). Called on the thread that logs.
using FrameworkLogSink = void (*)(void* user, int level, const char* text);

// Installs `sink` with its `user` value; null restores the stderr sink. Install it while
// nothing logs (start-up, or between tests): a line already being written may still reach
// the previous sink.
void SetFrameworkLogSink(FrameworkLogSink sink, void* user);

// Formats `format` like printf and hands the text to the sink.
void FrameworkLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The level of every framework line.
constexpr int kFrameworkLogLevel = 2;

}  // namespace FRAMEWORKSDK
