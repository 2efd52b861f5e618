// Debug lines of the whiteboard synchronisation: the framework's log, each after "[whiteboard] ".
#pragma once

#include <cstddef>

namespace wbsync {

void DebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line made of `prefix` and a text from the server, of which at most kEchoedBytes are
// written: a fetched document can be megabytes long.
void DebugText(const char* prefix, const char* text);

constexpr size_t kEchoedBytes = 1024;

}  // namespace wbsync
