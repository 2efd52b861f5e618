// The framework's periodic timers (component "TimerAllocator"): levels of 100 ms, 1 s and
// 10 s, so a timer's precision follows its interval. Callbacks are notify records: mode 5
// calls a function (timer id, user value), mode 4 an IWTimer; any non-zero result ends the
// timer. The framework object creates, starts, stops and destroys it; AddTimer and
// RemoveTimer may be called from any thread, also from inside a callback, which runs on the
// timer thread.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WTimerWheel.h"
#include "keystone/framework/FrameUnknown.h"

// Mode-4 target of a timer record.
class IWTimer {
public:
    virtual int OnTimer(uint32_t timerId) = 0;

protected:
    ~IWTimer() = default;
};

// Mode-5 target of a timer record.
using WTIMER_NOTIFY_FUNC = int (*)(uint32_t timerId, uint64_t user);

class ITimerAllocator : public IUnknown {
public:
    // The new timer's id, or 0 for a null record or before the allocator is started.
    virtual uint32_t AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) = 0;
    // 0, also for an unknown id; 0x8000FFFF before start. No call starts after it returns.
    virtual HRESULT RemoveTimer(uint32_t id) = 0;

protected:
    ~ITimerAllocator() = default;
};

struct CTimerAllocatorPolicy {
    using Callback = WBASE_NOTIFY;
    static bool Deliver(const WBASE_NOTIFY& n, uint32_t id) {
        if (n.mode == WBASELIB::kNotifyFunction) {
            auto fn = reinterpret_cast<WTIMER_NOTIFY_FUNC>(n.target);
            return fn ? fn(id, n.user) != 0 : false;  // no target: nothing called, the timer stays
        }
        if (n.mode == WBASELIB::kNotifyObject) {
            auto* timer = reinterpret_cast<IWTimer*>(n.target);
            return timer ? timer->OnTimer(id) != 0 : false;
        }
        return true;  // a mode timers cannot deliver ends the timer uncalled
    }
    static constexpr bool kFreshIds = true;
};

class CTimerAllocator : public ITimerAllocator,
                        public FRAMEWORKSDK::CFrameUnknown,
                        public WBASELIB::WTimerWheel<CTimerAllocatorPolicy> {
public:
    // The framework's levels.
    static constexpr uint32_t kFinestMs = 100;
    static constexpr uint32_t kCoarsestMs = 10000;

    CTimerAllocator(IUnknown* outer, uint32_t finestMs = kFinestMs, uint32_t coarsestMs = kCoarsestMs);
    ~CTimerAllocator() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    uint32_t AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) override;
    HRESULT RemoveTimer(uint32_t id) override;

    // Starts the timer thread; false when there are no levels.
    bool StartTimer(int8_t unused = 0);
    // Stops the thread and forgets every timer; ids start again at 1.
    void StopTimer();
};
