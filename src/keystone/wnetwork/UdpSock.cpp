/*
 * Drives one bound UDP socket between an owner, who sends and pops events, and a worker that calls
 * OnRead and OnWrite. Outgoing datagrams are queued under the send lock and written by
 * InternalTrySend, at once from Send or later when GetEvent asks for writability. Incoming ones
 * are read by InternalTryRead, turned into events by InternalOnRecvedData and handed out by
 * PopupMsg, which also restarts reading after a backlog has stopped it. Init has to precede Send,
 * and Create any traffic; Close undoes both and restores the default limits. Addresses are kept in
 * network byte order, ports in host order.
 */
#include "keystone/wnetwork/UdpSock.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "keystone/baselib/WTime.h"
#include "keystone/wnetwork/GlobalConfig.h"
#include "keystone/wnetwork/ProxyChannel.h"
#include "keystone/wnetwork/SockParams.h"
#include "keystone/wnetwork/UdpPacket.h"

namespace WNET_NETWORK {

namespace {

bool WouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

// Sent directly even through a relay: broadcast and multicast (224 to 239 in the first octet).
bool DirectOnly(uint32_t ip) {
    const uint32_t first = ip & 0xFF;
    return ip == 0xFFFFFFFFu || (first >= 224 && first <= 239);
}

// Receive errors that concern one peer only; the socket goes on.
bool PeerOnlyRecvError(int err) {
    return WouldBlock(err) || err == EMSGSIZE || err == ENETRESET || err == ECONNRESET || err == ECONNREFUSED;
}

// The system option behind a parameter passed straight to the descriptor; false when none.
bool SysOptionOf(int paramId, int& level, int& option) {
    // SetParam and GetParam share this table, so a parameter added here can be both set and read.
    switch (paramId) {
        case WNET_PARAM_MULTICAST_TTL:
            level = IPPROTO_IP;
            option = IP_MULTICAST_TTL;
            return true;
        case WNET_PARAM_MULTICAST_LOOP:
            level = IPPROTO_IP;
            option = IP_MULTICAST_LOOP;
            return true;
        case WNET_PARAM_BROADCAST:
            level = SOL_SOCKET;
            option = SO_BROADCAST;
            return true;
        default:
            return false;
    }
}

}  // namespace

CUdpSock::CUdpSock() = default;

CUdpSock::~CUdpSock() {
    Close();
}

// The allocator is borrowed, not owned. Close drops the pointer and closes the event queue, so
// Init has to run again before the object is reused, also after a Create that failed through
// Close.
uint32_t CUdpSock::Init(CUdpPackAllocator* allocator) {
    if (!allocator) return WNET_INVALID_ARG;
    m_pPackAllocator = allocator;
    m_queue.Open();
    return WNET_OK;
}

int CUdpSock::OnRead() {
    return m_bClosed ? 0 : TryRead();
}

int CUdpSock::OnWrite() {
    return m_bClosed ? 0 : TrySend();
}

uint32_t CUdpSock::GetEvent() {
    if (m_bClosed) return 0;
    // While reading is blocked only a pop resumes it, so the descriptor is not watched for it.
    uint32_t want = m_bReadBlocked ? 0u : static_cast<uint32_t>(WSOCK_WANT_READ);
    if (m_nQueuedBytes > 0) want |= WSOCK_WANT_WRITE;
    return want;
}

void CUdpSock::WaitForEmpty() {
    // A missing descriptor ends the wait too, because nothing can drain the queue after Close.
    WaitDrained([this] { return m_nSocket < 0 || m_nQueuedBytes <= 0; });
}

bool CUdpSock::Notify(uint32_t event) {
    // The target is copied under the lock and used after its release, so Create or Close can
    // replace m_Notify meanwhile without this call seeing a half-written one.
    WBASE_NOTIFY target;
    {
        WBASELIB::WAutoLock guard(&m_notifyLock);
        target = m_Notify;
    }
    return WNET_Notify(m_nSockID, static_cast<int>(event), &target);
}

void CUdpSock::OnClose() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (m_bClosed && m_bCloseReported) return;
    if (!m_bClosed && m_nSocket >= 0) shutdown(m_nSocket, SHUT_RDWR);
    // With no room for the event, both flags stay as they are, so a later call tries the report
    // again.
    if (m_queue.IsFull()) return;
    WNET_EVENT2* ev = CGlobalConfig::AllocEvent();
    if (ev) {
        ev->event = WNET_EVENT_UDP_FAILED;
        ev->sockId = m_nSockID;
        ev->localIp = m_nLocalIp;
        ev->localPort = m_nLocalPort;
        ev->userData = m_nUserData;
        if (!m_queue.PushMsg(ev)) CGlobalConfig::FreeEvent(ev);
    }
    m_bCloseReported = Notify(WNET_EVENT_UDP_FAILED);
    m_bClosed = true;
}

