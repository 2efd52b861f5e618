// Names the calling thread as the system's thread lists show it (ps, top, /proc), so that a
// look at a running program tells what each of its threads does. Threads it starts inherit the
// name. Only the first 15 characters are kept.
#pragma once

namespace platform {

void setThreadName(const char* name);

}  // namespace platform
