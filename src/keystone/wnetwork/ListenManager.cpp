/*
 * Runs a table of TCP listeners on one thread and hands each new connection over in two stages.
 * ThreadProcEx polls the listeners, Accept turns waiting connections into sockets through the
 * callback and parks them in m_pending, and OnSockRecvComplete moves a socket to m_announced once
 * its first data is reported. The callback's AcceptSock gets 1 for a socket that was announced and
 * 0 for one that is refused. The table and both maps are guarded by m_lock, which callers' threads
 * and the accept thread share. Start has to succeed before AddListen can return an id.
 */
#include "keystone/wnetwork/ListenManager.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "keystone/baselib/WIPHelper.h"
#include "keystone/wnetwork/GlobalConfig.h"

namespace WNET_NETWORK {

namespace {

// Errors that concern only the connection being accepted (it went away, or the network
// under it did); the next waiting connection is tried.
bool TransientAcceptError(int err) {
    // Linux accept passes on network errors already pending on the new connection, so these say
    // nothing about the listener itself. A shortage such as EMFILE is left to the default, because
    // retrying it at once would keep Accept looping.
    switch (err) {
        case ECONNABORTED:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
        case ENETDOWN:
        case EINTR:
            return true;
        default:
            return false;
    }
}

}  // namespace

CListenManager::CListenManager() = default;

CListenManager::~CListenManager() {
    // Stopping has to happen here, while the lock, the maps and the ThreadProcEx override that the
    // thread uses still exist.
    Stop();
}

uint32_t CListenManager::Start(IListenCallback* callback) {
    if (!callback) return WNET_INVALID_ARG;
    {
        // The callback and the full table are in place before the thread starts, since its loop
        // reads both.
        WBASELIB::WAutoLock guard(&m_lock);
        m_pCallback = callback;
        m_items.clear();
        for (uint32_t i = 0; i < kMaxListen; ++i) m_items.push_back(std::make_unique<ListenItem>());
        m_nCheckPeriod = kDefaultAcceptTimeoutMs;
        m_bStarted = true;
    }
    SetThreadName("Listener");
    if (StartThread(0, nullptr)) return WNET_OK;
    // Clears m_bStarted and the table again, so that a later AddListen returns 0 instead of
    // opening a listener nobody polls.
    Stop();
    return WNET_FAILED;
}

void CListenManager::Stop() {
    // The thread is stopped before m_lock is taken: its loop needs the same lock, and waiting for
    // it while holding the lock could block both.
    if (IsStarted()) StopThread();
    WBASELIB::WAutoLock guard(&m_lock);
    // Makes a repeated call harmless, such as the destructor's after an explicit Stop.
    if (!m_bStarted) return;
    m_bStarted = false;
    for (uint32_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->sock != -1) FreeItem(i);
    m_items.clear();
    // FreeItem has refused the connections of the listeners it freed. Whatever is left is refused
    // here, because clearing the map alone would tell the callback nothing.
    for (auto& pending : m_pending) m_pCallback->AcceptSock(pending.first, 0);
    m_pending.clear();
    m_announced.clear();
}

// Maps an id to its item, or null if the id is out of range or the item is free. Callers hold
// m_lock. The lower bound matters because id 0 would wrap around in listenId - 1.
CListenManager::ListenItem* CListenManager::UsedItem(uint32_t listenId) {
    if (listenId < 1 || listenId > kMaxListen || !m_bStarted || m_items.size() < kMaxListen) return nullptr;
    ListenItem* item = m_items[listenId - 1].get();
    return item->sock != -1 ? item : nullptr;
}

uint32_t CListenManager::AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    if (port == 0 || !notify || !m_bStarted) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    // Checked again under the lock, since Stop may have run after the first, unlocked test.
    if (!m_bStarted) return 0;
    IpText ipText = IpToText(ip);
    WNET_LOG("AddListen,local ip = %s,port = %d.\n", ipText.text, static_cast<int>(port));
    // Takes the lowest free slot, so the id of a removed listener is handed out again. Reaching
    // the end means that all 63 are in use.
    uint32_t index = 0;
    while (index < m_items.size() && m_items[index]->sock != -1) ++index;
    if (index == m_items.size()) return 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,socket failed,error = %d.\n", ipText.text,
                 static_cast<int>(port), errno);
        return 0;
    }
    int on = 1;
    // Lets bind succeed on Linux while old connections on the same port are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The address is used as given, in network byte order, while the port comes in host order and
    // is swapped: 8080 (0x1F90) goes out as the bytes 1F 90.
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    const char* failedStep = nullptr;
    // The chain ends at the first step that fails, so errno still belongs to the step named in the
    // log. Non-blocking mode is essential: Accept loops until no connection waits, and a blocking
    // accept would then hang the thread with m_lock held.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        failedStep = "bind";
    else if (listen(fd, kListenBacklog) != 0)
        failedStep = "listen";
    else if (!WBASELIB::SetSockNonBlocking(static_cast<unsigned int>(fd), true))
        failedStep = "ioctlsocket";
    if (failedStep) {
        WNET_LOG("AddListen Failed,local ip = %s,port = %d,%s failed,error = %d.\n", ipText.text,
                 static_cast<int>(port), failedStep, errno);
        // Closed only after logging, as close may overwrite errno.
        close(fd);
        return 0;
    }
    ListenItem& item = *m_items[index];
    item.sock = fd;
    item.localIp = ip;
    item.localPort = port;
    item.notify = *notify;
    item.queue.Open();
    item.acceptTimeout = kDefaultAcceptTimeoutMs;
    if (m_nCheckPeriod > kDefaultAcceptTimeoutMs) m_nCheckPeriod = kDefaultAcceptTimeoutMs;
    WNET_LOG("AddListen Success,local ip = %s,port = %d,socket = %d.\n", ipText.text, static_cast<int>(port),
             fd);
    // Shifted by one to keep 0 free for failure: slot 0 gives id 1, slot 62 gives id 63.
    return index + 1;
}