uint32_t CUdpSock::Create(uint32_t ip, uint16_t port, const WBASE_NOTIFY* notify, uint64_t user) {
    if (!notify || port == 0) return WNET_INVALID_ARG;
    WNET_PROXY proxy{};
    CGlobalConfig::GetProxy(&proxy);
    if (proxy.type != WNET_PROXY_NONE && proxy.type != WNET_PROXY_SOCKS5) return WNET_FAILED;
    m_nUserData = user;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("socket failed,error = %d.\n", errno);
        Close();
        return WNET_FAILED;
    }
    m_nSocket = fd;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        WNET_LOG("udp sock %d bind ip %d port %d failed, error = %d.\n", static_cast<int>(m_nSockID),
                 static_cast<int>(ip), static_cast<int>(port), errno);
        Close();
        return WNET_FAILED;
    }
    if (proxy.type == WNET_PROXY_SOCKS5) {
        char relay[16] = {};
        uint16_t relayPort = 0;
        int control = Sock5CreateUdpProxyChannel(port, proxy.host, proxy.port, proxy.user, proxy.password,
                                                 relay, relayPort);
        // Without an association the socket sends directly.
        if (control != -1) {
            relay[sizeof relay - 1] = '\0';
            // A SOCKS5 UDP association lasts only as long as its TCP control connection, so this
            // descriptor stays open until Close.
            m_nAssocSocket = control;
            m_bAssociated = true;
            m_nRelayIp = inet_addr(relay);
            m_nRelayPort = relayPort;
        }
    }
    int off = 0;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &off, sizeof off) != 0) {
        WNET_LOG("setsockopt SO_BROADCAST failed,error = %d.\n", errno);
        Close();
        return WNET_FAILED;
    }
    int ttl = kUdpDefaultMulticastTtl;
    if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
        WNET_LOG("setsockopt IP_MULTICAST_TTL failed,error = %d.\n", errno);
        Close();
        return WNET_FAILED;
    }
    unsigned char loop = 0;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    m_nLocalIp = ip;
    m_nLocalPort = port;
    {
        WBASELIB::WAutoLock guard(&m_notifyLock);
        m_Notify = *notify;
    }
    m_bCloseReported = false;
    // Cleared only after the descriptor, addresses and target are set, because OnRead, OnWrite and
    // GetEvent do nothing while it is true.
    m_bClosed = false;
    WNET_LOG("Create udp sock success,sockID = %d,winsock = %d,bind ip = %s,port = %d.\n",
             static_cast<int>(m_nSockID), fd, IpToText(ip).text, static_cast<int>(port));
    return WNET_OK;
}

