/*
 * Holds the process-wide state of the QoS layer: a user count, one timer, a locked list per kind
 * of object and a pool of receiver entries. The first Init builds the timer and loads the
 * settings; the last Release destroys what is left and saves them. In between, each tick serves
 * the servers, then the receiver clients, while senders are driven by samples and messages alone.
 * The Create functions do not look at the count, so an object made before Init waits in its list
 * for the timer.
 */
#include "av/avqos/AVQosManager.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "av/avqos/AVQosClientR.h"
#include "av/avqos/AVQosClientS.h"
#include "av/avqos/AVQosLog.h"
#include "av/avqos/AVQosServer.h"
#include "av/avqos/ParamConfig.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WTimerManager.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/IWLog.h"

namespace AVQOS_TRANSFER {
namespace {

// The timer manager's coarsest level; the check timer needs only the finest.
constexpr uint32_t kTimerCoarsestMs = 10000;
constexpr uint32_t kReceiverItemBatch = 10;

// The list owns its items: an object is deleted either by destroyAll or by the caller that gets
// true from remove, so not twice.
template <class T>
struct LockedList {
    WBASELIB::WLock lock;
    std::vector<T*> items;

    void add(T* item) {
        WBASELIB::WAutoLock guard(&lock);
        items.push_back(item);
    }
    // True when `item` was listed; every occurrence is removed.
    bool remove(T* item) {
        WBASELIB::WAutoLock guard(&lock);
        // Compares addresses without touching the object. If nothing matches, the new end equals
        // items.end() and the result is false.
        const auto end = std::remove(items.begin(), items.end(), item);
        const bool found = end != items.end();
        items.erase(end, items.end());
        return found;
    }
    void destroyAll() {
        WBASELIB::WAutoLock guard(&lock);
        // The destructors run under the lock, so they must not come back to this list.
        for (T* item : items) delete item;
        items.clear();
    }
};

// Everything exists from the first use to the end of the process.
struct ManagerState {
    std::mutex initLock;  // the count, the timer and the settings at Init and Release
    int32_t initCount = 0;
    bool initialized = false;
    AVQosTimings timings;
    std::unique_ptr<WBASELIB::WTimerManager> timer;
    // Atomic because the timer thread reads it without initLock.
    std::atomic<uint32_t> timerId{0};
    LockedList<CAVQosClientS> senders;
    LockedList<CAVQosClientR> receivers;
    LockedList<CAVQosServer> servers;
    WBASELIB::WElementAllocator<ReceiverItem> receiverItems{kReceiverItemBatch};
};

ManagerState& state() {
    static ManagerState s;
    return s;
}

void openLog(IUnknown* factory, int8_t flag) {
    if (!factory) return;
    IWLogAllocator* allocator = nullptr;
    if (FAILED(factory->QueryInterface(IID_IWLogAllocator, reinterpret_cast<void**>(&allocator))) ||
        !allocator)
        return;
    IWLog* log = nullptr;
    if (SUCCEEDED(allocator->Alloc2(L"AVQuality", 2, kWLogModeFile, flag, &log)) && log) {
        SetQosLog(log);
        // SetQosLog took a reference of its own, so the one from Alloc2 is given back.
        log->Release();
    }
    allocator->Release();
}

}  // namespace

int32_t CAVQosManager::Init(IUnknown* factory, void*, int8_t flag) {
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.initLock);
    // Counted before the early return: after two Inits, one Release leaves the count at 1 and the
    // layer running. The factory and flag of later calls are ignored.
    ++s.initCount;
    if (s.initialized) return 1;
    s.timer.reset(new WBASELIB::WTimerManager(s.timings.timerResolutionMs, kTimerCoarsestMs));
    s.timer->StartTimer(0);
    // A tick that arrives before the id is stored does not match in TimerCallback and is skipped.
    s.timerId = s.timer->AddTimer(&CAVQosManager::TimerCallback, 0, s.timings.checkPeriodMs);
    openLog(factory, flag);
    CParamConfig::LoadParam();
    s.initialized = true;
    return 1;
}

void CAVQosManager::Release() {
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.initLock);
    if (s.initCount <= 0) return;
    if (--s.initCount > 0) return;
    // The id becomes 0 before RemoveTimer is entered, so a tick on its way no longer matches. One
    // already serving a list holds its lock, and destroyAll waits for that.
    if (s.timer) s.timer->RemoveTimer(s.timerId.exchange(0));
    s.servers.destroyAll();
    s.receivers.destroyAll();
    s.senders.destroyAll();
    // Cleared after the servers are gone, because their receiver entries come from this pool.
    s.receiverItems.Clear();
    if (s.timer) {
        s.timer->StopTimer();
        s.timer.reset();
    }
    CParamConfig::SaveParam();
    s.initialized = false;
}

