// The decimal timing wheel behind both timer classes: a dedicated thread ticks at the finest
// interval F; level i (period F x 10^i) holds the timers whose interval suits it and is
// checked once per period, so a timer fires within half a level period of its due time.
// Timers repeat until removed or until their callback asks to stop.
//
// Threads: the owner creates, starts, stops and destroys it. AddTimer and RemoveTimer may be
// called from any thread, also from inside a callback. Callbacks run on the timer thread
// with their level's lock held. Only the timer thread (or StopWheel, after joining it)
// unlinks and frees nodes, so a list is never changed under the walk that delivers it.
//
// A Policy provides:
//   using Callback = ...;                                 what a node delivers to
//   static bool Deliver(const Callback&, uint32_t id);    true: the timer ends
//   static constexpr bool kFreshIds;                      ids fresh per timer, or kept by the node
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WMsgQueue.h"
#include "keystone/baselib/WThread.h"
#include "keystone/baselib/WTime.h"

namespace WBASELIB {

template <class Policy>
class WTimerWheel : public WThread {
public:
    using Callback = typename Policy::Callback;

    // Thread messages.
    static constexpr uint32_t kMsgQuit = 201;
    static constexpr uint32_t kMsgProcessLevel = 202;
    // Messages the thread's queue holds; a full queue loses the message.
    static constexpr uint32_t kQueueCapacity = 1000;
    // Nodes and messages come from pools grown by this many.
    static constexpr uint32_t kPoolBatch = 10;

    uint32_t LevelCount() const { return levelCount_; }
    uint32_t LevelPeriod(uint32_t i) const { return i < levelCount_ ? levels_[i].period : 0; }

    // The level a timer of `intervalMs` goes to (0 when there are no levels).
    uint32_t LevelOf(uint32_t intervalMs) const {
        if (levelCount_ == 0) return 0;
        const uint32_t top = levelCount_ - 1;
        const uint64_t t = intervalMs, f = finest_;
        // k = integer part of log10(T / F), truncated toward zero.
        int64_t k;
        if (t * 10 <= f)
            k = -1;  // log10 of a tenth or less
        else if (t < f)
            k = 0;
        else {
            k = 0;
            for (uint64_t p = f * 10; p <= t; p *= 10) ++k;
        }
        if (k < 0 || k > int64_t(top)) k = top;
        const uint32_t level = uint32_t(k);
        if (level == 0 || t >= 5ull * levels_[level].period) return level;
        uint32_t c = level;
        uint64_t v = t;
        for (;;) {
            const uint32_t d = c - 1;
            if ((v / levels_[d].period) % 10 == 0) return c;
            const uint64_t r = t % levels_[c].period;
            if (d == 0) return 0;
            if (r < 5ull * levels_[d].period) {
                c = d;
                v = r;
                continue;
            }
            return d;
        }
    }

protected:
    WTimerWheel(uint32_t finestMs, uint32_t coarsestMs)
        : finest_(finestMs), nodes_(kPoolBatch), messages_(kPoolBatch), queue_(kQueueCapacity) {
        queue_.SetAllocator(&messages_);
        // Levels: integer part of log10(M / F) + 1, with periods F x 10^i.
        if (finestMs > 0 && coarsestMs > 0) {
            uint32_t count = 0;
            if (uint64_t(coarsestMs) * 10 > finestMs) {
                count = 1;
                for (uint64_t p = uint64_t(finestMs) * 10; p <= coarsestMs && p <= UINT32_MAX; p *= 10)
                    ++count;
            }
            levels_.reset(new Level[count ? count : 1]);
            for (uint32_t i = 0; i < count; ++i) {
                uint64_t period = finestMs;
                for (uint32_t n = 0; n < i; ++n) period *= 10;
                levels_[i].period = uint32_t(period);
                levels_[i].tolerance = levels_[i].period / 2 ? levels_[i].period / 2 : 1;
            }
            levelCount_ = count;
        }
    }

    ~WTimerWheel() override { StopWheel(); }

    bool IsWheelStarted() const { return started_.load(); }

    bool StartWheel() {
        if (levelCount_ == 0) return false;
        stop_ = false;
        start_ = timeGetTime();
        levels_[0].tick = 0;
        SetThreadName("Timers");
        if (!StartThread()) return false;
        started_ = true;
        return true;
    }

    // Ends the thread and forgets every timer; ids start again at 1.
    void StopWheel() {
        started_ = false;
        if (IsStarted()) {
            stop_ = true;
            post(kMsgQuit, 0);
            StopThread();
        }
        {
            WAutoLock mapGuard(&mapLock_);
            map_.clear();
            nextId_ = 1;
        }
        // One lock at a time: the walk takes a level lock before the map lock.
        for (uint32_t i = 0; i < levelCount_; ++i) {
            WAutoLock guard(&levels_[i].lock);
            levels_[i].head = nullptr;
            levels_[i].tick = 0;
        }
        while (TimerMsg* m = queue_.PopMsg(0)) messages_.Free(m);
        nodes_.Clear();
        messages_.Clear();
    }

