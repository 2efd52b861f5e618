/*
 * Creates, finds and closes UDP sockets by id and passes each operation on an id to the socket in
 * its table slot. Start opens the table, id map, packet pool and workers and then adds a timer;
 * Stop takes them down again. Create reserves an id and an object under the table lock, binds
 * without that lock, and takes it again to publish the socket. Where both locks are held, the
 * table lock is taken before the id lock. The subclass supplies the worker hooks and has to call
 * Stop before its own members go.
 */
#include "keystone/wnetwork/UdpManager.h"

#include "keystone/wnetwork/GlobalConfig.h"

namespace WNET_NETWORK {

template <class T>
CUdpManagerImp<T>::CUdpManagerImp() = default;

// The subclass stops the manager; by now nothing runs that could reach it.
template <class T>
CUdpManagerImp<T>::~CUdpManagerImp() = default;

// Start on a running manager returns WNET_OK and keeps the first allocator, timers and size; the
// new arguments are dropped.
template <class T>
uint32_t CUdpManagerImp<T>::Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers,
                                  uint32_t maximum) {
    if (!allocator || !timers || maximum == 0) return WNET_INVALID_ARG;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_bStarted) return WNET_OK;
        m_pAllocator = allocator;
        m_pTimers = timers;
        Table::OpenTable(maximum);
        m_nCount = 0;
        {
            WBASELIB::WAutoLock ids(&m_idLock);
            m_idMap.assign(maximum, 0);
            m_nCursor = 0;
        }
        m_packAllocator.SetMemoryAllocator(allocator);
        // The hook sizes the workers from m_nMaximum, so the table is opened first. m_bStarted
        // follows last, because Create, Close and PopupMsg test it before they take a lock.
        InternalStart();
        m_bStarted = true;
    }
    // A tick that arrives before the id is stored does not match in OnTimer and is skipped; the
    // next one does the check.
    m_nTimerID = timers->AddTimer(this, CGlobalConfig::m_Timings.checkPeriodMs);
    WNET_LOG("Start udp manager success.\n");
    return WNET_OK;
}

template <class T>
void CUdpManagerImp<T>::Stop() {
    // Done before taking the lock: OnTimer takes the same lock, so a RemoveTimer that waited for a
    // running tick would deadlock under it.
    if (m_nTimerID && m_pTimers) m_pTimers->RemoveTimer(m_nTimerID);
    m_nTimerID = 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bStarted) return;
    // A Create that is binding outside the lock tests this again and then does not publish its
    // socket.
    m_bStarted = false;
    Table::CloseTableSocks();
    m_nCount = 0;
    m_nMaximum = 0;
    WNET_LOG("CUdpManagerImp::Stop,freed sock.\n");
    {
        WBASELIB::WAutoLock ids(&m_idLock);
        m_nCursor = 0;
        m_idMap.clear();
    }
    WNET_LOG("CUdpManagerImp::Stop,freed sockid.\n");
    InternalStop();
    WNET_LOG("CUdpManagerImp::Stop,internalstoped.\n");
    // The pool goes after the table's sockets are closed and the workers stopped, since both work
    // on objects from it.
    m_pSockPool.reset();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp sock allocator.\n");
    m_packAllocator.Clear();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp pack allocator.\n");
    Table::m_table.reset();
    m_pAllocator = nullptr;
    m_pTimers = nullptr;
}

template <class T>
int CUdpManagerImp<T>::OnTimer(uint32_t timerId) {
    if (timerId != m_nTimerID) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    // Stop may have finished while this tick waited for the lock.
    if (!m_bStarted) return 0;
    Table::ForEachSock([](T* sock) {
        // Announces once more a failure whose notification was not taken.
        if (sock->IsClosed()) sock->OnClose();
    });
    return 0;
}

// Searches one full round from the cursor and wraps. With 4 ids, cursor 3 and only index 3 taken,
// it skips 3, takes index 0, moves the cursor to 1 and returns id 1. An empty map skips the loop,
// so the modulo never sees zero.
template <class T>
uint32_t CUdpManagerImp<T>::AllocID() {
    WBASELIB::WAutoLock guard(&m_idLock);
    const uint32_t size = static_cast<uint32_t>(m_idMap.size());
    for (uint32_t k = 0; k < size; ++k) {
        uint32_t i = (m_nCursor + k) % size;
        if (m_idMap[i]) continue;
        m_idMap[i] = 1;
        m_nCursor = (i + 1) % size;
        return i + 1;
    }
    return 0;
}

// Id 0 and ids beyond the map are ignored, which includes every id after Stop has emptied the map.
template <class T>
void CUdpManagerImp<T>::FreeID(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_idLock);
    if (id >= 1 && id <= m_idMap.size()) m_idMap[id - 1] = 0;
}

