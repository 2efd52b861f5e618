// What the whiteboard panels say when a part of the meeting they act on is missing. Main thread.
#pragma once

namespace panels {
namespace wb {

// Logs `what` once per process and key, for an action dropped because a component is missing.
void logMissingOnce(const char* what);

}  // namespace wb
}  // namespace panels
