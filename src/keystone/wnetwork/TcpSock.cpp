/*
 * Runs one TCP connection from connect or accept to close, with direct sends, a queue for what the
 * system did not take, and received bytes handed over as events. GetEvent tells the worker what to
 * watch for; reads pass through OfferReceived and QueueReceived into m_queue, from which PopupMsg
 * serves the owner. Send tries the system first and leaves the rest to InternalTrySend. The number
 * of waiting events and the byte limits hold both directions back until the owner pops. Separate
 * locks guard sending, receiving, state changes and the notification targets. Close puts
 * everything but the id back to its defaults, so the object can serve another connection.
 */
#include "keystone/wnetwork/TcpSock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "keystone/baselib/WIPHelper.h"
#include "keystone/baselib/WMemoryAllocator.h"
#include "keystone/baselib/WTime.h"
#include "keystone/wnetwork/GlobalConfig.h"
#include "keystone/wnetwork/ProxyChannel.h"
#include "keystone/wnetwork/SockParams.h"

namespace WNET_NETWORK {

namespace {

bool WouldBlock(int err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

// The address is expected in network byte order and stored as it is, while the port comes in host
// order and is converted.
sockaddr_in MakeAddr(uint32_t ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    a.sin_port = htons(port);
    return a;
}

// The pending error of a socket whose connect was started; 0 once connected.
int ConnectError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    // A failed query must not look like a finished connect, so an errno of 0 is turned into
    // EINVAL.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno ? errno : EINVAL;
    return err;
}

// Waits until `fd` is writable or `timeoutMs` passed; true when writable.
// Session packets are small and often sent back to back (an activation followed by data, a
// request waiting for its answer): with Nagle's algorithm the second one waits for the peer's
// delayed acknowledgement, some 40 ms per exchange.
void SetNoDelay(int fd) {
    const int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        WNET_LOG("setsockopt TCP_NODELAY failed,sock = %d,error = %d.\n", fd, errno);
}

// True means that poll reported something, an error included, so the caller still has to ask
// ConnectError. An interrupted wait goes on with the time left: with 3000 ms allowed and a signal
// after 1200, the next poll gets 1800. The unsigned subtraction stays right when the tick counter
// wraps.
bool WaitWritable(int fd, uint32_t timeoutMs) {
    uint32_t start = WBASELIB::GetTickCount();
    while (true) {
        uint32_t spent = WBASELIB::GetTickCount() - start;
        if (spent >= timeoutMs) return false;
        pollfd p{fd, POLLOUT, 0};
        // Capped because poll takes an int and waits without end when it is negative.
        int r = poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeoutMs - spent, 0x7fffffff)));
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

CTcpSock::CTcpSock() = default;

CTcpSock::~CTcpSock() {
    Close();
}

uint32_t CTcpSock::Init(WBASELIB::WMemoryAllocator*) {
    return WNET_OK;
}

// Answers with a set of wishes for the worker; 0 means there is nothing to watch for. An accepting
// socket already has its connection, so it is read even before the decision about it.
uint32_t CTcpSock::GetEvent() {
    if (m_bClosed) return 0;
    if (!m_bConnected && !m_bAccepting) return WSOCK_WANT_CONNECT;
    uint32_t want = 0;
    // While the owner leaves events unpopped nothing is read or sent, so the descriptor is
    // not watched for it either (it would be ready on every pass).
    bool queueHigh = m_queue.GetCount() >= kTcpEventHighWater;
    // Held bytes are offered again after every pass; nothing new is read before them.
    if (m_nHeldBytes > 0) {
        if (!m_bReadPaused && !queueHigh) want |= WSOCK_WANT_RETRY;
    } else if (!m_bReadPaused && !queueHigh && m_nRecvBytes <= m_nRecvLimit) {
        want |= WSOCK_WANT_READ;
    }
    if (m_nQueuedBytes > 0 && !queueHigh) want |= WSOCK_WANT_WRITE;
    return want;
}

void CTcpSock::GetLocalAddress() {
    int fd = m_nSocket;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        m_nLocalIp = a.sin_addr.s_addr;
        m_nLocalPort = ntohs(a.sin_port);
        WNET_LOG("getsockname,sock = %d,local ip = %s,port = %d.\n", fd, IpToText(m_nLocalIp).text,
                 static_cast<int>(m_nLocalPort));
    } else {
        WNET_LOG("getsockname failed,sock = %d,error = %d.\n", fd, errno);
    }
}