template <class T>
uint32_t CUdpManagerImp<T>::Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    if (!m_bStarted) {
        WNET_LOG("Created udp sock failed,udp manager uninitialized.\n");
        return 0;
    }
    WNET_LOG("Starting create udp sock.\n");
    uint32_t id = 0;
    T* sock = nullptr;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // m_nCount leaves out sockets still binding, so the id map enforces the limit. With
        // maximum 2 and one socket open, two Creates can both pass this test, but the second gets
        // id 0.
        if (m_bStarted && m_nCount < m_nMaximum) id = AllocID();
        if (id) sock = m_pSockPool->Alloc();
        if (!sock && id) {
            FreeID(id);
            id = 0;
        }
    }
    if (sock) {
        sock->SetSockID(id);
        // Binding (and a relay association) runs outside the table lock.
        if (sock->Init(&m_packAllocator) == WNET_OK && sock->Create(ip, port, notify, user) == WNET_OK) {
            WBASELIB::WAutoLock guard(&m_lock);
            if (m_bStarted) {
                ++m_nCount;
                InternalCreateSock(sock);
                Table::SetSlot(id, sock);
                WNET_LOG("Created udp sock %d.\n", static_cast<int>(id));
                return id;
            }
        }
    }
    WNET_LOG("Created udp sock failed, bindip = %d, bindport = %d.\n", static_cast<int>(ip),
             static_cast<int>(port));
    if (sock) {
        FreeID(id);
        sock->Close();
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_pSockPool) m_pSockPool->Free(sock);
    }
    WNET_LOG("Created udp sock %d.\n", 0);
    return 0;
}

template <class T>
uint32_t CUdpManagerImp<T>::Close(uint32_t id) {
    if (!m_bStarted) return WNET_FAILED;
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    if (rc != WNET_OK) return rc;
    // The socket leaves its worker and its slot before it is closed, and its id and object are
    // given back last, so neither can be reused while the socket is still being taken down.
    InternalCloseSock(sock);
    Table::SetSlot(id, nullptr);
    sock->WaitForCalls();
    sock->Close();
    FreeID(id);
    m_pSockPool->Free(sock);
    --m_nCount;
    return WNET_OK;
}

template <class T>
uint32_t CUdpManagerImp<T>::SetUserData(uint32_t id, uint64_t user) {
    return Table::WithSock(id, [user](T* sock) { return sock->SetUserData(user); });
}

template <class T>
uint32_t CUdpManagerImp<T>::GetParam(uint32_t id, int paramId, void* value, int* length) {
    return Table::WithSock(
        id, [paramId, value, length](T* sock) { return sock->GetParam(paramId, value, length); });
}

template <class T>
uint32_t CUdpManagerImp<T>::SetParam(uint32_t id, int paramId, void* value, int* length) {
    return Table::WithSock(
        id, [paramId, value, length](T* sock) { return sock->SetParam(paramId, value, length); });
}

template <class T>
uint32_t CUdpManagerImp<T>::LeaveGroup(uint32_t id, uint32_t group) {
    return Table::WithSock(id, [group](T* sock) { return sock->LeaveGroup(group); });
}

template <class T>
uint32_t CUdpManagerImp<T>::JoinGroup(uint32_t id, uint32_t group) {
    return Table::WithSock(id, [group](T* sock) { return sock->JoinGroup(group); });
}

template <class T>
uint32_t CUdpManagerImp<T>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return Table::WithSock(id, [notify](T* sock) { return sock->SetNotify(notify); });
}

template <class T>
uint32_t CUdpManagerImp<T>::Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    return Table::WithSock(id,
                           [data, length, ip, port](T* sock) { return sock->Send(data, length, ip, port); });
}

// Null can mean a stopped manager, an id out of range, an empty slot or simply no event from the
// socket.
template <class T>
WNET_EVENT* CUdpManagerImp<T>::PopupMsg(uint32_t id, uint32_t ignored) {
    if (!m_bStarted || !InRange(id)) return nullptr;
    T* sock = Table::Find(id);
    return sock ? sock->PopupMsg(ignored) : nullptr;
}

// The member definitions live in this source file, so another socket type needs its own
// instantiation here to link.
template class CUdpManagerImp<CEventUdpSock>;

CEventUdpManager::CEventUdpManager() = default;

// Stop has to run here: in the base destructor m_workers would be gone and InternalStop would be
// pure virtual again.
CEventUdpManager::~CEventUdpManager() {
    Stop();
}

void CEventUdpManager::InternalStart() {
    m_workers.Create(m_nMaximum);
    m_workers.StartFirst();
}

void CEventUdpManager::InternalStop() {
    m_workers.StopAll();
}

// Worker places count from 0 and ids from 1, so id 1 uses place 0; Remove must be given the same
// place.
void CEventUdpManager::InternalCreateSock(CEventUdpSock* sock) {
    m_workers.Add(sock->GetSockID() - 1, sock);
}

void CEventUdpManager::InternalCloseSock(CEventUdpSock* sock) {
    m_workers.Remove(sock->GetSockID() - 1, sock);
}

}  // namespace WNET_NETWORK
