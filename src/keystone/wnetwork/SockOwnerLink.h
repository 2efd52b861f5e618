// What a TCP and a UDP socket keep of their owner and worker alike: the owner's notify
// target and user value, the worker watching the socket (woken when reading or sending may
// go on), and the signal that its send queue drained. Each socket resets them in its own Close.
#pragma once

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/SockWorkThread.h"
#include "keystone/wnetwork/WNetwork.h"

namespace WNET_NETWORK {

// WaitForEmpty gives a send queue this long to drain (ten steps of 100 ms, as it always had).
constexpr uint32_t kSendDrainWaitMs = 1000;

class CSockOwnerLink {
public:
    uint32_t SetNotify(const WBASE_NOTIFY* notify) {
        if (!notify) return WNET_INVALID_ARG;
        WBASELIB::WAutoLock guard(&m_notifyLock);
        m_Notify = *notify;
        return WNET_OK;
    }
    uint32_t SetUserData(uint64_t user) {
        m_nUserData = user;
        return WNET_OK;
    }
    // The worker watching the socket (manager lock), null when none.
    void SetWorker(CSockWorkThread* worker) { m_pWorker = worker; }

    // A call through the manager holds the socket from its look-up (under the manager lock)
    // to its end, outside that lock; a close waits until no call holds it any more.
    void PinCall() { m_nCalls.fetch_add(1, std::memory_order_acquire); }
    void UnpinCall() { m_nCalls.fetch_sub(1, std::memory_order_release); }
    void WaitForCalls() {
        while (m_nCalls.load(std::memory_order_acquire) != 0) sched_yield();
    }

protected:
    void WakeWorker() {
        if (CSockWorkThread* worker = m_pWorker.load()) worker->Wake();
    }

    // Call after the send queue emptied or the descriptor went away.
    void SignalDrained() {
        { std::lock_guard<std::mutex> guard(m_drainLock); }  // a waiter is either before its check or asleep
        m_drained.notify_all();
    }
    // Waits until `drained()` holds, at most kSendDrainWaitMs.
    template <class Drained>
    void WaitDrained(Drained drained) {
        std::unique_lock<std::mutex> guard(m_drainLock);
        m_drained.wait_for(guard, std::chrono::milliseconds(kSendDrainWaitMs), drained);
    }

    WBASELIB::WLock m_notifyLock;  // guards the notify targets
    WBASE_NOTIFY m_Notify{};
    std::atomic<uint64_t> m_nUserData{0};
    std::atomic<CSockWorkThread*> m_pWorker{nullptr};
    std::atomic<int> m_nCalls{0};
    std::mutex m_drainLock;
    std::condition_variable m_drained;
};

}  // namespace WNET_NETWORK