uint32_t CListenManager::RemoveListen(uint32_t listenId) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!UsedItem(listenId)) return WNET_FAILED;
    FreeItem(listenId - 1);
    return WNET_OK;
}

// Frees the slot and settles all that still refers to its id, so that the next listener with this
// id inherits nothing. Runs with m_lock held.
void CListenManager::FreeItem(uint32_t index) {
    ListenItem& item = *m_items[index];
    const uint32_t listenId = index + 1;
    if (item.sock != -1) {
        // On Linux shutdown wakes a poll that is waiting on the listener, which close alone need
        // not do.
        shutdown(item.sock, SHUT_RDWR);
        close(item.sock);
    }
    item.sock = -1;
    item.localIp = 0;
    item.localPort = 0;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second.listenId == listenId) {
            m_pCallback->AcceptSock(it->first, 0);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // Only the bookkeeping goes here. A socket whose event the owner has already popped is not
    // refused and outlives the listener.
    for (auto it = m_announced.begin(); it != m_announced.end();) {
        if (it->second.listenId == listenId)
            it = m_announced.erase(it);
        else
            ++it;
    }
    // Unread events still own something: the owner never learned of an accepted socket, so it is
    // refused before its event is freed. With two accepted events and one failure queued,
    // AcceptSock runs twice and FreeEvent three times.
    while (WNET_EVENT* ev = item.queue.TakeAny()) {
        if (ev->event == WNET_EVENT_LISTEN_ACCEPTED) m_pCallback->AcceptSock(ev->sockId, 0);
        CGlobalConfig::FreeEvent(ev);
    }
    item.queue.Close();
}

WNET_EVENT* CListenManager::PopupMsg(uint32_t listenId, uint32_t) {
    ListenItem* item;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        item = UsedItem(listenId);
    }
    return item ? item->queue.PopMsg() : nullptr;
}

uint32_t CListenManager::SetNotify(uint32_t listenId, WBASE_NOTIFY* notify) {
    if (!notify) return WNET_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    ListenItem* item = UsedItem(listenId);
    if (!item) return WNET_FAILED;
    // OnSockRecvComplete and OnSockClosed read the target from the item, so the change also
    // reaches connections accepted earlier.
    item->notify = *notify;
    return WNET_OK;
}

uint32_t CListenManager::GetParam(uint32_t listenId, int paramId, void* value, int* length) {
    if (paramId != WNET_PARAM_ACCEPT_TIMEOUT || !value || !length || *length != 4) return WNET_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    ListenItem* item = UsedItem(listenId);
    if (!item) return WNET_FAILED;
    std::memcpy(value, &item->acceptTimeout, 4);
    return WNET_OK;
}

uint32_t CListenManager::SetParam(uint32_t listenId, int paramId, void* value, int* length) {
    if (paramId != WNET_PARAM_ACCEPT_TIMEOUT || !value || !length || *length != 4) return WNET_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    ListenItem* item = UsedItem(listenId);
    if (!item) return WNET_FAILED;
    // Accept copies the time-out into each connection, so a new value applies only to those
    // accepted from now on.
    std::memcpy(&item->acceptTimeout, value, 4);
    // The period only ever shrinks here: setting 5000 lowers 15000 to 5000, and a later 20000
    // leaves it at 5000.
    if (item->acceptTimeout < m_nCheckPeriod) m_nCheckPeriod = item->acceptTimeout;
    return WNET_OK;
}