// The target is copied under the lock and used after it is released, so the notification does not
// run with m_notifyLock held. While a connection is undecided the listen side is told instead of
// the owner.
bool CTcpSock::NotifyOwner(uint32_t event) {
    WBASE_NOTIFY target;
    {
        WBASELIB::WAutoLock guard(&m_notifyLock);
        target = m_bAccepting ? m_ListenNotify : m_Notify;
    }
    return WNET_Notify(m_nSockID, static_cast<int>(event), &target);
}

// Returns false at once when no event can be allocated. The addresses are copied into the event
// now, so they have to be filled in before this is called.
bool CTcpSock::QueueAndNotify(uint32_t event) {
    WNET_EVENT2* ev = CGlobalConfig::AllocEvent();
    if (!ev) return false;
    ev->event = event;
    ev->sockId = m_nSockID;
    ev->remoteIp = m_nRemoteIp;
    ev->remotePort = m_nRemotePort;
    ev->localIp = m_nLocalIp;
    ev->localPort = m_nLocalPort;
    ev->userData = m_nUserData;
    uint32_t count = 0;
    if (!m_queue.PushMsg(ev, &count)) {
        if (event == WNET_EVENT_TCP_SEND_COMPLETE)
            WNET_LOG("Sock %d push WNET_EVENT_TCP_SEND_COMPLETE msg failed, MsgQueue size %d !",
                     static_cast<int>(m_nSockID), static_cast<int>(m_queue.GetCount()));
        CGlobalConfig::FreeEvent(ev);
    }
    return NotifyOwner(event);
}

// Returns 0 when the socket is connected, also if it was before, and -1 when it is closed or the
// connect failed. The state lock lets the manager and the worker both call it with one of them
// reporting.
int CTcpSock::OnConnect() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (m_bClosed) return -1;
    if (m_bConnected) return 0;
    // Writability alone also follows a refused connect; the pending error decides.
    int err = ConnectError(m_nSocket);
    if (err != 0) {
        WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", m_nSocket.load(),
                 IpToText(m_nRemoteIp).text, static_cast<int>(m_nRemotePort), err);
        return -1;
    }
    // The address and the connected flag are set before the event goes out: the event carries the
    // address, and an owner that sends at once would otherwise be told it is not connected.
    GetLocalAddress();
    m_bConnected = true;
    QueueAndNotify(WNET_EVENT_TCP_CONNECTED);
    WNET_LOG("Connect server success,sock = %d,serverip = %s,serverpot = %d.\n", m_nSocket.load(),
             IpToText(m_nRemoteIp).text, static_cast<int>(m_nRemotePort));
    return 0;
}

void CTcpSock::OnClose() {
    WBASELIB::WAutoLock guard(&m_stateLock);
    if (m_bClosed && m_bCloseReported) return;
    // The connection is shut down but the descriptor stays open until Close. Its number thus
    // cannot be given to another socket while a different thread may still be using m_nSocket.
    if (!m_bClosed && m_nSocket >= 0) shutdown(m_nSocket, SHUT_RDWR);
    if (!m_queue.IsFull()) {
        uint32_t event =
            (m_bAccepting || m_bConnected) ? WNET_EVENT_TCP_CLOSED : WNET_EVENT_TCP_CONNECT_FAILED;
        m_bCloseReported = QueueAndNotify(event);
    }
    m_bConnected = false;
    m_bClosed = true;
}

// A missing descriptor also ends the wait, so Close releases a waiting thread even though the
// queued bytes were dropped.
void CTcpSock::WaitForEmpty() {
    WaitDrained([this] { return m_nSocket < 0 || m_nQueuedBytes <= 0; });
}

// Prepares a connection in every mode and clears m_bClosed near the end, when the buffer, the
// target and the queue are ready; until then GetEvent asks for nothing. On failure after the
// argument check, Close undoes whatever was set up. The timeout has no effect when a proxy is
// used, since that overload ignores it.
uint32_t CTcpSock::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, const WBASE_NOTIFY* notify,
                           uint64_t user, bool& connected) {
    if (ip == 0 || port == 0 || !notify) return WNET_INVALID_ARG;
    m_nUserData = user;
    connected = false;
    WNET_PROXY proxy{};
    CGlobalConfig::GetProxy(&proxy);
    uint32_t rc = proxy.type == WNET_PROXY_NONE ? Connect(ip, port, timeoutMs, connected)
                                                : Connect(ip, port, timeoutMs, proxy, connected);
    if (rc == WNET_OK && connected) GetLocalAddress();
    if (rc == WNET_OK) {
        SetNoDelay(m_nSocket);
        m_pRecvBuffer = AllocBuffer(kTcpRecvBufferSize);
        if (!m_pRecvBuffer) {
            WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(kTcpRecvBufferSize));
            rc = WNET_OUT_OF_MEMORY;
        }
    }
    if (rc != WNET_OK) {
        Close();
        return rc;
    }
    m_nLastActivity = NowMs();
    {
        WBASELIB::WAutoLock guard(&m_notifyLock);
        m_Notify = *notify;
    }
    m_queue.Open();
    m_bCloseReported = false;
    m_bClosed = false;
    // A timed or blocking connect that succeeded is connected now; the caller knows it from
    // the answer, so no 0x1000 follows.
    if (timeoutMs != 0 && connected) m_bConnected = true;
    return WNET_OK;
}

