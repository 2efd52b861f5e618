// The socket layer's worker threads: each watches up to 63 sockets with poll and calls
// their handlers when their descriptors are ready. Managers create the workers, add and
// remove sockets under their own locks; the worker's thread runs every handler.
#pragma once

#include <cstdint>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"

struct pollfd;

namespace WNET_NETWORK {

// Readiness a socket wants from its worker (IWSock::GetEvent).
enum : uint32_t {
    WSOCK_WANT_READ = 0x01,
    WSOCK_WANT_WRITE = 0x02,
    WSOCK_WANT_CONNECT = 0x10,  // a connect in progress: writable means finished
    // Call OnRead after the pass whether or not the descriptor is readable: bytes already
    // read wait for an event record or buffer (retried at least every poll wait).
    WSOCK_WANT_RETRY = 0x04,
};

// A socket as its worker sees it. The worker calls every operation on its own thread.
class IWSock {
public:
    virtual ~IWSock() = default;
    // An asynchronous connect finished; negative: it failed.
    virtual int OnConnect() = 0;
    // The descriptor is readable; negative: the socket failed.
    virtual int OnRead() = 0;
    // The descriptor is writable; negative: the socket failed.
    virtual int OnWrite() = 0;
    // The socket failed; it tells its owner.
    virtual void OnClose() = 0;
    // The system descriptor, -1 when none.
    virtual int GetSocket() = 0;
    // Waits a bounded time for the send queue to drain.
    virtual void WaitForEmpty() = 0;
    virtual uint32_t GetSockID() = 0;
    // WSOCK_WANT_* bits wanted now.
    virtual uint32_t GetEvent() = 0;
};

// Most sockets one worker watches.
constexpr uint32_t kSocksPerWorker = 63;

class CSockWorkThread : public WBASELIB::WThread {
public:
    CSockWorkThread();
    ~CSockWorkThread() override;

    // Starts the thread; 0, or 1 when it did not start.
    uint32_t Start();
    // Stops the thread when it runs and forgets every socket.
    void Stop();
    // Makes the descriptor non-blocking and watches the socket from the next pass on, which
    // starts at once; 5 for a bad place or null.
    uint32_t AddSock(uint32_t place, IWSock* sock, int events);
    // Stops watching the socket; waits for a running pass's handlers to finish.
    uint32_t RemoveSock(uint32_t place, IWSock* sock);
    // Ends the current wait early, so that a socket whose wishes changed (reading resumed
    // after a pop, bytes queued for sending) is served now instead of after the wait.
    // Any thread; never blocks.
    void Wake();
    // Marks the thread stopping and ends its wait, so a stop never waits out a poll.
    void SetStop() override;

protected:
    uint32_t ThreadProcEx() override;

private:
    // One poll entry per socket of the last pass, in list order.
    void BuildPollSet();
    void RunHandlers();

    std::vector<IWSock*> m_socks;
    WBASELIB::WLock m_lock;
    int m_wakeFd = -1;  // an eventfd polled with the sockets
    // What the last pass polled and for whom (m_lock held): a removed socket's entry is null.
    std::vector<pollfd> m_pollFds;
    std::vector<IWSock*> m_polled;
    std::vector<uint32_t> m_wanted;
    bool m_bRetry = false;  // a socket of the last pass wants a retry
};

}  // namespace WNET_NETWORK
