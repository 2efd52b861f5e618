/*
 * Keeps TCP sockets under numeric ids, on top of a slot table and a pool of reusable sockets. A
 * socket leaves the pool through AllocSock, connects or takes over an accepted descriptor, is
 * given to a worker and then gets its slot in Enter; Close undoes these steps. Connect and
 * CreateSock answer 0 while the manager is stopped, so Start has to run first. One lock guards the
 * table, the pool and the counters, but the wait of a timed connect stays outside it.
 * CEventTcpManager fills in the worker placement through the Internal hooks.
 */
#include "keystone/wnetwork/TcpManager.h"

#include "keystone/wnetwork/GlobalConfig.h"

namespace WNET_NETWORK {

template <class T>
CTcpManagerImp<T>::CTcpManagerImp() = default;

// The subclass stops the manager; by now nothing runs that could reach it.
template <class T>
CTcpManagerImp<T>::~CTcpManagerImp() = default;

// A second call also answers OK, but the first allocator and maximum stay in force.
template <class T>
uint32_t CTcpManagerImp<T>::Start(WBASELIB::WMemoryAllocator* allocator, uint32_t maximum) {
    if (!allocator || maximum == 0) return WNET_INVALID_ARG;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_bStarted) return WNET_OK;
        m_pAllocator = allocator;
        Table::OpenTable(maximum);
        m_nInUse = 0;
        m_nNextID = kFirstTcpSockId;
        // The hook sizes the worker pool from m_nMaximum, so the table has to be opened before it
        // runs.
        InternalStart();
        // Set last because Connect, Close and PopupMsg look at this flag without the lock and must
        // not find a half-built manager.
        m_bStarted = true;
    }
    // Outside the manager lock: the timer thread calls back with its own lock held.
    if (CGlobalConfig::m_pTimerManager)
        m_nTimerID = CGlobalConfig::m_pTimerManager->AddTimer(this, CGlobalConfig::m_Timings.checkPeriodMs);
    return WNET_OK;
}

template <class T>
void CTcpManagerImp<T>::Stop() {
    // Done before the manager lock is taken: a running OnTimer holds the timer's lock and wants
    // this one, and taking the two in opposite orders could leave both threads waiting.
    if (m_nTimerID && CGlobalConfig::m_pTimerManager) CGlobalConfig::m_pTimerManager->RemoveTimer(m_nTimerID);
    m_nTimerID = 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bStarted) return;
    m_bStarted = false;
    Table::CloseTableSocks();
    m_nMaximum = 0;
    m_nInUse = 0;
    m_nNextID = kFirstTcpSockId;
    InternalStop();
    Table::m_table.reset();
    m_pSockPool.reset();
    m_pAllocator = nullptr;
}

template <class T>
int CTcpManagerImp<T>::OnTimer(uint32_t timerId) {
    // Start stores the id after AddTimer returns, so a tick that arrives earlier does not match
    // and is skipped.
    if (timerId != m_nTimerID) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bStarted) return 0;
    uint32_t now = NowMs();
    Table::ForEachSock([now](T* sock) {
        if (!sock->IsTimeout(now)) return;
        WNET_LOG("sock timeout,sock = %d.\n", sock->GetSocket());
        // This shuts the connection down and reports it, but the slot and the id stay taken until
        // Close is called for the id.
        sock->OnClose();
    });
    return 0;
}

