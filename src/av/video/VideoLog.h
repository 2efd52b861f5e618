// The log channel of the video library. The library's owner installs one printf-style
// function (the module log of whoever initialised the library last); until one is installed,
// or after null is installed, lines are dropped. Safe from any thread; an installed function
// must stay callable for the life of the process.
#pragma once

namespace WVideo {

// A printf-style line printer; the line carries its own "\n".
using VideoLogFunc = void (*)(const char* format, ...);

// Replaces the installed function (one atomic store).
void SetVideoLogFunc(VideoLogFunc func);
// Prints one line through the installed function.
void VideoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace WVideo
