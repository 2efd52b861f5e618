// What the TCP and UDP managers share: the table of sockets by id (ids `FirstId` up to
// FirstId + maximum - 1) with its pool and lock, and the worker threads the event managers
// place their sockets on. The manager that derives from it holds `m_lock` as it says.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/wnetwork/SockWorkThread.h"
#include "keystone/wnetwork/WNetwork.h"

namespace WNET_NETWORK {

// Sockets the pool of a manager allocates at a time.
constexpr uint32_t kSockPoolBatch = 10;

template <class T, uint32_t FirstId>
class CSockTable {
public:
    CSockTable() = default;
    virtual ~CSockTable() = default;
    CSockTable(const CSockTable&) = delete;
    CSockTable& operator=(const CSockTable&) = delete;

protected:
    // Takes the socket out of whatever watches it before it is closed (manager lock held).
    virtual void InternalCloseSock(T* sock) = 0;

    bool InRange(uint32_t id) const { return id >= FirstId && id - FirstId < m_nMaximum; }
    // The socket of an in-range id, or null; safe without the manager lock.
    T* Find(uint32_t id) { return InRange(id) ? m_table[id - FirstId].load() : nullptr; }
    // 1 not started, 3 out of range, 1 no socket; 0 with `sock` set (manager lock held).
    uint32_t Lookup(uint32_t id, T*& sock) {
        sock = nullptr;
        if (!m_bStarted) return WNET_FAILED;
        if (!InRange(id)) return WNET_OUT_OF_RANGE;
        sock = Find(id);
        return sock ? WNET_OK : WNET_FAILED;
    }
    // Runs `call` on the socket of `id`, found under the manager lock and held (pinned) while
    // the call runs without it: a send on one socket does not hold up every other socket's
    // calls for its system call. A close waits for the call (WaitForCalls). The lookup's code
    // when there is no socket.
    template <class Call>
    uint32_t WithSock(uint32_t id, Call call) {
        T* sock = nullptr;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            uint32_t rc = Lookup(id, sock);
            if (rc != WNET_OK) return rc;
            sock->PinCall();
        }
        const uint32_t rc = call(sock);
        sock->UnpinCall();
        return rc;
    }
    void SetSlot(uint32_t id, T* sock) { m_table[id - FirstId] = sock; }

    // An empty table for `maximum` ids and a fresh pool (manager lock held).
    void OpenTable(uint32_t maximum) {
        m_table.reset(new std::atomic<T*>[maximum]);
        for (uint32_t i = 0; i < maximum; ++i) m_table[i] = nullptr;
        m_nMaximum = maximum;
        m_pSockPool = std::make_unique<WBASELIB::WElementAllocator<T>>(kSockPoolBatch);
    }
    // Closes every socket of the table and returns it to the pool (manager lock held).
    void CloseTableSocks() {
        const uint32_t maximum = m_nMaximum;
        for (uint32_t i = 0; i < maximum; ++i) {
            T* sock = m_table[i].exchange(nullptr);
            if (!sock) continue;
            InternalCloseSock(sock);
            sock->WaitForCalls();
            sock->Close();
            m_pSockPool->Free(sock);
        }
    }
    // Calls `visit` with every socket of the table (manager lock held).
    template <class Visit>
    void ForEachSock(Visit visit) {
        const uint32_t maximum = m_nMaximum;
        for (uint32_t i = 0; i < maximum; ++i) {
            T* sock = m_table[i].load();
            if (sock) visit(sock);
        }
    }

    std::atomic<bool> m_bStarted{false};
    std::atomic<uint32_t> m_nMaximum{0};
    std::unique_ptr<WBASELIB::WElementAllocator<T>> m_pSockPool;
    WBASELIB::WLock m_lock;
    // PopupMsg reads entries without the manager lock.
    std::unique_ptr<std::atomic<T*>[]> m_table;
};

// The worker threads of an event manager: socket index i is watched by worker
// i / kSocksPerWorker at place i % kSocksPerWorker; the first worker starts with the manager,
// every other with its first socket.
// Used under the manager lock.
class CSockWorkerPool {
public:
    // One (stopped) worker for every kSocksPerWorker of `maximum` sockets.
    void Create(uint32_t maximum) {
        const uint32_t count = (maximum + kSocksPerWorker - 1) / kSocksPerWorker;
        m_workers.clear();
        for (uint32_t i = 0; i < count; ++i) m_workers.push_back(std::make_unique<CSockWorkThread>());
    }
    // The first worker runs from the start: the first socket of a manager is served at once
    // instead of after a thread start (which a busy machine may schedule late).
    void StartFirst() {
        if (!m_workers.empty() && !m_workers.front()->IsStarted()) m_workers.front()->Start();
    }
    void StopAll() {
        for (auto& worker : m_workers) worker->Stop();
        m_workers.clear();
    }
    template <class S>
    void Add(uint32_t index, S* sock) {
        CSockWorkThread* worker = m_workers[index / kSocksPerWorker].get();
        if (!worker->IsStarted()) worker->Start();
        if (worker->AddSock(index % kSocksPerWorker, sock, 0) == WNET_OK) sock->SetWorker(worker);
    }
    template <class S>
    void Remove(uint32_t index, S* sock) {
        sock->SetWorker(nullptr);
        m_workers[index / kSocksPerWorker]->RemoveSock(index % kSocksPerWorker, sock);
    }

private:
    std::vector<std::unique_ptr<CSockWorkThread>> m_workers;
};

}  // namespace WNET_NETWORK
