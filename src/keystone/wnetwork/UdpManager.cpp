#include "keystone/wnetwork/UdpManager.h"

#include "keystone/wnetwork/GlobalConfig.h"

namespace WNET_NETWORK {

namespace {
constexpr uint32_t kSockPoolBatch = 10;
}

template <class T>
CUdpManagerImp<T>::CUdpManagerImp() = default;

// The subclass stops the manager; by now nothing runs that could reach it.
template <class T>
CUdpManagerImp<T>::~CUdpManagerImp() = default;

template <class T>
uint32_t CUdpManagerImp<T>::Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers,
                                  uint32_t maximum) {
    if (!allocator || !timers || maximum == 0) return WNET_INVALID_ARG;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (m_bStarted) return WNET_OK;
        m_pAllocator = allocator;
        m_pTimers = timers;
        m_table.reset(new std::atomic<T*>[maximum]);
        for (uint32_t i = 0; i < maximum; ++i) m_table[i] = nullptr;
        m_nMaximum = maximum;
        m_nCount = 0;
        {
            WBASELIB::WAutoLock ids(&m_idLock);
            m_idMap.assign(maximum, 0);
            m_nCursor = 0;
        }
        m_pSockPool = std::make_unique<WBASELIB::WElementAllocator<T>>(kSockPoolBatch);
        m_packAllocator.SetMemoryAllocator(allocator);
        InternalStart();
        m_bStarted = true;
    }
    m_nTimerID = timers->AddTimer(this, CGlobalConfig::m_Timings.checkPeriodMs);
    WNET_LOG("Start udp manager success.\n");
    return WNET_OK;
}

template <class T>
void CUdpManagerImp<T>::Stop() {
    if (m_nTimerID && m_pTimers) m_pTimers->RemoveTimer(m_nTimerID);
    m_nTimerID = 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bStarted) return;
    m_bStarted = false;
    const uint32_t maximum = m_nMaximum;
    for (uint32_t i = 0; i < maximum; ++i) {
        T* sock = m_table[i].exchange(nullptr);
        if (!sock) continue;
        InternalCloseSock(sock);
        sock->Close();
        m_pSockPool->Free(sock);
    }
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
    m_pSockPool.reset();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp sock allocator.\n");
    m_packAllocator.Clear();
    WNET_LOG("CUdpManagerImp::Stop,cleared udp pack allocator.\n");
    m_table.reset();
    m_pAllocator = nullptr;
    m_pTimers = nullptr;
}

template <class T>
int CUdpManagerImp<T>::OnTimer(uint32_t timerId) {
    if (timerId != m_nTimerID) return 0;
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_bStarted) return 0;
    const uint32_t maximum = m_nMaximum;
    for (uint32_t i = 0; i < maximum; ++i) {
        T* sock = m_table[i].load();
        // Announces once more a failure whose notification was not taken.
        if (sock && sock->IsClosed()) sock->OnClose();
    }
    return 0;
}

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

template <class T>
void CUdpManagerImp<T>::FreeID(uint32_t id) {
    WBASELIB::WAutoLock guard(&m_idLock);
    if (id >= 1 && id <= m_idMap.size()) m_idMap[id - 1] = 0;
}

template <class T>
uint32_t CUdpManagerImp<T>::Lookup(uint32_t id, T*& sock) {
    sock = nullptr;
    if (!m_bStarted) return WNET_FAILED;
    if (id == 0 || id - 1 >= m_nMaximum) return WNET_OUT_OF_RANGE;
    sock = m_table[id - 1].load();
    return sock ? WNET_OK : WNET_FAILED;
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
                m_table[id - 1] = sock;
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
    InternalCloseSock(sock);
    sock->Close();
    FreeID(id);
    m_table[id - 1] = nullptr;
    m_pSockPool->Free(sock);
    --m_nCount;
    return WNET_OK;
}

template <class T>
uint32_t CUdpManagerImp<T>::SetUserData(uint32_t id, uint64_t user) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->SetUserData(user) : rc;
}

template <class T>
uint32_t CUdpManagerImp<T>::GetParam(uint32_t id, int paramId, void* value, int* length) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->GetParam(paramId, value, length) : rc;
}

template <class T>
uint32_t CUdpManagerImp<T>::SetParam(uint32_t id, int paramId, void* value, int* length) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->SetParam(paramId, value, length) : rc;
}

template <class T>
uint32_t CUdpManagerImp<T>::LeaveGroup(uint32_t id, uint32_t group) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->LeaveGroup(group) : rc;
}

template <class T>
uint32_t CUdpManagerImp<T>::JoinGroup(uint32_t id, uint32_t group) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->JoinGroup(group) : rc;
}

template <class T>
uint32_t CUdpManagerImp<T>::SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->SetNotify(notify) : rc;
}

template <class T>
uint32_t CUdpManagerImp<T>::Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    WBASELIB::WAutoLock guard(&m_lock);
    T* sock = nullptr;
    uint32_t rc = Lookup(id, sock);
    return rc == WNET_OK ? sock->Send(data, length, ip, port) : rc;
}

template <class T>
WNET_EVENT* CUdpManagerImp<T>::PopupMsg(uint32_t id, uint32_t ignored) {
    if (!m_bStarted || id == 0 || id - 1 >= m_nMaximum) return nullptr;
    T* sock = m_table[id - 1].load();
    return sock ? sock->PopupMsg(ignored) : nullptr;
}

template class CUdpManagerImp<CEventUdpSock>;

CEventUdpManager::CEventUdpManager() = default;

CEventUdpManager::~CEventUdpManager() {
    Stop();
}

void CEventUdpManager::InternalStart() {
    const uint32_t count = (m_nMaximum + kSocksPerWorker - 1) / kSocksPerWorker;
    m_workers.clear();
    for (uint32_t i = 0; i < count; ++i) m_workers.push_back(std::make_unique<CSockWorkThread>());
}

void CEventUdpManager::InternalStop() {
    for (auto& worker : m_workers) worker->Stop();
    m_workers.clear();
}

void CEventUdpManager::InternalCreateSock(CEventUdpSock* sock) {
    const uint32_t index = sock->GetSockID() - 1;
    CSockWorkThread* worker = m_workers[index / kSocksPerWorker].get();
    if (!worker->IsStarted()) worker->Start();
    if (worker->AddSock(index % kSocksPerWorker, sock, 0) == WNET_OK) sock->SetWorker(worker);
}

void CEventUdpManager::InternalCloseSock(CEventUdpSock* sock) {
    const uint32_t index = sock->GetSockID() - 1;
    sock->SetWorker(nullptr);
    m_workers[index / kSocksPerWorker]->RemoveSock(index % kSocksPerWorker, sock);
}

}  // namespace WNET_NETWORK
