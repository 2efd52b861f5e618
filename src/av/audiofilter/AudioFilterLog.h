// The log channel of the audio filter library (codecs, capture processing, play-out sources
// and the mixing group). The device module hands it its module log function; until one is
// given, lines go to standard output. Safe from any thread.
#pragma once

namespace WAUDIOFILTER {

// A printf-style line printer; the line carries its own "\n".
using AudioFilterLogFunc = void (*)(const char* format, ...);

// Prints one line through the installed function, or to standard output.
void FilterLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace WAUDIOFILTER

// Installs the printer of the library's lines; null restores standard output.
void WAudioFilter_SetLogFunc(WAUDIOFILTER::AudioFilterLogFunc func);