    // The timer's id, or 0 when not started or no node could be had.
    uint32_t AddWheelTimer(uint32_t intervalMs, const Callback& callback) {
        if (!started_.load()) return 0;
        Node* node = nodes_.Alloc();
        if (!node) return 0;
        node->interval = intervalMs;
        node->level = LevelOf(intervalMs);
        node->reference = timeGetTime();
        node->callback = callback;
        node->prev = node->next = nullptr;
        {
            WAutoLock guard(&mapLock_);
            if (Policy::kFreshIds) {
                node->id = takeId();
                while (map_.count(node->id)) node->id = takeId();
            } else if (node->id == 0) {
                node->id = takeId();  // first time out of the pool; kept on reuse
            }
            node->active = 1;
            map_.emplace(node->id, node);
        }
        const uint32_t id = node->id;
        Level& level = levels_[node->level];
        WAutoLock guard(&level.lock);
        node->next = level.head;
        if (level.head) level.head->prev = node;
        level.head = node;
        return id;
    }

    // The timer is never called again once this returns. Called off the timer thread, it also
    // waits for a call of this timer in progress to return.
    void RemoveWheelTimer(uint32_t id) {
        uint32_t level;
        {
            WAutoLock guard(&mapLock_);
            auto it = map_.find(id);
            if (it == map_.end()) return;
            Node* node = it->second;
            node->active = 0;
            level = node->level;
            map_.erase(it);
        }
        // The thread walks a level under its lock: taking it once waits out the walk (the lock
        // is recursive, so inside a callback this costs nothing).
        WAutoLock guard(&levels_[level].lock);
    }

    uint32_t ThreadProcEx() override {
        while (!stop_.load()) RunOnce(finest_);
        return 0;
    }

    // One turn of the thread: waits up to `waitMs` for a message, runs the ticks that fell
    // due, then handles the message. True when a message was handled.
    bool RunOnce(uint32_t waitMs) {
        TimerMsg* m = queue_.PopMsg(waitMs);
        catchUp();
        if (!m) return false;
        const TimerMsg msg = *m;
        messages_.Free(m);
        if (msg.message == kMsgProcessLevel)
            processLevel(msg.param);
        else if (msg.message == kMsgQuit)
            stop_ = true;
        return true;
    }

private:
    struct Node {
        std::atomic<uint32_t> active{0};
        uint32_t id = 0;
        uint32_t interval = 0;
        uint32_t level = 0;
        uint32_t reference = 0;
        Callback callback{};
        Node* next = nullptr;
        Node* prev = nullptr;
    };
    struct TimerMsg {
        uint32_t message = 0;
        uint32_t param = 0;
        uint32_t param2 = 0;
    };
    struct Level {
        uint32_t period = 0;
        uint32_t tolerance = 1;
        Node* head = nullptr;
        uint32_t tick = 0;
        WLock lock;
    };

    uint32_t takeId() {
        const uint32_t id = nextId_++;
        if (nextId_ == 0) nextId_ = 1;
        return id;
    }

    void post(uint32_t message, uint32_t param) {
        TimerMsg* m = messages_.Alloc();
        if (!m) return;
        m->message = message;
        m->param = param;
        m->param2 = 0;
        if (!queue_.PushMsg(m)) messages_.Free(m);
    }

    // Ticks are counted against the start time, so a late thread catches up in a burst
    // instead of drifting.
    void catchUp() {
        const uint32_t now = timeGetTime();
        Level& base = levels_[0];
        if (now < start_) {  // the millisecond clock wrapped
            base.tick = 0;
            start_ = now;
        }
        const uint32_t due = (now - start_) / finest_;
        while (base.tick < due && !stop_.load()) {
            tickStep();
            ++base.tick;
        }
    }

    void tickStep() {
        if (hasTimers(0)) post(kMsgProcessLevel, 0);
        for (uint32_t i = 1; i < levelCount_; ++i) {
            if (++levels_[i].tick < 10) break;
            levels_[i].tick = 0;
            if (hasTimers(i)) post(kMsgProcessLevel, i);
        }
    }

    bool hasTimers(uint32_t i) {
        WAutoLock guard(&levels_[i].lock);
        return levels_[i].head != nullptr;
    }

    void unlink(Level& level, Node* node) {
        if (node->prev)
            node->prev->next = node->next;
        else
            level.head = node->next;
        if (node->next) node->next->prev = node->prev;
        node->prev = node->next = nullptr;
        nodes_.Free(node);
    }

    void processLevel(uint32_t index) {
        if (index >= levelCount_) return;
        Level& level = levels_[index];
        const uint32_t now = timeGetTime();
        WAutoLock guard(&level.lock);
        Node* node = level.head;
        while (node && !stop_.load()) {
            Node* next = node->next;
            if (!node->active.load()) {
                unlink(level, node);  // removed meanwhile: reclaimed here, by this thread only
                node = next;
                continue;
            }
            const uint32_t elapsed = now - node->reference;
            if (elapsed >= node->interval || node->interval - elapsed < level.tolerance) {
                const bool ends = Policy::Deliver(node->callback, node->id);
                node->reference = now;
                if (ends) {
                    {
                        WAutoLock mapGuard(&mapLock_);
                        auto it = map_.find(node->id);
                        if (it != map_.end() && it->second == node) map_.erase(it);
                        node->active = 0;
                    }
                    unlink(level, node);
                }
            }
            // A node removed by the callback itself stays linked until it is met again.
            node = next;
        }
    }

    const uint32_t finest_;
    std::unique_ptr<Level[]> levels_;
    uint32_t levelCount_ = 0;

    WLock mapLock_;
    std::map<uint32_t, Node*> map_;
    uint32_t nextId_ = 1;

    WElementAllocator<Node> nodes_;
    WElementAllocator<TimerMsg> messages_;
    WMsgQueue<TimerMsg> queue_;

    std::atomic<bool> started_{false};
    std::atomic<bool> stop_{false};
    uint32_t start_ = 0;
};

}  // namespace WBASELIB
