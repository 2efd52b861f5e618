#include "ui/meeting/MeetingWindowHooks.h"

namespace {
MeetingWindowHooks* g_hooks = nullptr;
}  // namespace

MeetingWindowHooks* MeetingWindowHooks::current() {
    return g_hooks;
}

void MeetingWindowHooks::install(MeetingWindowHooks* hooks) {
    g_hooks = hooks;
}

MeetingTimings& MeetingTimings::current() {
    static MeetingTimings timings;
    return timings;
}
