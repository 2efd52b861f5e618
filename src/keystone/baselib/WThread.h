// Worker thread with its own bounded message queue, the base of every framework thread.
// The owner creates it, calls StartThread/StopThread and destroys it after StopThread (or lets
// an auto-delete thread delete itself; such a thread is never stopped or joined by others).
// Any thread may post; only the thread's own body waits for or peeks at its messages.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNodeQueue.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WSemaphore.h"

namespace WBASELIB {

// Message that tells a thread body to stop; SetStop posts it to wake a waiting body.
constexpr uint32_t kThreadMsgStop = 199;
// Messages a thread's queue holds before posts fail.
constexpr uint32_t kThreadQueueCapacity = 10000;
// Message nodes are made in batches of this many.
constexpr uint32_t kThreadMsgBatch = 10;

// Results of WaitForThreadMsg and WaitForThreadExit.
constexpr uint32_t kThreadWaitStopped = 0;
constexpr uint32_t kThreadWaitMessage = 1;
constexpr uint32_t kThreadWaitTimedOut = 2;

class WThread {
public:
    WThread();
    // Frees the queue and its nodes; it does not stop the thread (owners call StopThread first).
    virtual ~WThread();
    WThread(const WThread&) = delete;
    WThread& operator=(const WThread&) = delete;

    // Starts the body on a new thread; both arguments are ignored. True when running
    // (already, or newly created); false when the thread could not be created.
    virtual bool StartThread(int8_t unused = 0, void* unusedArg = nullptr);
    // With a non-zero flag the thread deletes its own object when the body returns.
    virtual void SetAutoDelete(int32_t autoDelete);
    virtual int Suspend();
    virtual int Resume();
    virtual int SetPriority(int32_t priority);
    // Writes the body's result (0 until it returned) when `out` is not null; true.
    virtual bool GetExitCode(uint32_t* out);
    // SetStop, waits for the body to return, drops every queued message, forgets the thread.
    // Called by the owner, never by the thread itself.
    virtual void StopThread();
    // Sets the stop flag and posts kThreadMsgStop, when started.
    virtual void SetStop();
    // The body; the base returns 0 at once.
    virtual uint32_t ThreadProcEx();
    // The thread handle, 0 when not started.
    virtual pthread_t GetThreadID();
    virtual bool IsStarted();

    // Queues (message, wParam, lParam) for `thread`; false when its queue is full or closing
    // (the message is lost) or `thread` is null. Safe from any thread.
    static bool PostThreadMessage(WThread* thread, uint32_t message, uint64_t wParam, int64_t lParam);
    // A mode-5 record that posts (message, wParam, lParam) to this thread when delivered.
    void GetThreadMsgNotify(WBASE_NOTIFY& notify, uint32_t message);
    // The function behind GetThreadMsgNotify; `user` is the WThread.
    static int ThreadMsgCallback(uint32_t message, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                 uint64_t user);

    // For the body. Waits up to `timeoutMs` (kWaitForever: no limit) for a message:
    // kThreadWaitMessage with it copied to `out` (when not null), kThreadWaitTimedOut, or
    // kThreadWaitStopped once the stop flag is set (noticed within 50 ms; a popped message is
    // then dropped).
    uint32_t WaitForThreadMsg(uint32_t timeoutMs, WBASE_MSG* out);
    // For the body: an interruptible sleep. kThreadWaitStopped as soon as the stop flag is or
    // gets set, kThreadWaitTimedOut once `timeoutMs` have passed on the monotonic clock.
    uint32_t WaitForThreadExit(uint32_t timeoutMs);
    // For the body: takes the oldest message without waiting; false when none is queued.
    bool PeekMessage(WBASE_MSG* out, void* unused = nullptr, uint32_t unused1 = 0, uint32_t unused2 = 0,
                     uint32_t unused3 = 0);
    // Drops every queued message.
    void ClearMsgQueue();

protected:
    bool IsStopping() const { return stop_.load(std::memory_order_acquire); }
    // What the thread does, as the system's thread lists show it (15 characters at most are
    // kept); set before StartThread. Threads it starts inherit it.
    void SetThreadName(const char* name);

private:
    static void* ThreadEntry(void* self);

    std::atomic<int32_t> autoDelete_{0};
    std::atomic<uint32_t> exitCode_{0};
    std::atomic<bool> stop_{false};
    // SetStop wakes WaitForThreadExit through these.
    std::mutex stopLock_;
    std::condition_variable stopSignal_;
    std::atomic<bool> started_{false};
    pthread_t handle_{};
    char name_[16] = {};
    // Held while StartThread publishes the handle; the new thread takes it before its body
    // runs, so an auto-delete thread cannot free the object under StartThread's feet.
    WLock startLock_;
    // The queue and its node pool under one lock: a post and a pop each take it once, and a
    // post wakes the body only when it waits.
    WNodeQueue<WBASE_MSG> queue_;
};

}  // namespace WBASELIB