// The timeout picks the mode: 0 starts the connect and returns, WNET_TIMEOUT_NEVER lets the
// connect call itself block, and other values wait up to that many milliseconds.
uint32_t CTcpSock::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, bool& connected) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("create socket failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", fd,
                 IpToText(ip).text, static_cast<int>(port), errno);
        return WNET_FAILED;
    }
    // Stored before the connect is tried, so that Close in the calling overload finds the
    // descriptor when this fails.
    m_nSocket = fd;
    m_nRemoteIp = ip;
    m_nRemotePort = port;
    m_nLocalIp = 0;
    m_nLocalPort = 0;
    if (timeoutMs != WNET_TIMEOUT_NEVER) WBASELIB::SetSockNonBlocking(static_cast<unsigned int>(fd), true);
    sockaddr_in addr = MakeAddr(ip, port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        connected = true;
    } else if (errno != EINPROGRESS && errno != EINTR && !WouldBlock(errno)) {
        WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,error = %d.\n", fd,
                 IpToText(ip).text, static_cast<int>(port), errno);
        return WNET_FAILED;
    }
    // Asynchronous: a connection that is up already (a near server answers within the call)
    // counts as immediate, so the caller hears of it without a round through the worker;
    // otherwise the worker finishes it.
    if (timeoutMs == 0) {
        // The pending error is left for the worker to read: only a writable socket without an
        // error condition that has a peer counts.
        pollfd p{fd, POLLOUT, 0};
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if (!connected && poll(&p, 1, 0) == 1 && p.revents == POLLOUT &&
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
            connected = true;
        return WNET_OK;
    }
    // Blocking: already done.
    if (timeoutMs == WNET_TIMEOUT_NEVER) return WNET_OK;
    // Running out of time is reported as ETIMEDOUT; otherwise the pending error tells a finished
    // connect from a refused one, since both make the descriptor writable.
    bool writable = connected || WaitWritable(fd, timeoutMs);
    WBASELIB::SetSockNonBlocking(static_cast<unsigned int>(fd), false);
    int err = writable ? ConnectError(fd) : ETIMEDOUT;
    if (err == 0) {
        WNET_LOG("connect sucess,sock = %d,remote ip = %s,remote port = %d,result = %d.\n", fd,
                 IpToText(ip).text, static_cast<int>(port), 1);
        connected = true;
        return WNET_OK;
    }
    WNET_LOG("connect failed,sock = %d,remote ip = %s,remote port = %d,result = %d.\n", fd, IpToText(ip).text,
             static_cast<int>(port), err);
    return WNET_FAILED;
}

// The channel functions do the connecting and give back a descriptor or -1; a proxy type not
// listed here fails as well. The address recorded as remote is the target and not the proxy, so
// events show the owner the address it asked for.
uint32_t CTcpSock::Connect(uint32_t ip, uint16_t port, uint32_t, const WNET_PROXY& proxy, bool& connected) {
    IpText target = IpToText(ip);
    int fd = -1;
    uint32_t scheme = 0;
    switch (proxy.type) {
        case WNET_PROXY_SOCKS5:
            fd = Sock5CreateTcpProxyChannel(proxy.host, proxy.port, proxy.user, proxy.password, target.text,
                                            port);
            break;
        case WNET_PROXY_SOCKS4:
            fd = Sock4CreateProxyChannel(proxy.host, proxy.port, target.text, port);
            break;
        case WNET_PROXY_HTTP:
            fd = HttpCreateProxyChannel(proxy.host, proxy.port, proxy.user, proxy.password, target.text, port,
                                        scheme);
            break;
        default:
            break;
    }
    m_Proxy = proxy;
    if (fd == -1) return WNET_FAILED;
    m_nSocket = fd;
    connected = true;
    m_nRemoteIp = ip;
    m_nRemotePort = port;
    m_nLocalIp = 0;
    m_nLocalPort = 0;
    return WNET_OK;
}

