// The session manager's working threads: every socket it owns reports through a notify that
// posts message 201 (TCP) or 202 (UDP) to one of them, and the thread pops that socket's
// events and hands each to the receiver. The manager starts and stops them on its own thread;
// Pause may be called from any thread (raw applications pause a thread from its receiver).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"

class IWNetwork;
struct WNET_EVENT;

namespace SESSIONMGR {

class INetworkMsgCallback {
public:
    // `release` is 1 on entry; a receiver that keeps the event sets it to 0 and frees the
    // event itself later (UDP_FreeMsg / TCP_FreeMsg). Both answer 1.
    virtual int OnUdpNetworkMsg(uint32_t socketId, WNET_EVENT* event, signed char& release) = 0;
    virtual int OnTcpNetworkMsg(uint32_t socketId, WNET_EVENT* event, signed char& release) = 0;

protected:
    ~INetworkMsgCallback() = default;
};

class CWorkingThread : public WBASELIB::WThread {
public:
    // A socket's events handled per message before the thread looks at its queue again.
    static constexpr uint32_t kEventsPerMessage = 1000;

    ~CWorkingThread() override;

    // False when any is null; otherwise clears the pause flag and starts the thread. The
    // message nodes come from the thread's own pool; the allocator is the manager's.
    bool Start(IWNetwork* network, INetworkMsgCallback* callback,
               WBASELIB::WElementAllocator<WBASE_MSG>* allocator);
    // Clears the pause flag and stops the thread, waiting for it.
    void Stop();
    // A paused thread finishes the message in hand and then waits until the flag is cleared.
    void Pause(signed char pause) { m_bPause.store(pause, std::memory_order_release); }
    // Notifies that post message 201 / 202 to this thread. A socket that already has a
    // message waiting gets no second one: the thread takes all of its events at once.
    void GetTcpNotify(WBASE_NOTIFY& notify);
    void GetUdpNotify(WBASE_NOTIFY& notify);

    // Longest wait for a message; shortened by tests only.
    void SetWaitMs(uint32_t ms) { m_nWaitMs = ms; }
    // A TCP connection that moves to a raw application is popped by two threads for a while
    // (the manager's and the application's); both hold this lock from popping an event to
    // handing it over, so the connection's events keep their order. Set before Start.
    void SetTcpOrderLock(WBASELIB::WLock* lock) { m_pTcpOrderLock = lock; }

protected:
    uint32_t ThreadProcEx() override;

private:
    // Socket ids below this are marked while their message waits; others get one each time.
    static constexpr uint32_t kMarkedSockets = 65536;
    static int SocketNotify(uint32_t msgId, uint64_t event, int64_t socketId, uint32_t reserved,
                            uint64_t user);
    void HandleSocket(uint32_t msgId, uint32_t socketId);
    void WaitWhilePaused();

    IWNetwork* m_pNetwork = nullptr;
    INetworkMsgCallback* m_pCallback = nullptr;
    std::atomic<signed char> m_bPause{0};
    uint32_t m_nWaitMs = 2000;
    WBASELIB::WLock* m_pTcpOrderLock = nullptr;
    // Set while a socket's message waits in the queue; cleared by the thread before it takes
    // the socket's events, so an event queued after that posts again.
    std::unique_ptr<std::atomic<uint8_t>[]> m_Waiting{new std::atomic<uint8_t>[kMarkedSockets]()};
};

// Two working threads: the first serves TCP sockets, the second UDP sockets.
class CWorkingThreadManager {
public:
    // Starts both with the same arguments; true.
    bool Start(IWNetwork* network, INetworkMsgCallback* callback,
               WBASELIB::WElementAllocator<WBASE_MSG>* allocator);
    void Stop();
    // The TCP notify of the first thread and the UDP notify of the second.
    void GetNotify(WBASE_NOTIFY& tcp, WBASE_NOTIFY& udp);
    void GetTcpNotify(WBASE_NOTIFY& notify) { m_Threads[0].GetTcpNotify(notify); }
    void GetUdpNotify(WBASE_NOTIFY& notify) { m_Threads[1].GetUdpNotify(notify); }
    CWorkingThread& GetTcpThread() { return m_Threads[0]; }
    CWorkingThread& GetUdpThread() { return m_Threads[1]; }

private:
    CWorkingThread m_Threads[2];
};

}  // namespace SESSIONMGR