// Runs on the accept thread with m_lock held and drains the listener's backlog.
bool CListenManager::Accept(uint32_t listenId, ListenItem& item) {
    if (item.queue.IsFull()) {
        WNET_LOG("Accept MsgQueue IsFull().\n");
        return false;
    }
    WBASE_NOTIFY threadNotify{};
    // Directs the new sockets' reports to this thread as kAcceptThreadMsg, the one message
    // ThreadProcEx handles.
    GetThreadMsgNotify(threadNotify, kAcceptThreadMsg);
    while (true) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(item.sock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (TransientAcceptError(errno)) continue;
            // EAGAIN just means that the backlog is empty. Anything else, such as EMFILE, returns
            // true and makes the caller raise the failure event.
            return !(errno == EAGAIN || errno == EWOULDBLOCK);
        }
        AcceptItem accepted{};
        accepted.sock = fd;
        accepted.notify = item.notify;
        accepted.localIp = item.localIp;
        accepted.localPort = item.localPort;
        accepted.remoteIp = peer.sin_addr.s_addr;
        accepted.remotePort = ntohs(peer.sin_port);
        accepted.acceptTick = NowMs();
        accepted.acceptTimeout = item.acceptTimeout;
        accepted.threadNotify = threadNotify;
        accepted.listenId = listenId;
        IpText remote = IpToText(accepted.remoteIp);
        uint32_t id = m_pCallback->CreateSock(accepted);
        if (id) {
            WNET_LOG("Start accept sock %d,remoteip = %s,remoteport = %d.\n", static_cast<int>(id),
                     remote.text, static_cast<int>(accepted.remotePort));
            // A pooled socket id comes back; what was known of its last use is stale.
            m_announced.erase(id);
            // Reports arrive as messages to this same thread, so none can be handled before this
            // entry exists.
            m_pending[id] = accepted;
        } else {
            WNET_LOG("CreateSock sock failed,remoteip = %s,remoteport = %d.\n", remote.text,
                     static_cast<int>(accepted.remotePort));
            // Without an id no socket took over the descriptor, so it is closed here. After
            // success, refusals go by id through AcceptSock.
            close(fd);
        }
    }
}

void CListenManager::OnError(uint32_t index) {
    ListenItem& item = *m_items[index];
    if (item.queue.IsFull()) return;
    WNET_EVENT2* ev = CGlobalConfig::AllocEvent();
    if (!ev) return;
    ev->event = WNET_EVENT_LISTEN_FAILED;
    ev->sockId = static_cast<uint32_t>(item.sock);
    ev->localIp = item.localIp;
    ev->localPort = item.localPort;
    // Queued before the notification, so the owner finds the event when it reacts. A failed push
    // leaves the event with this method, which must free it.
    if (!item.queue.PushMsg(ev)) {
        CGlobalConfig::FreeEvent(ev);
        return;
    }
    WNET_Notify(index + 1, static_cast<int>(WNET_EVENT_LISTEN_FAILED), &item.notify);
}

void CListenManager::OnSockRecvComplete(uint32_t sockId) {
    WBASELIB::WAutoLock guard(&m_lock);
    auto pending = m_pending.find(sockId);
    if (pending == m_pending.end()) {
        WNET_LOG("Not found accept sock %d.\n", static_cast<int>(sockId));
        return;
    }
    // A copy, because the erase below destroys the map's entry.
    const AcceptItem accepted = pending->second;
    m_pending.erase(pending);
    IpText remote = IpToText(accepted.remoteIp);
    ListenItem* item = UsedItem(accepted.listenId);
    WNET_EVENT2* ev = item ? CGlobalConfig::AllocEvent() : nullptr;
    if (ev) {
        ev->event = WNET_EVENT_LISTEN_ACCEPTED;
        ev->sockId = sockId;
        ev->localIp = accepted.localIp;
        ev->localPort = accepted.localPort;
        ev->remoteIp = accepted.remoteIp;
        ev->remotePort = accepted.remotePort;
        // Without room for the announcement the owner would never learn of the socket.
        if (!item->queue.PushMsg(ev)) {
            CGlobalConfig::FreeEvent(ev);
            ev = nullptr;
        }
    }
    // Reached when the listener is gone, no event could be allocated or the queue had no room.
    if (!ev) {
        m_pCallback->AcceptSock(sockId, 0);
        WNET_LOG("Accept sock %d failed,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockId),
                 remote.text, static_cast<int>(accepted.remotePort));
        return;
    }
    bool delivered =
        WNET_Notify(accepted.listenId, static_cast<int>(WNET_EVENT_LISTEN_ACCEPTED), &item->notify);
    // Remembers whether the notification got through, since OnSockClosed reports a close only to
    // an owner that was told of the socket.
    m_announced[sockId] = tag_RecvedDataSock{accepted.listenId, delivered, false, false};
    m_pCallback->AcceptSock(sockId, 1);
    WNET_LOG("Accept sock %d successed,remoteip = %s,remoteport = %d.\n", static_cast<int>(sockId),
             remote.text, static_cast<int>(accepted.remotePort));
}