// Takes over an accepted connection, which stays undecided until Accept. Unlike Connect it does
// not close the descriptor on failure, because the caller must detach it first.
uint32_t CTcpSock::Create(const AcceptItem& item) {
    m_nSocket = item.sock;
    m_nLocalIp = item.localIp;
    m_nLocalPort = item.localPort;
    m_nRemoteIp = item.remoteIp;
    m_nRemotePort = item.remotePort;
    m_bAccepting = true;
    SetNoDelay(m_nSocket);
    {
        WBASELIB::WAutoLock guard(&m_notifyLock);
        m_Notify = item.notify;
        m_ListenNotify = item.threadNotify;
    }
    m_queue.Open();
    m_nLastActivity = NowMs();
    m_pRecvBuffer = AllocBuffer(kTcpRecvBufferSize);
    if (!m_pRecvBuffer) {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(kTcpRecvBufferSize));
        return WNET_OUT_OF_MEMORY;
    }
    m_bCloseReported = false;
    m_bClosed = false;
    return WNET_OK;
}

void CTcpSock::Accept() {
    // Set before m_bAccepting is cleared: with both false, even for a moment, GetEvent would take
    // the socket for one that is still connecting.
    m_bConnected = true;
    m_bAccepting = false;
    // Bytes that arrived while the listen manager decided are the owner's now.
    if (m_queue.GetCount() > 0) NotifyOwner(WNET_EVENT_TCP_RECV);
}

// Returns OK once every byte is with the system or in the queue; the data is copied, so the caller
// may reuse its memory. The send lock is taken again inside SendDirect and InternalTrySend, so it
// has to allow the same thread to enter twice.
uint32_t CTcpSock::Send(const char* data, int length) {
    if (!m_bConnected) return WNET_NOT_CONNECTED;
    if (!data || length <= 0) return WNET_INVALID_ARG;
    if (m_queue.IsFull()) return WNET_WOULD_BLOCK;
    WBASELIB::WAutoLock guard(&m_sendLock);
    // The limit is compared with what is queued already, not with the new length. With a limit of
    // 1000 and 900 bytes queued, a send of 500 is still accepted and may bring the queue to 1400;
    // the next one is turned away if nothing can be sent first.
    if (m_nQueuedBytes > m_nSendLimit) {
        if (InternalTrySend() < 0) return WNET_SOCKET_ERROR;
        if (m_nQueuedBytes > m_nSendLimit) {
            // Remembers that the owner was refused, so that a later completed send tells it to try
            // again.
            m_bSendBlocked = true;
            return WNET_WOULD_BLOCK;
        }
    }
    if (length > kTcpMaxSendLength) return WNET_INVALID_ARG;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    uint32_t total = static_cast<uint32_t>(length);
    uint32_t sent = 0;
    // New bytes may go straight to the system only when nothing is queued, or they would overtake
    // older ones.
    if (m_sendQueue.empty()) {
        int r = InternalPreSend(bytes, total);
        if (r < 0) return WNET_SOCKET_ERROR;
        sent = static_cast<uint32_t>(r);
        if (sent == total) return WNET_OK;
    }
    // If the system took 6000 of 10000 bytes, the remaining 4000 are copied into a buffer of their
    // own.
    uint32_t rest = total - sent;
    WBASELIB::WBuffer* buffer = AllocBuffer(rest);
    if (!buffer) {
        WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(rest));
        return WNET_OUT_OF_MEMORY;
    }
    std::memcpy(BufferBytes(buffer), bytes + sent, rest);
    SetBufferLength(buffer, rest);
    const bool wasEmpty = m_sendQueue.empty();
    m_sendQueue.push_back(SendItem{buffer, 0});
    m_nQueuedBytes += static_cast<int>(rest);
    if (InternalTrySend() < 0) return WNET_SOCKET_ERROR;
    // The worker sends the rest once it watches for writability.
    if (wasEmpty && !m_sendQueue.empty()) WakeWorker();
    return WNET_OK;
}

void CTcpSock::ReportSendComplete() {
    if (!m_bSendBlocked) return;
    // Cleared before the event goes out, so that a refusal during the notification can set it
    // again without being wiped here.
    m_bSendBlocked = false;
    // Not taken: the next completed send tells it again.
    if (!QueueAndNotify(WNET_EVENT_TCP_SEND_COMPLETE)) m_bSendBlocked = true;
}

