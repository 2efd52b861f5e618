// TCP listening: up to 63 listening sockets (ids 1 to 63) served by one accept thread.
// An accepted connection becomes a TCP socket at once, but its owner hears of it only when
// it sent its first bytes (0x1006 on the listening socket); silent ones are dropped after the
// accept time-out. Callers' threads add, remove, pop and set parameters; the accept thread
// accepts, handles the new sockets' reports and runs the time-out check.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/wnetwork/ListenCallback.h"
#include "keystone/wnetwork/SimpleMsgQueue.h"
#include "keystone/wnetwork/WNetwork.h"

struct pollfd;

namespace WNET_NETWORK {

// Listening sockets at a time (ids 1 to 63).
constexpr uint32_t kMaxListen = 63;
// Listen ids and the TCP functions' routing: ids below this go to the listen manager.
constexpr uint32_t kListenIdLimit = 256;
constexpr uint32_t kListenEventQueueSize = 1000;
constexpr uint32_t kDefaultAcceptTimeoutMs = 15000;
constexpr int kListenBacklog = 128;
// Message the new sockets' reports reach the accept thread with.
constexpr uint32_t kAcceptThreadMsg = 200;

class IListenManager {
public:
    virtual ~IListenManager() = default;
    virtual uint32_t SetNotify(uint32_t listenId, WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* PopupMsg(uint32_t listenId, uint32_t ignored) = 0;
    virtual uint32_t GetParam(uint32_t listenId, int paramId, void* value, int* length) = 0;
    virtual uint32_t SetParam(uint32_t listenId, int paramId, void* value, int* length) = 0;
    virtual uint32_t RemoveListen(uint32_t listenId) = 0;
    virtual uint32_t AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) = 0;
    virtual void Stop() = 0;
    virtual uint32_t Start(IListenCallback* callback) = 0;
};

class CListenManager : public WBASELIB::WThread, public IListenManager {
public:
    CListenManager();
    ~CListenManager() override;

    uint32_t SetNotify(uint32_t listenId, WBASE_NOTIFY* notify) override;
    WNET_EVENT* PopupMsg(uint32_t listenId, uint32_t ignored) override;
    uint32_t GetParam(uint32_t listenId, int paramId, void* value, int* length) override;
    uint32_t SetParam(uint32_t listenId, int paramId, void* value, int* length) override;
    uint32_t RemoveListen(uint32_t listenId) override;
    // A listen id, or 0 (port 0, null target, not started, no free item, socket errors).
    uint32_t AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) override;
    void Stop() override;
    uint32_t Start(IListenCallback* callback) override;

protected:
    uint32_t ThreadProcEx() override;

private:
    struct ListenItem {
        int sock = -1;  // -1 marks a free item
        WBASE_NOTIFY notify{};
        uint32_t localIp = 0;
        uint16_t localPort = 0;
        uint32_t acceptTimeout = kDefaultAcceptTimeoutMs;
        WBASELIB::SimpleMsgQueue<WNET_EVENT> queue{kListenEventQueueSize};
    };
    struct tag_RecvedDataSock {
        uint32_t listenId;
        bool delivered;  // the 0x1006 notification was taken
        bool closed;
        bool closeReported;
    };

    // Accepts every waiting connection; true when accepting stopped with a listening error.
    bool Accept(uint32_t listenId, ListenItem& item);
    void OnError(uint32_t index);
    void OnSockRecvComplete(uint32_t sockId);
    void OnSockClosed(uint32_t sockId);
    void CheckAcceptTimeout();
    void FreeItem(uint32_t index);
    ListenItem* UsedItem(uint32_t listenId);

    std::atomic<bool> m_bStarted{false};
    IListenCallback* m_pCallback = nullptr;
    WBASELIB::WLock m_lock;
    std::vector<std::unique_ptr<ListenItem>> m_items;
    uint32_t m_nCheckPeriod = kDefaultAcceptTimeoutMs;
    std::map<uint32_t, AcceptItem> m_pending;
    std::map<uint32_t, tag_RecvedDataSock> m_announced;
    // Scratch of the accept thread.
    std::vector<pollfd> m_pollFds;
    std::vector<uint32_t> m_polledIndex;
};

}  // namespace WNET_NETWORK
