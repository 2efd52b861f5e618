// Timer allocators for the media transport's tests: one that fires only when the test says
// so, and one whose timers fire at exactly their period on a thread of its own (the
// framework's timers round a period to their level).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "keystone/framework/TimerAllocator.h"

namespace mavtest {

// What both allocators share: no interfaces beyond their own, a lifetime of the test's, and
// timers only for an object's callback.
class TestTimerAllocator : public ITimerAllocator {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

protected:
    static IWTimer* TargetOf(const WBASE_NOTIFY* notify) {
        if (!notify || notify->mode != WBASELIB::kNotifyObject) return nullptr;
        return reinterpret_cast<IWTimer*>(notify->target);
    }
};

class ManualTimers final : public TestTimerAllocator {
public:
    struct Timer {
        uint32_t periodMs = 0;
        IWTimer* target = nullptr;
        bool active = false;
    };
    uint32_t AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) override {
        IWTimer* target = TargetOf(notify);
        if (!target) return 0;
        std::lock_guard<std::mutex> g(m_);
        const uint32_t id = next_++;
        timers_[id] = {intervalMs, target, true};
        return id;
    }
    HRESULT RemoveTimer(uint32_t id) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = timers_.find(id);
        if (it != timers_.end()) it->second.active = false;
        return S_OK;
    }
    // Fires every active timer once, on the caller's thread.
    void FireAll() {
        std::map<uint32_t, Timer> copy;
        {
            std::lock_guard<std::mutex> g(m_);
            copy = timers_;
        }
        for (auto& t : copy)
            if (t.second.active) t.second.target->OnTimer(t.first);
    }
    std::map<uint32_t, Timer> Timers() {
        std::lock_guard<std::mutex> g(m_);
        return timers_;
    }
    size_t ActiveCount() {
        std::lock_guard<std::mutex> g(m_);
        size_t n = 0;
        for (auto& t : timers_) n += t.second.active;
        return n;
    }

private:
    std::mutex m_;
    std::map<uint32_t, Timer> timers_;
    uint32_t next_ = 1;
};

class PreciseTimers final : public TestTimerAllocator {
public:
    PreciseTimers() : thread_([this] { Run(); }) {}
    ~PreciseTimers() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    uint32_t AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) override {
        IWTimer* target = TargetOf(notify);
        if (!target) return 0;
        std::lock_guard<std::mutex> g(m_);
        const uint32_t id = next_++;
        timers_[id] = {std::chrono::milliseconds(intervalMs), Clock::now() + std::chrono::milliseconds(intervalMs),
                       target};
        cv_.notify_all();
        return id;
    }
    // Waits out a call of the timer under way, as the framework's timers do.
    HRESULT RemoveTimer(uint32_t id) override {
        std::unique_lock<std::mutex> g(m_);
        timers_.erase(id);
        if (std::this_thread::get_id() != thread_.get_id()) idle_.wait(g, [&] { return firing_ != id; });
        return S_OK;
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::chrono::milliseconds period;
        Clock::time_point due;
        IWTimer* target;
    };
    void Run() {
        std::unique_lock<std::mutex> g(m_);
        while (!stop_) {
            auto next = Clock::now() + std::chrono::milliseconds(100);
            for (auto& t : timers_) next = std::min(next, t.second.due);
            cv_.wait_until(g, next);
            const auto now = Clock::now();
            for (auto it = timers_.begin(); it != timers_.end() && !stop_; ++it) {
                if (it->second.due > now) continue;
                const uint32_t id = it->first;
                IWTimer* target = it->second.target;
                it->second.due += it->second.period;
                firing_ = id;
                g.unlock();
                target->OnTimer(id);
                g.lock();
                firing_ = 0;
                idle_.notify_all();
                break;  // the map may have changed meanwhile
            }
        }
    }
    std::mutex m_;
    std::condition_variable cv_, idle_;
    std::map<uint32_t, Timer> timers_;
    uint32_t next_ = 1;
    uint32_t firing_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace mavtest