// Returns how many bytes the system took, which may be fewer than asked or 0, and -1 on a socket
// error. What is left is for the caller to queue.
int CTcpSock::SendDirect(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&m_sendLock);
    // Leave room for the events a send completion may add.
    if (m_queue.GetCount() >= kTcpEventHighWater) return 0;
    uint32_t sent = 0;
    // The system takes what its buffer holds in one call; the loop goes on after a part.
    while (sent < length) {
        // MSG_NOSIGNAL turns a send on a broken connection into an error instead of a SIGPIPE,
        // which would by default end the process.
        ssize_t n = send(m_nSocket, data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if ((n < 0 && WouldBlock(errno)) || (n == 0 && errno == 0)) return static_cast<int>(sent);
        return -1;
    }
    ReportSendComplete();
    return static_cast<int>(sent);
}

// Drops the first queued buffer once it has gone out completely; InternalTrySend holds the send
// lock. m_nQueuedBytes falls by whole buffers, so a buffer of 4000 bytes with 3000 sent still
// counts as 4000.
void CTcpSock::InternalOnSendedData() {
    SendItem head = m_sendQueue.front();
    m_sendQueue.pop_front();
    m_nQueuedBytes -= static_cast<int>(BufferLength(head.buffer));
    ReleaseBuffer(head.buffer);
    if (m_sendQueue.empty()) SignalDrained();
    ReportSendComplete();
}

bool CTcpSock::RecvBlockedNow() {
    return m_queue.GetCount() >= kTcpEventHighWater || m_nRecvLimit < m_nRecvBytes;
}

// Copies the bytes into a buffer of their exact size. False means they were not taken and the
// caller has to keep them; m_bHoldLogged limits the log to one line until an event gets through
// again.
bool CTcpSock::InternalOnRecvedData(const uint8_t* data, uint32_t length) {
    if (length == 0) return true;
    WBASELIB::WBuffer* buffer = AllocBuffer(length);
    if (!buffer) {
        if (!m_bHoldLogged)
            WNET_LOG("Alloc %d bytes from memory allocator failed!", static_cast<int>(length));
        m_bHoldLogged = true;
        return false;
    }
    std::memcpy(BufferBytes(buffer), data, length);
    SetBufferLength(buffer, length);
    if (QueueReceived(buffer, length)) return true;
    ReleaseBuffer(buffer);
    return false;
}

// Large parts are passed on without copying: the event gets the receive buffer and a fresh one
// takes its place. Smaller parts are copied, so that a few bytes do not tie up a whole receive
// buffer while they wait for the owner.
bool CTcpSock::OfferReceived(uint32_t part, uint32_t length) {
    if (length == 0) return true;
    WBASELIB::WBuffer*& slot = RecvPart(part);
    if (length >= kTcpHandOverBytes) {
        // The replacement is obtained before the old buffer is given away, so the slot is not left
        // empty. If none can be had, the bytes are copied below instead.
        if (WBASELIB::WBuffer* fresh = AllocBuffer(kTcpRecvBufferSize)) {
            SetBufferLength(slot, length);
            if (QueueReceived(slot, length)) {
                slot = fresh;
                return true;
            }
            ReleaseBuffer(fresh);
            return false;
        }
    }
    return InternalOnRecvedData(BufferBytes(slot), length);
}

// On true the buffer belongs to the event; on false it is still the caller's, which releases it or
// keeps it for the next try.
bool CTcpSock::QueueReceived(WBASELIB::WBuffer* buffer, uint32_t length) {
    WNET_EVENT2* ev = CGlobalConfig::AllocEvent();
    if (!ev) {
        if (!m_bHoldLogged)
            WNET_LOG("InternalOnRecvedData:no event for %d bytes,sock = %d,reading waits.\n",
                     static_cast<int>(length), static_cast<int>(m_nSockID));
        m_bHoldLogged = true;
        return false;
    }
    ev->event = WNET_EVENT_TCP_RECV;
    ev->sockId = m_nSockID;
    ev->remoteIp = m_nRemoteIp;
    ev->remotePort = m_nRemotePort;
    ev->localIp = m_nLocalIp;
    ev->localPort = m_nLocalPort;
    ev->data = BufferBytes(buffer);
    ev->dataLen = length;
    ev->userData = m_nUserData;
    ev->buffer = buffer;
    uint32_t count = 0;
    if (!m_queue.PushMsg(ev, &count)) {
        // The buffer stays the caller's.
        ev->buffer = nullptr;
        CGlobalConfig::FreeEvent(ev);
        return false;
    }
    m_bHoldLogged = false;
    if (m_bAccepting)
        WNET_LOG(
            "InternalOnRecvedData:accepting sock %d received first packet,datalen = %d,dest ip = %s,dest "
            "port = %d.\n",
            static_cast<int>(m_nSockID), static_cast<int>(length), IpToText(m_nRemoteIp).text,
            static_cast<int>(m_nRemotePort));
    NotifyOwner(WNET_EVENT_TCP_RECV);
    // The owner may pop the event on another thread before this line runs. The signed count then
    // dips below zero for a moment and this addition evens it out.
    m_nRecvBytes += static_cast<int>(length);
    m_nLastActivity = NowMs();
    m_bReadBlocked = RecvBlockedNow();
    return true;
}