// Copies the data into a packet, queues it and tries to send the queue at once, so datagrams leave
// in call order. WNET_OK means accepted, not necessarily sent.
uint32_t CUdpSock::Send(const char* data, int length, uint32_t ip, uint16_t port) {
    if (!data || length <= 0 || ip == 0 || port == 0) return WNET_INVALID_ARG;
    CUdpPackAllocator* packets = m_pPackAllocator;
    if (!packets) return WNET_NOT_INITIALIZED;
    // This is the queue of events for the owner, so an owner who lets it fill up cannot send
    // either.
    if (m_queue.IsFull()) {
        WNET_LOG("Udp sock msg queue full,sock = %d,destip = %s,destport = %d.\n",
                 static_cast<int>(m_nSockID), IpToText(ip).text, static_cast<int>(port));
        return WNET_WOULD_BLOCK;
    }
    // InternalTrySend takes this lock again below, so WLock has to be recursive.
    WBASELIB::WAutoLock guard(&m_sendLock);
    // The limit is tested before the new datagram is counted, so the queue can pass it by one:
    // with the default, 16384 queued bytes still let 1440 more in, 17824 in all.
    if (m_nQueuedBytes > m_nSendLimit) {
        if (InternalTrySend() < 0) return WNET_SOCKET_ERROR;
        if (m_nQueuedBytes > m_nSendLimit) {
            uint32_t now = NowMs();
            // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00
            // to 0x00000100 it gives 512. The flag lets the first message through at any tick.
            if (!m_bFullLogged || now - m_nLastFullLogTick > kUdpLogQuietMs) {
                WNET_LOG(
                    "Udp sock send buffer full full,sock = %d,buffer size = %d,max size = %d,destip = "
                    "%s,destport = %d.\n",
                    static_cast<int>(m_nSockID), m_nQueuedBytes.load(), m_nSendLimit.load(),
                    IpToText(ip).text, static_cast<int>(port));
                m_nLastFullLogTick = now;
                m_bFullLogged = true;
            }
            return WNET_WOULD_BLOCK;
        }
    }
    const bool viaRelay = m_bAssociated && !DirectOnly(ip);
    // The relay header counts towards the maximum, so a relayed payload of 1430 bytes just fits
    // (1430 + 10 = 1440) and one of 1431 is refused.
    const uint32_t size = static_cast<uint32_t>(length) + (viaRelay ? kSocks5UdpHeader : 0);
    if (static_cast<uint32_t>(length) > kUdpMaxDatagram || size > kUdpMaxDatagram) return WNET_INVALID_ARG;
    CUdpPacket* packet = packets->Alloc(size);
    if (!packet) return WNET_OUT_OF_MEMORY;
    uint8_t* bytes = BufferBytes(packet->m_pBuffer);
    // The address is already in network order, but the port has to be converted: 8080 is 0x1F90,
    // so bytes 8 and 9 become 1F and 90. The packet itself is addressed to the relay.
    if (viaRelay) {
        // Reserved 0 0, fragment 0, address type 1 (IPv4), destination address and port.
        bytes[0] = 0;
        bytes[1] = 0;
        bytes[2] = 0;
        bytes[3] = 1;
        std::memcpy(bytes + 4, &ip, 4);
        uint16_t netPort = htons(port);
        std::memcpy(bytes + 8, &netPort, 2);
        std::memcpy(bytes + kSocks5UdpHeader, data, static_cast<size_t>(length));
        packet->m_nDestIp = m_nRelayIp;
        packet->m_nDestPort = m_nRelayPort;
    } else {
        std::memcpy(bytes, data, static_cast<size_t>(length));
        packet->m_nDestIp = ip;
        packet->m_nDestPort = port;
    }
    const bool wasEmpty = m_sendQueue.empty();
    m_sendQueue.push_back(packet);
    m_nQueuedBytes += static_cast<int>(size);
    if (InternalTrySend() < 0) return WNET_SOCKET_ERROR;
    // The worker needs waking only when the queue goes from empty to non-empty; with packets
    // already waiting, GetEvent was asking for writability before.
    if (wasEmpty && !m_sendQueue.empty()) WakeWorker();
    return WNET_OK;
}

// The datagram goes straight to ip even when a relay is associated, and it can overtake queued
// ones. After would-block nothing is kept for a retry, so 0 does not prove that it was sent.
int CUdpSock::DirectSend(const char* data, int length, uint32_t ip, uint16_t port) {
    WBASELIB::WAutoLock guard(&m_sendLock);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = htons(port);
    ssize_t n = sendto(m_nSocket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&to), sizeof to);
    return (n < 0 && !WouldBlock(errno)) ? -1 : 0;
}

