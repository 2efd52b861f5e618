// One TCP socket of the socket layer: an outgoing or accepted connection with its send
// queue, receive accounting and event queue. The TCP manager creates, drives and closes it
// under its lock; its worker thread reads, sends queued bytes, finishes connects and reports
// failures; the owner pops its events on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/ListenCallback.h"
#include "keystone/wnetwork/SimpleMsgQueue.h"
#include "keystone/wnetwork/SockOwnerLink.h"
#include "keystone/wnetwork/SockWorkThread.h"
#include "keystone/wnetwork/WNetwork.h"

namespace WBASELIB {
class WBuffer;
class WMemoryAllocator;
}  // namespace WBASELIB

namespace WNET_NETWORK {

// Limits of a TCP socket.
constexpr uint32_t kTcpEventQueueSize = 200;
// Reading and queued sending stop while this many events wait to be popped (80 %).
constexpr uint32_t kTcpEventHighWater = kTcpEventQueueSize * 8 / 10;
constexpr int kTcpDefaultSendLimit = 32768;
constexpr int kTcpDefaultRecvLimit = 32768;
constexpr uint32_t kTcpDefaultIdleTimeoutMs = 900000;
// Largest payload of one Send; the session layer's packets fit in it.
constexpr int kTcpMaxSendLength = 65535;
// Bytes of one receive buffer; each event carries at most one buffer's bytes.
constexpr uint32_t kTcpRecvBufferSize = 8192;
// Receive buffers one system call fills (the bytes within the receive limit plus one buffer
// and within the event queue's room); one event per buffer, as if each were read alone.
constexpr uint32_t kTcpReadParts = 8;
// A read of at least a quarter of the buffer goes to its owner in that buffer (the socket
// takes a fresh one); a smaller one is copied into a buffer of its own size, so that an
// event never holds much more memory than bytes.
constexpr uint32_t kTcpHandOverBytes = kTcpRecvBufferSize / 4;
// Queued buffers written by one system call.
constexpr int kTcpSendGather = 16;

class CTcpSock : public IWSock, public CSockOwnerLink {
public:
    CTcpSock();
    ~CTcpSock() override;
    CTcpSock(const CTcpSock&) = delete;
    CTcpSock& operator=(const CTcpSock&) = delete;

    // Worker thread (OnConnect also from the manager when a connect finished at once).
    int OnConnect() override;
    int OnRead() override { return TryRead(); }
    int OnWrite() override { return TrySend(); }
    // Worker or idle check: reports the failure once (0x1001, or 0x1005 once connected).
    void OnClose() override;
    int GetSocket() override { return m_nSocket.load(); }
    void WaitForEmpty() override;
    uint32_t GetSockID() override { return m_nSockID; }
    uint32_t GetEvent() override;

    // Operations the manager calls under its lock.
    uint32_t Init(WBASELIB::WMemoryAllocator* allocator);
    // Connects directly or through the process-wide proxy; `connected` tells whether the
    // connection is established on return. 0 or a code; on failure the socket is closed.
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                     uint64_t user, bool& connected);
    // Takes an accepted connection; the socket stays accepting until Accept.
    uint32_t Create(const AcceptItem& item);
    void Accept();
    uint32_t Send(const char* data, int length);
    // Sends what the system takes now (pieces of 4096 bytes); bytes sent or -1.
    int SendDirect(const uint8_t* data, uint32_t length);
    // Owner's thread: the oldest event or null; the owner frees it.
    WNET_EVENT* PopupMsg(uint32_t ignored);
    uint32_t PauseRead(bool pause);
    uint32_t SetParam(int paramId, void* value, int* length);
    uint32_t GetParam(int paramId, void* value, int* length);
    bool IsTimeout(uint32_t nowMs) const;
    void GetLocalAddress();
    // Releases everything the use held; the id stays with the object.
    void Close();