WNET_EVENT* CTcpSock::PopupMsg(uint32_t) {
    uint32_t left = 0;
    WNET_EVENT* ev = m_queue.PopMsg(&left);
    if (!ev) return nullptr;
    // Refreshed at the pop, so events queued before a SetUserData still carry the current value.
    ev->userData = m_nUserData;
    // Reading (and queued sending) waited for the owner; the worker need not finish its wait.
    bool resumed = left + 1 == kTcpEventHighWater;
    if (ev->event == WNET_EVENT_TCP_RECV) {
        // Atomic, without the receive lock: the worker holds that lock through its reads, and
        // it looks at the count again after each one.
        const int limit = m_nRecvLimit.load();
        const int before = m_nRecvBytes.fetch_sub(static_cast<int>(ev->dataLen));
        // The same idea for bytes: with a limit of 1000, going from 1200 to 900 crosses it and
        // resumes reading, while going from 1500 to 1200 does not.
        if (before > limit && before - static_cast<int>(ev->dataLen) <= limit) resumed = true;
    }
    if (resumed) {
        // The owner is here and the bytes wait in the system: they are read now rather than
        // after a round through the worker. Only when reading may go on does the worker have
        // to watch the socket again (it finds the end of the stream or an error itself); one
        // that stopped at a mark again is woken by the next pop that resumes it.
        const int read = TryRead();
        // Without one of these conditions the worker would have nothing to watch for, and waking
        // it would be wasted.
        if (read < 0 || !RecvBlockedNow() || m_nHeldBytes > 0 || m_nQueuedBytes > 0) WakeWorker();
    }
    InternalPopupMsg(ev);
    return ev;
}

// Pausing needs no wake, since GetEvent and InternalTryRead check the flag themselves. Lifting the
// pause does, because the worker may be waiting without watching for input.
uint32_t CTcpSock::PauseRead(bool pause) {
    bool was = m_bReadPaused.exchange(pause);
    if (was && !pause) WakeWorker();
    return WNET_OK;
}

uint32_t CTcpSock::SetParam(int paramId, void* value, int* length) {
    uint32_t v = 0;
    uint32_t rc;
    switch (paramId) {
        case WNET_PARAM_SEND_LIMIT:
            return SetLimitParam(value, length, m_nSendLimit);
        case WNET_PARAM_RECV_LIMIT:
            return SetLimitParam(value, length, m_nRecvLimit);
        case WNET_PARAM_IDLE_TIMEOUT:
            rc = SetU32Param(value, length, v);
            // Parsed into a local first, so a rejected value leaves the timeout as it was.
            if (rc == WNET_OK) m_nIdleTimeout = v;
            return rc;
        case WNET_PARAM_SYS_SEND_BUF:
        case WNET_PARAM_SYS_RECV_BUF:
            return SetSysBufferParam(m_nSocket, paramId, value, length);
        default:
            return WNET_UNKNOWN_PARAM;
    }
}

uint32_t CTcpSock::GetParam(int paramId, void* value, int* length) {
    switch (paramId) {
        case WNET_PARAM_SEND_LIMIT:
            return GetLimitParam(m_nSendLimit, value, length);
        case WNET_PARAM_RECV_LIMIT:
            return GetLimitParam(m_nRecvLimit, value, length);
        case WNET_PARAM_IDLE_TIMEOUT:
            return GetU32Param(m_nIdleTimeout, value, length);
        case WNET_PARAM_SYS_SEND_BUF:
        case WNET_PARAM_SYS_RECV_BUF:
            return GetSysBufferParam(m_nSocket, paramId, value, length);
        default:
            return WNET_UNKNOWN_PARAM;
    }
}