template <class T>
T* CTcpManagerImp<T>::AllocSock() {
    // Sockets still waiting in a timed connect are not counted yet, since Enter does the counting;
    // the id range bounds how many can be out.
    if (m_nInUse >= m_nMaximum) return nullptr;
    // Pooled sockets keep their ids; a fresh one takes the next id within the range. Once
    // every id is given out, fresh sockets are passed over until a freed one with an id
    // comes out (the pool holds at most one batch more than the maximum).
    std::vector<T*> passed;
    T* found = nullptr;
    for (uint32_t tries = 0; tries <= m_nMaximum + kSockPoolBatch && !found; ++tries) {
        T* sock = m_pSockPool->Alloc();
        if (!sock) break;
        // With a maximum of 4 the ids run from 256 to 259, and m_nNextID stops at 260.
        if (sock->GetSockID() == 0 && m_nNextID < kFirstTcpSockId + m_nMaximum) sock->SetSockID(m_nNextID++);
        if (sock->GetSockID() != 0)
            found = sock;
        else
            passed.push_back(sock);
    }
    // Handed back after the search and not during it, or the pool could return the same socket
    // without an id on the next try.
    for (T* sock : passed) m_pSockPool->Free(sock);
    return found;
}

// Expects the manager lock to be held and the socket to have its id already.
template <class T>
void CTcpManagerImp<T>::Enter(T* sock) {
    Table::SetSlot(sock->GetSockID(), sock);
    ++m_nInUse;
}

// Returns the new id, or 0 on failure. The lock is taken once to get a socket and again to publish
// it, and m_bStarted is tested again because Stop may have run during the wait.
template <class T>
uint32_t CTcpManagerImp<T>::Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                    uint64_t user) {
    if (!m_bStarted) return 0;
    T* sock;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_bStarted) return 0;
        sock = AllocSock();
    }
    if (!sock) return 0;
    const uint32_t id = sock->GetSockID();
    WNET_LOG("start to create connecting sock, ip : %s, port = %d,sock = %d.\n", IpToText(ip).text,
             static_cast<int>(port), static_cast<int>(id));
    bool connected = false;
    // The wait of a timed connect runs outside the manager lock.
    if (sock->Connect(ip, port, timeoutMs, notify, user, connected) == WNET_OK) {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_bStarted) {
            InternalConnecting(sock);
            Enter(sock);
            // Announced after Enter, so an owner that reacts to the event finds the id in the
            // table. If the worker was quicker, OnConnect sees the socket marked as connected and
            // adds no second event.
            if (timeoutMs == 0 && connected) sock->OnConnect();
            WNET_LOG("finish to create connecting sock, ip : %s, port = %d,sock = %d.\n", IpToText(ip).text,
                     static_cast<int>(port), static_cast<int>(id));
            return id;
        }
    }
    WNET_LOG("failed to connect ip : %s, port = %d,sock = %d.\n", IpToText(ip).text, static_cast<int>(port),
             static_cast<int>(id));
    sock->Close();
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_pSockPool) m_pSockPool->Free(sock);
    return 0;
}

// Returns 0 when the manager is stopped or full, or when the socket gets no receive buffer. A
// socket entered here stays undecided until AcceptSock.
template <class T>
uint32_t CTcpManagerImp<T>::CreateSock(const AcceptItem& item) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bStarted) return 0;
    T* sock = AllocSock();
    if (!sock) return 0;
    if (sock->Create(item) != WNET_OK) {
        // The listen manager closes the descriptor it handed over; closing it here too
        // could close a descriptor another socket has been given meanwhile.
        sock->DetachSocket();
        sock->Close();
        m_pSockPool->Free(sock);
        return 0;
    }
    InternalAccepting(sock);
    Enter(sock);
    return sock->GetSockID();
}

template <class T>
uint32_t CTcpManagerImp<T>::AcceptSock(uint32_t id, signed char accept) {
    if (!accept) return Close(id);
    return Table::WithSock(id, [](T* sock) {
        sock->Accept();
        return static_cast<uint32_t>(WNET_OK);
    });
}

