// The UDP manager: the table of UDP sockets (ids from 1, handed out by a rotating cursor),
// placement on the worker threads and the periodic re-announcement of failures. Every
// operation runs under the table lock except PopupMsg; callers are any threads and the
// layer's timer thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WTimerManager.h"
#include "keystone/wnetwork/SockTable.h"
#include "keystone/wnetwork/UdpPacket.h"
#include "keystone/wnetwork/UdpSock.h"

namespace WBASELIB {
class WMemoryAllocator;
}

namespace WNET_NETWORK {

// Operations on UDP sockets named by id. Most return a WNET code, but Create returns the new id,
// with 0 for failure, and PopupMsg returns an event or null.
class IUdpManager {
public:
    virtual ~IUdpManager() = default;
    virtual uint32_t SetUserData(uint32_t id, uint64_t user) = 0;
    virtual uint32_t GetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t SetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t id, uint32_t ignored) = 0;
    virtual uint32_t LeaveGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t JoinGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) = 0;
    virtual uint32_t Close(uint32_t id) = 0;
    virtual uint32_t Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) = 0;
    virtual void Stop() = 0;
    virtual uint32_t Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers,
                           uint32_t maximum) = 0;
};

// Implements the operations for one socket type over a table whose ids start at 1. A subclass must
// call Stop in its own destructor, because Stop calls the virtual InternalStop.
template <class T>
class CUdpManagerImp : public WBASELIB::ITimer, public IUdpManager, protected CSockTable<T, 1> {
public:
    CUdpManagerImp();
    ~CUdpManagerImp() override;

    // The periodic check (timer thread).
    int OnTimer(uint32_t timerId) override;

    uint32_t SetUserData(uint32_t id, uint64_t user) override;
    uint32_t GetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t SetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t LeaveGroup(uint32_t id, uint32_t group) override;
    uint32_t JoinGroup(uint32_t id, uint32_t group) override;
    uint32_t SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    uint32_t Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) override;
    WNET_EVENT* PopupMsg(uint32_t id, uint32_t ignored) override;
    uint32_t Close(uint32_t id) override;
    uint32_t Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) override;
    void Stop() override;
    uint32_t Start(WBASELIB::WMemoryAllocator* allocator, WBASELIB::WTimerManager* timers,
                   uint32_t maximum) override;

protected:
    using Table = CSockTable<T, 1>;
    using Table::InRange;
    using Table::InternalCloseSock;
    using Table::Lookup;
    using Table::m_bStarted;
    using Table::m_lock;
    using Table::m_nMaximum;
    using Table::m_pSockPool;

    // Runs under the table lock once the socket is bound and carries its id, just before it is put
    // in its slot.
    virtual void InternalCreateSock(T* sock) = 0;
    // Runs under the table lock after the table's sockets are closed and before their pool is
    // destroyed.
    virtual void InternalStop() = 0;
    virtual void InternalStart() = 0;

    // A free id (1 up to the maximum) from the cursor on, or 0.
    uint32_t AllocID();
    void FreeID(uint32_t id);

    // Guards the id map and cursor separately, because a failed Create gives its id back without
    // holding the table lock. Never take the table lock while holding this one.
    WBASELIB::WLock m_idLock;
    // One byte per id, at index id - 1; nonzero means taken, including by a Create still in
    // progress.
    std::vector<uint8_t> m_idMap;
    // Index where the next search starts, one past the last id given out, so a freed id is not
    // reused until the search comes round to it.
    uint32_t m_nCursor = 0;
    CUdpPackAllocator m_packAllocator;
    WBASELIB::WMemoryAllocator* m_pAllocator = nullptr;
    WBASELIB::WTimerManager* m_pTimers = nullptr;
    // Published sockets only, changed under the table lock.
    uint32_t m_nCount = 0;
    // Atomic because OnTimer compares it before taking the lock; 0 while no timer is set.
    std::atomic<uint32_t> m_nTimerID{0};
};

class CEventUdpManager : public CUdpManagerImp<CEventUdpSock> {
public:
    CEventUdpManager();
    ~CEventUdpManager() override;

protected:
    void InternalCloseSock(CEventUdpSock* sock) override;
    void InternalCreateSock(CEventUdpSock* sock) override;
    void InternalStop() override;
    void InternalStart() override;

private:
    // Destroyed before the base class, so the destructor stops the manager first.
    CSockWorkerPool m_workers;
};

}  // namespace WNET_NETWORK
