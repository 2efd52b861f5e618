/*
 * Puts the component's identity, interface queries and argument checks on top of a timer wheel,
 * which keeps the timers and does the timing. StartTimer and StopTimer only pass on to the wheel,
 * and its started state decides what RemoveTimer answers.
 */
#include "keystone/framework/TimerAllocator.h"

#include "keystone/framework/FrameworkIds.h"

CTimerAllocator::CTimerAllocator(IUnknown* outer, uint32_t finestMs, uint32_t coarsestMs)
    : CFrameUnknown("TimerAllocator", outer, nullptr), WTimerWheel(finestMs, coarsestMs) {}

CTimerAllocator::~CTimerAllocator() {
    // Ends the wheel while all parts of the object still exist.
    StopWheel();
}

HRESULT CTimerAllocator::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_ITimerAllocator)
        return GetComponentInterface(static_cast<ITimerAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CTimerAllocator::AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) {
    if (!notify) return 0;
    return AddWheelTimer(intervalMs, *notify);
}

// A timer that ended itself through its callback's result can still be removed by its id without
// an error.
HRESULT CTimerAllocator::RemoveTimer(uint32_t id) {
    if (!IsWheelStarted()) return E_UNEXPECTED;
    RemoveWheelTimer(id);
    return S_OK;
}

bool CTimerAllocator::StartTimer(int8_t) {
    return StartWheel();
}

void CTimerAllocator::StopTimer() {
    StopWheel();
}
