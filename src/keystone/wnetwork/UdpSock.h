// One UDP socket of the socket layer: bound to a local address, sending through a send
// queue (through a SOCKS5 relay when one is associated), joining multicast groups and
// handing every datagram to its owner as an event. The UDP manager creates, drives and
// closes it under its table lock; its worker reads, sends and reports failures; the owner
// pops events on its own thread (a pop may resume reading there).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/SimpleMsgQueue.h"
#include "keystone/wnetwork/SockOwnerLink.h"
#include "keystone/wnetwork/SockWorkThread.h"
#include "keystone/wnetwork/WNetwork.h"

namespace WBASELIB {
class WBuffer;
}

namespace WNET_NETWORK {

class CUdpPackAllocator;
class CUdpPacket;

constexpr uint32_t kUdpEventQueueSize = 500;
// Reading stops while this many datagrams wait to be popped (80 %).
constexpr uint32_t kUdpEventHighWater = kUdpEventQueueSize * 8 / 10;
constexpr int kUdpDefaultSendLimit = 16384;
constexpr int kUdpDefaultRecvLimit = 65536;
// Largest datagram, the relay header included: fits an Ethernet frame behind IP, UDP and
// the session layer's own headers.
constexpr uint32_t kUdpMaxDatagram = 1440;
// Receive buffer per datagram: one Ethernet payload.
constexpr uint32_t kUdpRecvBufferSize = 1500;
// Header of a datagram through a SOCKS5 relay: 0, 0, fragment 0, type 1, IPv4, port.
constexpr uint32_t kSocks5UdpHeader = 10;
constexpr int kUdpDefaultMulticastTtl = 64;
// Repeated failure messages are written at most this often.
constexpr uint32_t kUdpLogQuietMs = 60000;
// A pop reads again when no datagram arrived for this long.
constexpr uint32_t kUdpIdleReadMs = 4999;

class CUdpSock : public IWSock, public CSockOwnerLink {
public:
    CUdpSock();
    ~CUdpSock() override;
    CUdpSock(const CUdpSock&) = delete;
    CUdpSock& operator=(const CUdpSock&) = delete;

    int OnConnect() override { return 0; }
    int OnRead() override;
    int OnWrite() override;
    // Worker or periodic check: reports the failure once (0x1100).
    void OnClose() override;
    int GetSocket() override { return m_nSocket.load(); }
    void WaitForEmpty() override;
    uint32_t GetSockID() override { return m_nSockID; }
    uint32_t GetEvent() override;

    // Owner's thread: the oldest event or null; the owner frees it.
    WNET_EVENT* PopupMsg(uint32_t ignored);
    uint32_t LeaveGroup(uint32_t group);
    uint32_t JoinGroup(uint32_t group);
    uint32_t GetLocalIP() const { return m_nLocalIp; }
    uint16_t GetLocalPort() const { return m_nLocalPort; }
    void SetSockID(uint32_t id) { m_nSockID = id; }
    uint32_t GetParam(int paramId, void* value, int* length);
    uint32_t SetParam(int paramId, void* value, int* length);
    // One sendto under the send lock, bypassing the queue: -1 on an error other than would-block.
    int DirectSend(const char* data, int length, uint32_t ip, uint16_t port);
    uint32_t Send(const char* data, int length, uint32_t ip, uint16_t port);
    // Releases everything the use held.
    void Close();
    uint32_t Create(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify, uint64_t user);
    uint32_t Init(CUdpPackAllocator* allocator);
    bool IsClosed() const { return m_bClosed.load(); }

protected:
    virtual void InternalPopupMsg(WNET_EVENT*) {}
    // A datagram is in the receive buffer (receive lock held).
    virtual void InternalOnRecvedData(uint32_t length, uint32_t sourceIp, uint16_t sourcePort);
    virtual int TryRead() { return 0; }
    virtual int TrySend() { return 0; }
    virtual int InternalTrySend() { return 0; }
    virtual int InternalTryRead() { return 0; }

    bool Notify(uint32_t event);

    std::atomic<int> m_nSocket{-1};
    uint32_t m_nSockID = 0;
    std::atomic<bool> m_bClosed{true};
    std::atomic<bool> m_bCloseReported{true};
    uint32_t m_nLocalIp = 0;
    uint16_t m_nLocalPort = 0;
    std::atomic<CUdpPackAllocator*> m_pPackAllocator{nullptr};

    WBASELIB::WLock m_sendLock;
    std::deque<CUdpPacket*> m_sendQueue;
    std::atomic<int> m_nQueuedBytes{0};
    std::atomic<int> m_nSendLimit{kUdpDefaultSendLimit};
    uint32_t m_nLastFullLogTick = 0;
    uint32_t m_nSendFailures = 0;
    uint32_t m_nLastFailLogTick = 0;
    bool m_bFullLogged = false;
    bool m_bFailLogged = false;

    WBASELIB::WLock m_recvLock;
    std::atomic<int> m_nRecvBytes{0};
    std::atomic<int> m_nRecvLimit{kUdpDefaultRecvLimit};
    std::atomic<bool> m_bReadBlocked{false};
    std::atomic<uint32_t> m_nLastRecvTick{0};
    WBASELIB::WBuffer* m_pRecvBuffer = nullptr;

    // Failure and close transitions of the worker and the periodic check.
    WBASELIB::WLock m_stateLock;
    WBASELIB::SimpleMsgQueue<WNET_EVENT> m_queue{kUdpEventQueueSize};

    bool m_bAssociated = false;
    int m_nAssocSocket = -1;
    uint32_t m_nRelayIp = 0;
    uint16_t m_nRelayPort = 0;
};

class CEventUdpSock : public CUdpSock {
protected:
    int TryRead() override { return InternalTryRead(); }
    int TrySend() override { return InternalTrySend(); }
    int InternalTrySend() override;
    int InternalTryRead() override;
    void InternalPopupMsg(WNET_EVENT* event) override;
};

}  // namespace WNET_NETWORK