    void SetSockID(uint32_t id) { m_nSockID = id; }
    // Forgets the descriptor without closing it (its giver closes it).
    void DetachSocket() { m_nSocket = -1; }
    bool IsClosed() const { return m_bClosed.load(); }

protected:
    // The two ways of connecting.
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, bool& connected);
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WNET_PROXY& proxy,
                     bool& connected);

    virtual int InternalPreSend(const uint8_t*, uint32_t) { return 0; }
    virtual void InternalPopupMsg(WNET_EVENT*) {}
    virtual int TryRead() { return 0; }
    virtual int TrySend() { return 0; }
    virtual int InternalTrySend() { return 0; }
    virtual int InternalTryRead() { return 0; }
    // Queues received bytes as one event and tells the owner; false, with nothing queued,
    // when no event record or buffer could be had or the queue is full.
    virtual bool InternalOnRecvedData(const uint8_t* data, uint32_t length);
    // Queues the `length` bytes received into receive buffer `part` (receive lock held): a
    // quarter buffer or more travels in that buffer, which is replaced by a fresh one; less
    // is copied into a buffer of its size. False as InternalOnRecvedData.
    bool OfferReceived(uint32_t part, uint32_t length);
    WBASELIB::WBuffer*& RecvPart(uint32_t part) { return part == 0 ? m_pRecvBuffer : m_pMoreRecv[part - 1]; }
    // Queues `buffer` (one reference moves to the event) holding `length` received bytes.
    bool QueueReceived(WBASELIB::WBuffer* buffer, uint32_t length);
    virtual void InternalOnSendedData();

    // Queues an event of this socket (addresses, user value) and notifies it to the owner,
    // or to the listen manager while accepting; true when the notification was taken.
    bool QueueAndNotify(uint32_t event);
    bool NotifyOwner(uint32_t event);
    // Reading would overrun the event queue or the receive limit (receive lock held).
    bool RecvBlockedNow();
    // The queued send succeeded after a would-block: tell the owner once (send lock held).
    void ReportSendComplete();

    struct SendItem {
        WBASELIB::WBuffer* buffer;
        uint32_t offset;
    };

    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseReported{true};
    std::atomic<bool> m_bReadPaused{false};
    bool m_bSendBlocked = false;  // send lock
    std::atomic<bool> m_bConnected{false};
    std::atomic<int> m_nSocket{-1};
    uint32_t m_nSockID = 0;
    std::atomic<bool> m_bAccepting{false};
    WBASE_NOTIFY m_ListenNotify{};  // notify lock

    WBASELIB::WLock m_sendLock;
    std::deque<SendItem> m_sendQueue;
    std::atomic<int> m_nQueuedBytes{0};
    std::atomic<int> m_nSendLimit{kTcpDefaultSendLimit};

    WBASELIB::WLock m_recvLock;
    std::atomic<int> m_nRecvBytes{0};
    std::atomic<int> m_nRecvLimit{kTcpDefaultRecvLimit};
    bool m_bReadBlocked = false;  // receive lock
    // Bytes in receive buffers [m_nHeldFirst, m_nHeldEnd) that found no event yet: they go
    // out before anything else is read, so the stream keeps its bytes and their order
    // (receive lock; the total is read by the worker's GetEvent).
    std::atomic<uint32_t> m_nHeldBytes{0};
    uint32_t m_nHeldLength[kTcpReadParts] = {};
    uint32_t m_nHeldFirst = 0;
    uint32_t m_nHeldEnd = 0;
    bool m_bHoldLogged = false;  // receive lock

    // Connect and close transitions of the worker, the manager and the idle check.
    WBASELIB::WLock m_stateLock;
    std::atomic<uint32_t> m_nLastActivity{0};
    std::atomic<uint32_t> m_nIdleTimeout{kTcpDefaultIdleTimeoutMs};
    WBASELIB::WBuffer* m_pRecvBuffer = nullptr;
    // Further receive buffers of one read, made when first needed (receive lock).
    WBASELIB::WBuffer* m_pMoreRecv[kTcpReadParts - 1] = {};
    WBASELIB::SimpleMsgQueue<WNET_EVENT> m_queue{kTcpEventQueueSize};

    uint32_t m_nRemoteIp = 0;
    std::atomic<uint32_t> m_nLocalIp{0};
    uint16_t m_nRemotePort = 0;
    std::atomic<uint16_t> m_nLocalPort{0};
    WNET_PROXY m_Proxy{};
};

// The socket kind every TCP manager holds: sends directly from the caller's thread when
// nothing is queued, reads into events on the worker thread.
class CEventTcpSock : public CTcpSock {
protected:
    int InternalPreSend(const uint8_t* data, uint32_t length) override;
    int TryRead() override { return InternalTryRead(); }
    int TrySend() override { return InternalTrySend(); }
    int InternalTrySend() override;
    int InternalTryRead() override;
    void InternalPopupMsg(WNET_EVENT*) override {}
};

}  // namespace WNET_NETWORK