// The signed difference matters: with a clock of 60000 and activity at 60005 the idle time is -5,
// where an unsigned one would be above four billion and close a busy socket. Sending does not
// refresh m_nLastActivity here, so a connection that only sends can still time out.
bool CTcpSock::IsTimeout(uint32_t nowMs) const {
    uint32_t limit = m_nIdleTimeout;
    // The worker may note activity after the check read its clock: that is no idle time.
    const int32_t idle = static_cast<int32_t>(nowMs - m_nLastActivity);
    return limit != WNET_TIMEOUT_NEVER && idle >= 0 && static_cast<uint32_t>(idle) >= limit;
}

// Resets the socket for its next use and may be called repeatedly. The flags go first, so that
// GetEvent asks for nothing, Send is refused and OnClose stays silent while the rest is torn down.
// The id is kept.
void CTcpSock::Close() {
    m_bClosed = true;
    m_bCloseReported = true;
    m_bConnected = false;
    // The exchange gives the descriptor to a single caller, so it is not closed twice even if two
    // threads arrive together.
    int fd = m_nSocket.exchange(-1);
    if (fd >= 0) close(fd);
    {
        WBASELIB::WAutoLock guard(&m_sendLock);
        for (SendItem& item : m_sendQueue) ReleaseBuffer(item.buffer);
        m_sendQueue.clear();
        m_nQueuedBytes = 0;
        m_nSendLimit = kTcpDefaultSendLimit;
        m_bSendBlocked = false;
    }
    // Comes after the queue is emptied, so that a thread in WaitForEmpty finds its condition met
    // when it wakes.
    SignalDrained();
    m_nIdleTimeout = kTcpDefaultIdleTimeoutMs;
    {
        WBASELIB::WAutoLock guard(&m_recvLock);
        m_nRecvBytes = 0;
        m_nRecvLimit = kTcpDefaultRecvLimit;
        while (WNET_EVENT* ev = m_queue.TakeAny()) CGlobalConfig::FreeEvent(ev);
        m_queue.Close();
        ReleaseBuffer(m_pRecvBuffer);
        m_pRecvBuffer = nullptr;
        for (WBASELIB::WBuffer*& more : m_pMoreRecv) {
            ReleaseBuffer(more);
            more = nullptr;
        }
        m_bReadBlocked = false;
        m_nHeldBytes = 0;
        m_nHeldFirst = m_nHeldEnd = 0;
        m_bHoldLogged = false;
    }
    m_bAccepting = false;
    m_bReadPaused = false;
    m_nUserData = 0;
    m_pWorker = nullptr;
    WBASELIB::WAutoLock guard(&m_notifyLock);
    m_Notify = WBASE_NOTIFY{};
    m_ListenNotify = WBASE_NOTIFY{};
}

// Returns 0 when older bytes are waiting, which makes the caller queue the new ones behind them.
int CEventTcpSock::InternalPreSend(const uint8_t* data, uint32_t length) {
    if (!m_sendQueue.empty()) return 0;
    int r = SendDirect(data, length);
    if (r < 0 || static_cast<uint32_t>(r) > length) return -1;
    return r;
}

// Sends queued buffers until the queue is empty, the system takes no more or too many events wait
// for the owner. Returns the bytes sent, or -1 on a socket error.
int CEventTcpSock::InternalTrySend() {
    WBASELIB::WAutoLock guard(&m_sendLock);
    int total = 0;
    while (!m_sendQueue.empty() && m_queue.GetCount() < kTcpEventHighWater) {
        // Several queued buffers go out in one call.
        iovec parts[kTcpSendGather];
        int count = 0;
        for (auto it = m_sendQueue.begin(); it != m_sendQueue.end() && count < kTcpSendGather; ++it, ++count) {
            parts[count].iov_base = BufferBytes(it->buffer) + it->offset;
            parts[count].iov_len = BufferLength(it->buffer) - it->offset;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = size_t(count);
        ssize_t n = sendmsg(m_nSocket, &message, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && WouldBlock(errno)) break;
            WNET_LOG("sock send error,sock = %d,sockid = %d,error = %d.\n", m_nSocket.load(),
                     static_cast<int>(m_nSockID), errno);
            return -1;
        }
        total += static_cast<int>(n);
        size_t left = size_t(n);
        // Spreads the count over the buffers. With 3000 and 5000 bytes queued and 4000 taken, the
        // first buffer is finished and removed, and the second continues from offset 1000 in the
        // next round.
        while (left > 0 && !m_sendQueue.empty()) {
            SendItem& head = m_sendQueue.front();
            const uint32_t rest = BufferLength(head.buffer) - head.offset;
            if (left < rest) {
                head.offset += static_cast<uint32_t>(left);
                break;
            }
            left -= rest;
            head.offset += rest;
            // This removes the item that head refers to, so head must not be used after it.
            InternalOnSendedData();
        }
    }
    return total;
}