uint32_t CUdpSock::JoinGroup(uint32_t group) {
    if (m_nSocket < 0) return WNET_NOT_STARTED;
    ip_mreq req{};
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = m_nLocalIp;
    return setsockopt(m_nSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0 ? WNET_OK
                                                                                       : WNET_SOCKET_ERROR;
}

uint32_t CUdpSock::LeaveGroup(uint32_t group) {
    if (m_nSocket < 0) return WNET_NOT_STARTED;
    ip_mreq req{};
    req.imr_multiaddr.s_addr = group;
    req.imr_interface.s_addr = m_nLocalIp;
    return setsockopt(m_nSocket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &req, sizeof req) == 0 ? WNET_OK
                                                                                        : WNET_SOCKET_ERROR;
}

WNET_EVENT* CUdpSock::PopupMsg(uint32_t) {
    WNET_EVENT* ev = m_queue.PopMsg();
    if (!ev) return nullptr;
    ev->userData = m_nUserData;
    // Atomic, without the receive lock that the worker holds through its reads.
    if (ev->event == WNET_EVENT_UDP_RECV) m_nRecvBytes -= static_cast<int>(ev->dataLen);
    // The pop may have made room: reading stops at 400 waiting events, and at 399 InternalTryRead
    // goes on if the byte count allows it too. That call sets m_bReadBlocked anew for the test
    // below.
    if (m_bReadBlocked) {
        InternalTryRead();
        // Reading goes on; the worker watches the socket again at once.
        if (!m_bReadBlocked) WakeWorker();
    }
    InternalPopupMsg(ev);
    return ev;
}

// The two limits live in this object and are put back to their defaults by Close; the other
// parameters go to the descriptor and so need an open socket.
uint32_t CUdpSock::SetParam(int paramId, void* value, int* length) {
    int level = 0;
    int option = 0;
    switch (paramId) {
        case WNET_PARAM_SEND_LIMIT:
            return SetLimitParam(value, length, m_nSendLimit);
        case WNET_PARAM_RECV_LIMIT:
            return SetLimitParam(value, length, m_nRecvLimit);
        case WNET_PARAM_SYS_SEND_BUF:
        case WNET_PARAM_SYS_RECV_BUF:
            return SetSysBufferParam(m_nSocket, paramId, value, length);
        default:
            if (SysOptionOf(paramId, level, option))
                return SetSysOption(m_nSocket, level, option, value, length);
            return WNET_UNKNOWN_PARAM;
    }
}

uint32_t CUdpSock::GetParam(int paramId, void* value, int* length) {
    int level = 0;
    int option = 0;
    switch (paramId) {
        case WNET_PARAM_SEND_LIMIT:
            return GetLimitParam(m_nSendLimit, value, length);
        case WNET_PARAM_RECV_LIMIT:
            return GetLimitParam(m_nRecvLimit, value, length);
        case WNET_PARAM_SYS_SEND_BUF:
        case WNET_PARAM_SYS_RECV_BUF:
            return GetSysBufferParam(m_nSocket, paramId, value, length);
        default:
            if (SysOptionOf(paramId, level, option))
                return GetSysOption(m_nSocket, level, option, value, length);
            return WNET_UNKNOWN_PARAM;
    }
}

void CUdpSock::Close() {
    // Set first, so that calls to OnRead, OnWrite and GetEvent starting from now on do nothing,
    // and OnClose reports no failure for a deliberate close.
    m_bClosed = true;
    m_bCloseReported = true;
    // The exchange gives the descriptor to one caller only, so a repeated Close, as from the
    // destructor, does not close the number again.
    int fd = m_nSocket.exchange(-1);
    if (fd >= 0) close(fd);
    if (m_nAssocSocket >= 0) close(m_nAssocSocket);
    m_nAssocSocket = -1;
    m_bAssociated = false;
    m_nRelayIp = 0;
    m_nRelayPort = 0;
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        // Unsent datagrams are discarded, not flushed; a caller that wants them sent uses
        // WaitForEmpty beforehand.
        for (CUdpPacket* packet : m_sendQueue) packet->Release();
        m_sendQueue.clear();
        m_nQueuedBytes = 0;
        m_nSendLimit = kUdpDefaultSendLimit;
        m_nSendFailures = 0;
        m_nLastFailLogTick = 0;
        m_nLastFullLogTick = 0;
        m_bFullLogged = false;
        m_bFailLogged = false;
    }
    // Comes after the descriptor is -1 and the count is 0, so a thread in WaitForEmpty finds its
    // condition true.
    SignalDrained();
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        m_nRecvBytes = 0;
        m_nRecvLimit = kUdpDefaultRecvLimit;
        while (WNET_EVENT* ev = m_queue.TakeAny()) CGlobalConfig::FreeEvent(ev);
        m_queue.Close();
        ReleaseBuffer(m_pRecvBuffer);
        m_pRecvBuffer = nullptr;
        m_bReadBlocked = false;
        m_nLastRecvTick = 0;
    }
    m_pPackAllocator = nullptr;
    m_nUserData = 0;
    m_pWorker = nullptr;
    WBASELIB::WAutoLock guard(&m_notifyLock);
    m_Notify = WBASE_NOTIFY{};
}

