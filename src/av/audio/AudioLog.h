// The log channel of the audio manager and its echo-cancelling processor. The device module
// hands it its module log function; until one is given, lines go to standard output. Safe
// from any thread.
#pragma once

namespace WAudio {

// A printf-style line printer; the line carries its own "\n".
using AudioLogFunc = void (*)(const char* format, ...);

// Prints one line through the installed function, or to standard output; a text without a
// line end gets one.
void AudioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line that would repeat once per 10 ms block while a condition lasts (no far end, nothing
// processed yet) is printed when the condition begins, not again until it has ended.
class LogOnce {
public:
    // True when the condition has just begun (print now).
    bool begin() { return !active_ && (active_ = true); }
    void end() { active_ = false; }

private:
    bool active_ = false;
};

}  // namespace WAudio

// Installs the printer of the manager's lines; null restores standard output.
void WAudio_SetLogFunc(WAudio::AudioLogFunc func);