template <class T>
uint32_t CTcpManagerImp<T>::Close(uint32_t id) {
    if (!m_bStarted) return WNET_FAILED;
    uint32_t rc;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        T* sock = nullptr;
        rc = Lookup(id, sock);
        if (rc == WNET_OUT_OF_RANGE) return rc;
        if (sock) {
            // The order matters: the worker gives up the socket and the slot is emptied before
            // WaitForCalls, so no new lookup by id can reach the socket meanwhile. Free comes last
            // because the pool may hand the socket out again.
            InternalCloseSock(sock);
            Table::SetSlot(id, nullptr);
            sock->WaitForCalls();
            sock->Close();
            m_pSockPool->Free(sock);
            --m_nInUse;
        }
    }
    WNET_LOG("close sock : %d.\n", static_cast<int>(id));
    return rc;
}

template <class T>
uint32_t CTcpManagerImp<T>::SetUserData(uint32_t id, uint64_t user) {
    return Table::WithSock(id, [user](T* sock) { return sock->SetUserData(user); });
}

template <class T>
uint32_t CTcpManagerImp<T>::PauseRead(uint32_t id, signed char pause) {
    return Table::WithSock(id, [pause](T* sock) { return sock->PauseRead(pause != 0); });
}

template <class T>
uint32_t CTcpManagerImp<T>::GetParam(uint32_t id, int paramId, void* value, int* length) {
    return Table::WithSock(
        id, [paramId, value, length](T* sock) { return sock->GetParam(paramId, value, length); });
}

template <class T>
uint32_t CTcpManagerImp<T>::SetParam(uint32_t id, int paramId, void* value, int* length) {
    return Table::WithSock(
        id, [paramId, value, length](T* sock) { return sock->SetParam(paramId, value, length); });
}

template <class T>
uint32_t CTcpManagerImp<T>::Send(uint32_t id, char* data, uint32_t length) {
    // A length above the limit becomes the limit plus one, which the socket still rejects, and the
    // cast to int cannot turn it negative.
    if (length > static_cast<uint32_t>(kTcpMaxSendLength)) length = kTcpMaxSendLength + 1;
    return Table::WithSock(id,
                           [data, length](T* sock) { return sock->Send(data, static_cast<int>(length)); });
}

template <class T>
uint32_t CTcpManagerImp<T>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return Table::WithSock(id, [notify](T* sock) { return sock->SetNotify(notify); });
}

template <class T>
WNET_EVENT* CTcpManagerImp<T>::PopupMsg(uint32_t id, uint32_t ignored) {
    if (!m_bStarted) return nullptr;
    if (!InRange(id)) return nullptr;
    T* sock = Find(id);
    if (!sock) {
        WNET_LOG("PopupMsg Failed,Not Found Sock %d.\n", static_cast<int>(id));
        return nullptr;
    }
    return sock->PopupMsg(ignored);
}

// The member definitions live in this source file, so a manager for another socket type needs its
// own line here.
template class CTcpManagerImp<CEventTcpSock>;

CEventTcpManager::CEventTcpManager() = default;

// Stop has to run here and not in the base destructor: it calls InternalStop, which is pure
// virtual there, and m_workers must still exist.
CEventTcpManager::~CEventTcpManager() {
    Stop();
}

void CEventTcpManager::InternalStart() {
    m_workers.Create(m_nMaximum);
    m_workers.StartFirst();
}

void CEventTcpManager::InternalStop() {
    m_workers.StopAll();
}

void CEventTcpManager::AddToWorker(CEventTcpSock* sock) {
    // Workers are addressed from zero: id 256 gives 0 and id 259 gives 3. InternalCloseSock has to
    // compute the same index to find the socket again.
    m_workers.Add(sock->GetSockID() - kFirstTcpSockId, sock);
}

void CEventTcpManager::InternalConnecting(CEventTcpSock* sock) {
    AddToWorker(sock);
}

void CEventTcpManager::InternalAccepting(CEventTcpSock* sock) {
    AddToWorker(sock);
}

void CEventTcpManager::InternalCloseSock(CEventTcpSock* sock) {
    m_workers.Remove(sock->GetSockID() - kFirstTcpSockId, sock);
}

}  // namespace WNET_NETWORK