// An early return leaves m_pRecvBuffer in place, so the next read overwrites the dropped datagram.
// Once an event has been allocated the buffer goes with it, and the next read allocates another.
void CUdpSock::InternalOnRecvedData(uint32_t length, uint32_t sourceIp, uint16_t sourcePort) {
    if (sourceIp == 0 || sourcePort == 0 || !m_pRecvBuffer) return;
    uint8_t* bytes = BufferBytes(m_pRecvBuffer);
    uint32_t realIp = sourceIp;
    uint16_t realPort = sourcePort;
    uint32_t offset = 0;
    // The length is tested before the address type, so byte 3 is one this datagram filled. A
    // relayed datagram of 110 bytes gives offset 10 and a payload of 100.
    if (m_bAssociated && sourceIp == m_nRelayIp && sourcePort == m_nRelayPort) {
        // From the relay: the 10-byte header names the real sender.
        if (length < kSocks5UdpHeader || bytes[3] != 1) return;
        std::memcpy(&realIp, bytes + 4, 4);
        uint16_t netPort = 0;
        std::memcpy(&netPort, bytes + 8, 2);
        realPort = ntohs(netPort);
        offset = kSocks5UdpHeader;
    }
    WNET_EVENT2* ev = CGlobalConfig::AllocEvent();
    if (!ev) return;
    WBASELIB::WBuffer* buffer = m_pRecvBuffer;
    m_pRecvBuffer = nullptr;
    SetBufferLength(buffer, length);
    ev->event = WNET_EVENT_UDP_RECV;
    ev->sockId = m_nSockID;
    ev->remoteIp = realIp;
    ev->remotePort = realPort;
    ev->localIp = m_nLocalIp;
    ev->localPort = m_nLocalPort;
    ev->data = bytes + offset;
    ev->dataLen = length - offset;
    ev->userData = m_nUserData;
    ev->buffer = buffer;
    // Saved before the push: the owner can pop and free the event on its own thread at once, so ev
    // must not be touched after a successful push.
    const uint32_t payload = ev->dataLen;
    uint32_t count = 0;
    if (!m_queue.PushMsg(ev, &count)) {
        CGlobalConfig::FreeEvent(ev);
        return;
    }
    Notify(WNET_EVENT_UDP_RECV);
    // Adds what PopupMsg subtracts, the payload without the relay header. The owner may pop before
    // this line runs, so the signed count can dip below zero for a moment.
    m_nRecvBytes += static_cast<int>(payload);
    m_nLastRecvTick = NowMs();
    // Whichever limit is reached first stops reading. With the default of 65536 bytes, payloads of
    // 1000 stop it at the 66th (66000 bytes), while payloads of 100 stop it at 400 events and
    // 40000 bytes.
    m_bReadBlocked = count >= kUdpEventHighWater || m_nRecvBytes >= m_nRecvLimit;
}

