// The TCP manager: the table of TCP sockets (ids from 256), connecting, sockets for accepted
// connections, placement on the worker threads and the idle check. Every operation runs
// under the manager lock except PopupMsg; callers are any threads, the listen manager's
// thread (CreateSock, AcceptSock) and the layer's timer thread (the idle check).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "keystone/baselib/WTimerManager.h"
#include "keystone/wnetwork/ListenCallback.h"
#include "keystone/wnetwork/SockTable.h"
#include "keystone/wnetwork/TcpSock.h"

namespace WBASELIB {
class WMemoryAllocator;
}

namespace WNET_NETWORK {

// The first TCP socket id; listen ids are below it.
constexpr uint32_t kFirstTcpSockId = 256;

class ITcpManager : public IListenCallback {
public:
    ~ITcpManager() override = default;
    virtual void Stop() = 0;
    virtual uint32_t Start(WBASELIB::WMemoryAllocator* allocator, uint32_t maximum) = 0;
    virtual uint32_t PauseRead(uint32_t id, signed char pause) = 0;
    virtual uint32_t SetUserData(uint32_t id, uint64_t user) = 0;
    virtual uint32_t GetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t SetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t Send(uint32_t id, char* data, uint32_t length) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t id, uint32_t ignored) = 0;
    virtual uint32_t SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t Close(uint32_t id) = 0;
    virtual uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                             uint64_t user) = 0;
};

template <class T>
class CTcpManagerImp : public WBASELIB::ITimer, public ITcpManager, protected CSockTable<T, kFirstTcpSockId> {
public:
    CTcpManagerImp();
    ~CTcpManagerImp() override;

    // The idle check (timer thread).
    int OnTimer(uint32_t timerId) override;

    uint32_t SetUserData(uint32_t id, uint64_t user) override;
    uint32_t PauseRead(uint32_t id, signed char pause) override;
    uint32_t GetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t SetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t Send(uint32_t id, char* data, uint32_t length) override;
    uint32_t SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t ignored) override;
    uint32_t Close(uint32_t id) override;
    uint32_t Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                     uint64_t user) override;
    void Stop() override;
    uint32_t Start(WBASELIB::WMemoryAllocator* allocator, uint32_t maximum) override;
    uint32_t CreateSock(const AcceptItem& item) override;
    uint32_t AcceptSock(uint32_t id, signed char accept) override;

protected:
    using Table = CSockTable<T, kFirstTcpSockId>;
    using Table::Find;
    using Table::InRange;
    using Table::InternalCloseSock;
    using Table::Lookup;
    using Table::m_bStarted;
    using Table::m_lock;
    using Table::m_nMaximum;
    using Table::m_pSockPool;

    virtual void InternalConnecting(T* sock) = 0;
    virtual void InternalAccepting(T* sock) = 0;
    virtual void InternalStart() = 0;
    virtual void InternalStop() = 0;

    // A pooled socket with an id inside the range, or null (manager lock held).
    T* AllocSock();
    void Enter(T* sock);

    uint32_t m_nNextID = kFirstTcpSockId;
    WBASELIB::WMemoryAllocator* m_pAllocator = nullptr;
    uint32_t m_nInUse = 0;
    std::atomic<uint32_t> m_nTimerID{0};
};

class CEventTcpManager : public CTcpManagerImp<CEventTcpSock> {
public:
    CEventTcpManager();
    ~CEventTcpManager() override;

protected:
    void InternalCloseSock(CEventTcpSock* sock) override;
    void InternalConnecting(CEventTcpSock* sock) override;
    void InternalAccepting(CEventTcpSock* sock) override;
    void InternalStart() override;
    void InternalStop() override;

private:
    void AddToWorker(CEventTcpSock* sock);

    CSockWorkerPool m_workers;
};

}  // namespace WNET_NETWORK