bool CAVQosManager::IsInitialized() {
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.initLock);
    return s.initialized;
}

int CAVQosManager::TimerCallback(uint32_t timerId, uint64_t) {
    ManagerState& s = state();
    if (timerId != s.timerId.load()) return 0;
    {
        // Held for the whole pass, so nothing reached from OnTimer may add or remove a server:
        // that would invalidate the loop's iterators. The same holds for the receiver clients
        // below.
        WBASELIB::WAutoLock guard(&s.servers.lock);
        for (CAVQosServer* server : s.servers.items) server->OnTimer();
    }
    {
        WBASELIB::WAutoLock guard(&s.receivers.lock);
        for (CAVQosClientR* client : s.receivers.items) client->OnTimer();
    }
    return 0;
}

IAVQosClientS* CAVQosManager::CreateClientS(int32_t mediaType, uint32_t toId, uint32_t toParam) {
    auto* client = new CAVQosClientS(mediaType, toId, toParam);
    state().senders.add(client);
    return client;
}

void CAVQosManager::DestroyClientS(IAVQosClientS* client) {
    if (!client) return;
    auto* c = static_cast<CAVQosClientS*>(client);
    // A second call, or one after the last Release emptied the list, finds nothing and deletes
    // nothing. The delete itself runs outside the list lock.
    if (state().senders.remove(c)) delete c;
}

IAVQosClientR* CAVQosManager::CreateClientR(int32_t mediaType, uint32_t fromId, uint32_t fromParam) {
    auto* client = new CAVQosClientR(mediaType, fromId, fromParam);
    state().receivers.add(client);
    return client;
}

void CAVQosManager::DestroyClientR(IAVQosClientR* client) {
    if (!client) return;
    auto* c = static_cast<CAVQosClientR*>(client);
    // Taken off the list first, so once remove returns the timer can no longer reach the client.
    if (state().receivers.remove(c)) delete c;
}

IAVQosServer* CAVQosManager::CreateServer(int32_t mediaType) {
    auto* server = new CAVQosServer(mediaType);
    state().servers.add(server);
    return server;
}

void CAVQosManager::DestroyServer(IAVQosServer* server) {
    if (!server) return;
    auto* s = static_cast<CAVQosServer*>(server);
    if (state().servers.remove(s)) delete s;
}

ReceiverItem* CAVQosManager::AllocReceiverItem() {
    // Takes neither initLock nor a list lock, so a server may call it while TimerCallback holds
    // the server list.
    return state().receiverItems.Alloc();
}

void CAVQosManager::FreeReceiverItem(ReceiverItem* item) {
    state().receiverItems.Free(item);
}

void CAVQosManager::SetTimings(const AVQosTimings& timings) {
    ManagerState& s = state();
    std::lock_guard<std::mutex> guard(s.initLock);
    // A running timer was built from the old values and is not rebuilt here. The lock keeps Init
    // from reading a half-written pair.
    s.timings = timings;
}

void SetAVQosTimings(const AVQosTimings& timings) {
    CAVQosManager::SetTimings(timings);
}

}  // namespace AVQOS_TRANSFER

int32_t AVQosInit(IUnknown* factory, void* module, int8_t flag) {
    return AVQOS_TRANSFER::CAVQosManager::Init(factory, module, flag);
}
void AVQosRelease() {
    AVQOS_TRANSFER::CAVQosManager::Release();
}
IAVQosClientS* AVQosCreateClientS(int32_t mediaType, uint32_t toId, uint32_t toParam) {
    return AVQOS_TRANSFER::CAVQosManager::CreateClientS(mediaType, toId, toParam);
}
void AVQosDestroyClientS(IAVQosClientS* client) {
    AVQOS_TRANSFER::CAVQosManager::DestroyClientS(client);
}
IAVQosClientR* AVQosCreateClientR(int32_t mediaType, uint32_t fromId, uint32_t fromParam) {
    return AVQOS_TRANSFER::CAVQosManager::CreateClientR(mediaType, fromId, fromParam);
}
void AVQosDestroyClientR(IAVQosClientR* client) {
    AVQOS_TRANSFER::CAVQosManager::DestroyClientR(client);
}
IAVQosServer* AVQosCreateServer(int32_t mediaType) {
    return AVQOS_TRANSFER::CAVQosManager::CreateServer(mediaType);
}
void AVQosDestroyServer(IAVQosServer* server) {
    AVQOS_TRANSFER::CAVQosManager::DestroyServer(server);
}