// Runs on the worker through OnWrite and on the caller's thread through Send; the send lock keeps
// the queue in order between them. Would-block returns 0 with the packet still in front and its
// bytes still counted, so GetEvent keeps asking for writability.
int CEventUdpSock::InternalTrySend() {
    WBASELIB::WAutoLock guard(&m_sendLock);
    while (!m_sendQueue.empty()) {
        CUdpPacket* packet = m_sendQueue.front();
        const uint32_t size = BufferLength(packet->m_pBuffer);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = packet->m_nDestIp;
        to.sin_port = htons(packet->m_nDestPort);
        ssize_t n = sendto(m_nSocket, BufferBytes(packet->m_pBuffer), size, MSG_NOSIGNAL,
                           reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n >= 0) {
            m_sendQueue.pop_front();
            m_nQueuedBytes -= static_cast<int>(size);
            packet->Release();
            if (m_sendQueue.empty()) SignalDrained();
            continue;
        }
        if (errno == EINTR) continue;
        if (WouldBlock(errno)) return 0;
        // Kept because the calls below may change errno before it is logged.
        const int err = errno;
        ++m_nSendFailures;
        uint32_t now = NowMs();
        // The count covers the failures since the last message: the first is logged as 1, and if
        // five more follow within the quiet minute, the next one after it is logged as 6.
        if (!m_bFailLogged || now - m_nLastFailLogTick > kUdpLogQuietMs) {
            WNET_LOG("Udp sock send failed %d times,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
                     static_cast<int>(m_nSendFailures), static_cast<int>(m_nSockID),
                     static_cast<unsigned>(err), IpToText(packet->m_nDestIp).text,
                     static_cast<int>(packet->m_nDestPort));
            m_nSendFailures = 0;
            m_nLastFailLogTick = now;
            m_bFailLogged = true;
        }
        return -1;
    }
    return 0;
}

int CEventUdpSock::InternalTryRead() {
    WBASELIB::WAutoLock guard(&m_recvLock);
    if (m_nSocket < 0) return 0;
    if (m_queue.GetCount() >= kUdpEventHighWater) {
        m_bReadBlocked = true;
        return 0;
    }
    m_bReadBlocked = m_nRecvLimit < m_nRecvBytes;
    if (m_bReadBlocked) return 0;
    do {
        if (!m_pRecvBuffer) {
            m_pRecvBuffer = AllocBuffer(kUdpRecvBufferSize);
            if (!m_pRecvBuffer) {
                WNET_LOG("Alloc %d bytes from memory allocator failed!",
                         static_cast<int>(kUdpRecvBufferSize));
                return -1;
            }
        }
        sockaddr_in from{};
        iovec iov{BufferBytes(m_pRecvBuffer), kUdpRecvBufferSize};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        // recvmsg is used because its msg_flags tell whether the datagram was cut.
        ssize_t n = recvmsg(m_nSocket, &msg, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (PeerOnlyRecvError(errno)) return 0;
            WNET_LOG("Udp sock recv failed,sock = %d,error = %u,remoteip = %s,remoteport = %d.\n",
                     static_cast<int>(m_nSockID), static_cast<unsigned>(errno),
                     IpToText(from.sin_addr.s_addr).text, static_cast<int>(ntohs(from.sin_port)));
            return -1;
        }
        // A datagram longer than the buffer arrives cut; it is dropped rather than handed on.
        if (msg.msg_flags & MSG_TRUNC) continue;
        // n may be 0, since UDP allows empty datagrams; one that comes directly still becomes an
        // event, with dataLen 0.
        InternalOnRecvedData(static_cast<uint32_t>(n), from.sin_addr.s_addr, ntohs(from.sin_port));
    } while (!m_bReadBlocked);
    return 0;
}

void CEventUdpSock::InternalPopupMsg(WNET_EVENT*) {
    // Measured from the last arrival, not the last pop: after a datagram at 10000 ms, a pop at
    // 14999 does not read here and one at 15000 does.
    if (NowMs() - m_nLastRecvTick > kUdpIdleReadMs) TryRead();
}

}  // namespace WNET_NETWORK