// A close is passed to the owner only if the announcement was delivered. A socket still pending,
// announced without delivery or unknown here is refused through the callback instead. If the close
// notification fails, the entry stays until the listener is freed or the socket id comes back.
void CListenManager::OnSockClosed(uint32_t sockId) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_pending.erase(sockId);
    auto announced = m_announced.find(sockId);
    if (announced != m_announced.end() && announced->second.delivered) {
        announced->second.closed = true;
        ListenItem* item = UsedItem(announced->second.listenId);
        bool reported = item && WNET_Notify(sockId, static_cast<int>(WNET_EVENT_TCP_CLOSED), &item->notify);
        announced->second.closeReported = reported;
        if (reported) m_announced.erase(announced);
        return;
    }
    if (announced != m_announced.end()) m_announced.erase(announced);
    m_pCallback->AcceptSock(sockId, 0);
}

void CListenManager::CheckAcceptTimeout() {
    WBASELIB::WAutoLock guard(&m_lock);
    uint32_t now = NowMs();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const AcceptItem& accepted = it->second;
        // Unsigned subtraction survives the wrap of the tick counter: accepted at 0xFFFFFF00 and
        // checked at 0x00000100 gives 512 ms.
        if (now - accepted.acceptTick >= accepted.acceptTimeout) {
            m_pCallback->AcceptSock(it->first, 0);
            WNET_LOG("Accept item timeout,sock = %d,sockid = %d,destip = %s,destport = %d.\n", accepted.sock,
                     static_cast<int>(it->first), IpToText(accepted.remoteIp).text,
                     static_cast<int>(accepted.remotePort));
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

uint32_t CListenManager::ThreadProcEx() {
    const int waitMs = static_cast<int>(CGlobalConfig::m_Timings.pollWaitMs);
    uint32_t lastCheck = NowMs();
    while (!IsStopping()) {
        m_pollFds.clear();
        m_polledIndex.clear();
        {
            // Held only while the list is built, so callers' threads are not blocked during the
            // poll.
            WBASELIB::WAutoLock guard(&m_lock);
            for (uint32_t i = 0; i < m_items.size(); ++i) {
                ListenItem& item = *m_items[i];
                // A full queue stops accepting on the item; new connections wait in the backlog.
                if (item.sock == -1 || item.queue.IsFull()) continue;
                m_pollFds.push_back(pollfd{item.sock, POLLIN, 0});
                m_polledIndex.push_back(i);
            }
        }
        // The wait also bounds how long messages, time-outs and a newly added listener go
        // unnoticed when no socket becomes ready.
        int ready = poll(m_pollFds.data(), m_pollFds.size(), waitMs);
        if (IsStopping()) break;
        if (ready > 0) {
            WBASELIB::WAutoLock guard(&m_lock);
            for (size_t k = 0; k < m_pollFds.size(); ++k) {
                if (!m_pollFds[k].revents) continue;
                uint32_t index = m_polledIndex[k];
                if (index >= m_items.size()) continue;
                ListenItem& item = *m_items[index];
                // The listener may have been removed, or its slot reused, while the lock was free.
                // A different descriptor means the poll result is stale.
                if (item.sock != m_pollFds[k].fd) continue;
                if (Accept(index + 1, item)) OnError(index);
            }
        }
        WBASE_MSG msg{};
        // Runs without m_lock, which both handlers take themselves.
        while (PeekMessage(&msg)) {
            if (msg.msgId != kAcceptThreadMsg) continue;
            uint32_t sockId = static_cast<uint32_t>(msg.lParam);
            if (msg.wParam == WNET_EVENT_TCP_CLOSED)
                OnSockClosed(sockId);
            else if (msg.wParam == WNET_EVENT_TCP_RECV)
                OnSockRecvComplete(sockId);
        }
        uint32_t now = NowMs();
        uint32_t period;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            period = m_nCheckPeriod;
        }
        // A silent connection can outlast its time-out by nearly one period. With both at 15000 ms
        // and checks at 15000 and 30000, one accepted at 1000 is 14000 ms old at the first check
        // and is dropped at the second, after 29000 ms.
        if (now - lastCheck >= period) {
            CheckAcceptTimeout();
            lastCheck = now;
        }
    }
    return 0;
}

}  // namespace WNET_NETWORK
