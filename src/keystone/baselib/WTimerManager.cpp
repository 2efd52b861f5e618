/*
 * Puts two kinds of callback, an ITimer object or a function with a user value, into one Callback
 * record and leaves the timing to WTimerWheel.
 */
#include "keystone/baselib/WTimerManager.h"

namespace WBASELIB {

WTimerManager::WTimerManager(uint32_t finestMs, uint32_t coarsestMs, WLog*)
    : WTimerWheel(finestMs, coarsestMs) {}

WTimerManager::~WTimerManager() {
    // After an explicit StopTimer this is a second StopWheel call, so StopWheel has to accept
    // being repeated.
    StopWheel();
}

bool WTimerManager::StartTimer(int8_t) {
    return StartWheel();
}

void WTimerManager::StopTimer() {
    StopWheel();
}

uint32_t WTimerManager::AddTimer(ITimer* timer, uint32_t intervalMs) {
    if (!timer) return 0;
    Callback c;
    c.timer = timer;
    return AddWheelTimer(intervalMs, c);
}

uint32_t WTimerManager::AddTimer(WTimerFunc callback, uint64_t user, uint32_t intervalMs) {
    if (!callback) return 0;
    Callback c;
    c.function = callback;
    c.user = user;
    return AddWheelTimer(intervalMs, c);
}

void WTimerManager::RemoveTimer(uint32_t id) {
    RemoveWheelTimer(id);
}

}  // namespace WBASELIB
