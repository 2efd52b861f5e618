// The base library's periodic timers, used by the socket layer (one 10 s level) and the
// media transport. Callbacks are ITimer objects or plain functions and run on the timer
// thread; a callback that returns exactly 1 ends its timer.
#pragma once

#include <cstdint>

#include "keystone/baselib/WTimerWheel.h"

namespace WBASELIB {

class WLog;

class ITimer {
public:
    virtual ~ITimer() = default;
    // Called on the timer thread at each due time; 1 ends the timer.
    virtual int OnTimer(uint32_t timerId) = 0;
};

using WTimerFunc = int (*)(uint32_t timerId, uint64_t user);

class ITimerManager {
public:
    virtual ~ITimerManager() = default;
    virtual bool StartTimer(int8_t unused) = 0;
    virtual void StopTimer() = 0;
    virtual uint32_t AddTimer(ITimer* timer, uint32_t intervalMs) = 0;
    virtual uint32_t AddTimer(WTimerFunc callback, uint64_t user, uint32_t intervalMs) = 0;
    virtual void RemoveTimer(uint32_t id) = 0;
};

struct WTimerManagerPolicy {
    struct Callback {
        ITimer* timer = nullptr;
        WTimerFunc function = nullptr;
        uint64_t user = 0;
    };
    static bool Deliver(const Callback& c, uint32_t id) {
        const int result = c.timer ? c.timer->OnTimer(id) : c.function(id, c.user);
        return result == 1;
    }
    // A node keeps its id when it is reused, so a new timer may get a removed timer's id.
    static constexpr bool kFreshIds = false;
};

// Created, started, stopped and destroyed by its owner; AddTimer and RemoveTimer from any
// thread, also from inside a callback.
class WTimerManager : public WTimerWheel<WTimerManagerPolicy>, public ITimerManager {
public:
    // Levels from `finestMs` up to `coarsestMs` in steps of ten; `log` is not used.
    WTimerManager(uint32_t finestMs, uint32_t coarsestMs, WLog* log = nullptr);
    ~WTimerManager() override;

    // Starts the thread; false when there are no levels.
    bool StartTimer(int8_t unused = 0) override;
    // Stops the thread and forgets every timer; ids start again at 1.
    void StopTimer() override;
    // The timer's id, or 0 for a null callback or before StartTimer.
    uint32_t AddTimer(ITimer* timer, uint32_t intervalMs) override;
    uint32_t AddTimer(WTimerFunc callback, uint64_t user, uint32_t intervalMs) override;
    // The timer is not called again once this returns; unknown ids are ignored.
    void RemoveTimer(uint32_t id) override;
};

}  // namespace WBASELIB
