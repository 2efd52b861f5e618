/*
 * Runs a virtual body, ThreadProcEx, on a pthread and feeds it from a message queue. StartThread
 * creates the thread, ThreadEntry holds it back until the handle is stored and then runs the body,
 * and StopThread raises the stop flag, joins and resets the object for another start. The flag
 * reaches a waiting body by two paths: a condition variable for WaitForThreadExit, and a posted
 * message plus a periodic check for WaitForThreadMsg. A body must notice it and return, or
 * StopThread blocks in the join.
 */
#include "keystone/baselib/WThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "keystone/baselib/WSemaphore.h"
#include "keystone/baselib/WTime.h"
#include "platform/ThreadName.h"

namespace WBASELIB {

namespace {
// A waiting body looks at its stop flag at least this often.
constexpr uint32_t kStopCheckSliceMs = 50;
}  // namespace

WThread::WThread() : queue_(kThreadQueueCapacity, kThreadMsgBatch) {}

WThread::~WThread() = default;

void* WThread::ThreadEntry(void* self) {
    WThread* t = static_cast<WThread*>(self);
    // Blocks while StartThread still holds the lock, so handle_ and started_ are set before the
    // body can read them.
    t->startLock_.Lock();
    t->startLock_.UnLock();
    platform::setThreadName(t->name_);
    t->exitCode_ = t->ThreadProcEx();
    if (t->autoDelete_.load() != 0) {
        // Nobody joins an auto-delete thread, so it detaches itself to have its resources released
        // on exit. Nothing may touch the object after the delete.
        pthread_detach(pthread_self());
        delete t;
    }
    return nullptr;
}

void WThread::SetThreadName(const char* name) {
    WAutoLock guard(&startLock_);
    std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

bool WThread::StartThread(int8_t, void*) {
    WAutoLock guard(&startLock_);
    // started_ stays true after the body has returned, so a second run needs StopThread first.
    if (started_.load()) return true;
    // An earlier StopThread leaves the flag set; without this reset a new body would stop at its
    // first wait.
    stop_ = false;
    pthread_t handle{};
    if (pthread_create(&handle, nullptr, &WThread::ThreadEntry, this) != 0) return false;
    handle_ = handle;
    started_ = true;
    return true;
}

void WThread::SetAutoDelete(int32_t autoDelete) {
    autoDelete_ = autoDelete;
}

int WThread::Suspend() {
    return 0;
}

int WThread::Resume() {
    return 0;
}

int WThread::SetPriority(int32_t) {
    return 0;
}

bool WThread::GetExitCode(uint32_t* out) {
    if (out) *out = exitCode_.load();
    return true;
}

void WThread::SetStop() {
    if (!started_.load()) return;
    {
        // Without the lock the flag could change between the test and the sleep in
        // WaitForThreadExit, and the notify would be lost.
        std::lock_guard<std::mutex> guard(stopLock_);
        stop_.store(true, std::memory_order_release);
    }
    stopSignal_.notify_all();
    // If the queue is full this post fails, and WaitForThreadMsg notices the flag after its
    // current slice.
    PostThreadMessage(this, kThreadMsgStop, 0, 0);
}

void WThread::StopThread() {
    SetStop();
    if (started_.load()) {
        if (pthread_equal(handle_, pthread_self()))
            pthread_detach(handle_);  // a body stopping itself cannot wait for itself
        else
            pthread_join(handle_, nullptr);
    }
    // Comes after the join, so it also removes a stop message the body never took, which a
    // restarted body would otherwise receive.
    ClearMsgQueue();
    handle_ = pthread_t{};
    started_ = false;
}

uint32_t WThread::ThreadProcEx() {
    return 0;
}

pthread_t WThread::GetThreadID() {
    return started_.load() ? handle_ : pthread_t{};
}

bool WThread::IsStarted() {
    return started_.load();
}

bool WThread::PostThreadMessage(WThread* thread, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!thread) return false;
    return thread->queue_.Push([&](WBASE_MSG& m) {
        m.msgId = message;
        m.wParam = wParam;
        m.lParam = lParam;
    });
}

// The record carries the bare address of this thread, so the object must outlive its last
// delivery.
void WThread::GetThreadMsgNotify(WBASE_NOTIFY& notify, uint32_t message) {
    notify =
        MakeFunctionNotify(&WThread::ThreadMsgCallback, message, uint64_t(reinterpret_cast<uintptr_t>(this)));
}

int WThread::ThreadMsgCallback(uint32_t message, uint64_t wParam, int64_t lParam, uint32_t, uint64_t user) {
    return PostThreadMessage(reinterpret_cast<WThread*>(uintptr_t(user)), message, wParam, lParam) ? 1 : 0;
}

uint32_t WThread::WaitForThreadMsg(uint32_t timeoutMs, WBASE_MSG* out) {
    WBASE_MSG msg;
    auto take = [&](const WBASE_MSG& m) { msg = m; };
    // The clock is read only once a wait begins: a queued message is taken without it.
    uint32_t start = 0;
    bool timing = false;
    auto startTiming = [&] {
        if (!timing) start = GetTickCount();
        timing = true;
    };
    // A time-out of 120 ms is waited as about 50, 50 and 20, with the stop flag tested after each
    // slice.
    uint32_t slice = std::min(timeoutMs, kStopCheckSliceMs);
    for (;;) {
        const bool got = queue_.Pop(slice, take, startTiming);
        // A message popped once the stop flag is set is dropped.
        if (IsStopping()) return kThreadWaitStopped;
        if (got) {
            if (out) *out = msg;
            return kThreadWaitMessage;
        }
        if (timeoutMs == 0) return kThreadWaitTimedOut;
        if (timeoutMs == kWaitForever) continue;
        startTiming();
        // Unsigned subtraction stays right when the tick counter wraps.
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return kThreadWaitTimedOut;
        slice = std::min(timeoutMs - elapsed, kStopCheckSliceMs);
    }
}

uint32_t WThread::WaitForThreadExit(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(stopLock_);
    auto stopped = [this] { return IsStopping(); };
    if (timeoutMs == kWaitForever) {
        stopSignal_.wait(guard, stopped);
        return kThreadWaitStopped;
    }
    // The time-out counts on the platform's monotonic clock (a test may move it by hand): wait
    // for what is left of it, and look again when the wait ends without a stop.
    const uint32_t start = GetTickCount();
    for (;;) {
        if (IsStopping()) return kThreadWaitStopped;
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return kThreadWaitTimedOut;
        // Waiting releases stopLock_, which SetStop needs to set the flag.
        stopSignal_.wait_for(guard, std::chrono::milliseconds(timeoutMs - elapsed), stopped);
    }
}

// Does not look at the stop flag, so messages can still be taken after SetStop, kThreadMsgStop
// included.
bool WThread::PeekMessage(WBASE_MSG* out, void*, uint32_t, uint32_t, uint32_t) {
    return queue_.Pop(0, [&](const WBASE_MSG& m) {
        if (out) *out = m;
    });
}

void WThread::ClearMsgQueue() {
    queue_.Clear([](WBASE_MSG&) {});
}

}  // namespace WBASELIB