// Returns 0 when there is nothing more to do for now and -1 at the end of the stream, on an error
// or once Close has released the receive buffer.
int CEventTcpSock::InternalTryRead() {
    if (m_bReadPaused) return 0;
    WBASELIB::WAutoLock guard(&m_recvLock);
    if (!m_pRecvBuffer) return -1;
    // Bytes that found no event last time go first, and until they are queued nothing more is
    // read: what the peer sends then waits in the system's buffers and its window closes.
    while (m_nHeldFirst < m_nHeldEnd) {
        const uint32_t length = m_nHeldLength[m_nHeldFirst];
        if (!OfferReceived(m_nHeldFirst, length)) return 0;
        m_nHeldBytes -= length;
        ++m_nHeldFirst;
    }
    m_nHeldFirst = m_nHeldEnd = 0;
    m_nHeldBytes = 0;
    m_bReadBlocked = RecvBlockedNow();
    if (m_bReadBlocked) {
        WNET_LOG(
            "InternalTryRead Blocked,MsgQueueCount = %d,MsgQueueMaxCount = %d, RecvBufferSize = %d "
            ",RecvMaxBufferSize = %d.\n",
            static_cast<int>(m_queue.GetCount()), static_cast<int>(m_queue.GetCapacity()),
            m_nRecvBytes.load(), m_nRecvLimit.load());
        return 0;
    }
    while (!m_bReadBlocked) {
        // As many buffers as one-buffer reads could take before reading blocks: the bytes
        // stay within the receive limit plus one buffer, the events within the queue's mark.
        const int64_t room = int64_t(m_nRecvLimit.load()) - m_nRecvBytes.load();
        // One more than the buffers that fit, because a read may start while the count is still at
        // or under the limit. With room for two and a half buffers this gives 3, and with none it
        // gives 1.
        const uint32_t byLimit = room <= 0 ? 1 : uint32_t(std::min<int64_t>(room / kTcpRecvBufferSize + 1, kTcpReadParts));
        const uint32_t count = m_queue.GetCount();
        // Each part becomes one event, so no more parts are read than the queue can take before
        // its mark: two places left give two parts.
        const uint32_t byQueue = count >= kTcpEventHighWater ? 1 : kTcpEventHighWater - count;
        uint32_t parts = std::min(byLimit, byQueue);
        iovec iov[kTcpReadParts];
        for (uint32_t i = 0; i < parts; ++i) {
            WBASELIB::WBuffer*& slot = RecvPart(i);
            // Further buffers are allocated when first needed and kept for later reads; if one
            // cannot be had, the read goes ahead with those before it.
            if (!slot) slot = AllocBuffer(kTcpRecvBufferSize);
            if (!slot) {
                parts = i;  // part 0 is always there
                break;
            }
            iov[i].iov_base = BufferBytes(slot);
            iov[i].iov_len = kTcpRecvBufferSize;
        }
        ssize_t n = readv(m_nSocket, iov, int(parts));
        if (n > 0) {
            uint32_t left = static_cast<uint32_t>(n);
            for (uint32_t i = 0; left > 0; ++i) {
                const uint32_t length = std::min(left, kTcpRecvBufferSize);
                if (!OfferReceived(i, length)) {
                    // This part and the ones after it wait, in order.
                    m_nHeldFirst = i;
                    m_nHeldEnd = i;
                    uint32_t held = 0;
                    for (uint32_t j = i; left > 0; ++j) {
                        const uint32_t part = std::min(left, kTcpRecvBufferSize);
                        m_nHeldLength[j] = part;
                        held += part;
                        left -= part;
                        m_nHeldEnd = j + 1;
                    }
                    m_nHeldBytes = held;
                    return 0;
                }
                left -= length;
            }
            // A short read took everything the system had.
            if (static_cast<uint32_t>(n) < parts * kTcpRecvBufferSize) return 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && WouldBlock(errno)) return 0;
        // A result of 0 is the peer's end of the stream and is logged with error 0, since errno
        // means nothing then.
        WNET_LOG("sock recv error,sock = %d,sockid = %d,error = %d.\n", m_nSocket.load(),
                 static_cast<int>(m_nSockID), n == 0 ? 0 : errno);
        return -1;
    }
    return 0;
}

}  // namespace WNET_NETWORK
