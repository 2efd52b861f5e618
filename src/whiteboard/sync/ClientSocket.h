// The whiteboard component's session client: the document side (CWBDocSync) plus the control
// session to the whiteboard server, a worker thread that carries the session's notifications
// to the application's main thread, the handling of the session's events there, the login,
// and the server events reported to the conference core.
//
// Threads: created, used and destroyed on the main thread. OnSessionNotifyDispatch and
// OnSessionNotify run on session-manager threads, ThreadProcEx on the worker; handleMsg and
// everything of CWBDocSync run on the main thread.
//
// The MsgHandler given to the hand-off function with each node is not the client itself but
// a relay that outlives it: a node handed over before the client was destroyed reaches the
// relay, which drops it, never a destroyed client. The relay is a MsgDropHandler too: a node
// the hand-off drops (no meeting window) returns to the pool, except a session's creation,
// which is still handled so that the login goes out.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "keystone/baselib/WMsgQueue.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WThread.h"
#include "whiteboard/sync/WBDocSync.h"

class IComponentFactory;
class IFileManager;
class IMemoryAllocator;
class ISessionManager2;
struct SESSION_EVENT;

struct ClientSocketSettings {
    // Nodes waiting for the worker; a notification beyond them is dropped (its events stay
    // queued in the session manager for the next one).
    uint32_t queueCapacity = 1000;
    // Free nodes are made this many at a time.
    uint32_t poolBatch = 10;
    // The worker's longest wait for a node; it notices the end of the running flag after it.
    uint32_t workerWaitMs = 1000;
};

class ClientSocket : public WBASELIB::WThread, public MsgHandler, public CWBDocSync {
public:
    // The message id of the session's notification and of the nodes.
    static constexpr uint32_t kSessionMsg = 200;
    // The event code of the notification Create makes itself once the session's id is known.
    static constexpr uint64_t kCreateNotice = 0;

    explicit ClientSocket(const ClientSocketSettings& settings = ClientSocketSettings(),
                          const WBSyncSettings& syncSettings = WBSyncSettings());
    // Shutdown, then the processor's buffers.
    ~ClientSocket() override;
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Keeps the session manager, factory and document library (not owned), a copy of the
    // target of server events and the hand-off function; takes the factory's memory pool.
    // True when the pool was had.
    bool Initialized(ISessionManager2* sessionManager, IComponentFactory* factory, IFileManager* fileManager,
                     const WBASE_NOTIFY& notify, WBMainThreadPoster handOff);
    // Starts the worker and opens the control session to `addrLink` for `appId`, closing the
    // session opened before; the login follows when the session is created. False when no
    // session could be requested.
    bool Create(const _GUID* document, uint32_t userId, uint32_t checkCode, uint16_t appId,
                const char* addrLink);
    // Closes the session and stops the worker: afterwards no notification reaches the client
    // and no node is handed to the main thread. The destructor calls it; an owner calls it
    // sooner when the session manager goes before the client.
    void Shutdown();

    uint16_t GetSessionId();
    // Nodes made so far, free or in flight: a batch or two while the hand-off gives every
    // node back, delivered or dropped. Any thread.
    uint32_t PooledNodes();

    // The session's notification function; `user` is the client.
    static int OnSessionNotifyDispatch(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra,
                                       uint64_t user);
    // Queues a node for the worker when `lParam` is the current session; always -1.
    virtual int OnSessionNotify(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra,
                                uint64_t user);
    uint32_t ThreadProcEx() override;
    // Main thread: takes and handles every queued event of the node's session, then gives the
    // node back.
    void handleMsg(void* message) override;

protected:
    // Records the event as the server status and calls the target of mode 5.
    void SendNotify(int event) override;

private:
    class NodeRelay;

    void HandleEvent(ISessionManager2* sessionManager, const SESSION_EVENT& event, uint16_t current);

    ClientSocketSettings m_settings;

    // Main thread only.
    IComponentFactory* m_factory = nullptr;
    IFileManager* m_fileManager = nullptr;
    IMemoryAllocator* m_allocator = nullptr;  // one reference
    WBASE_NOTIFY m_notify{};
    _GUID m_document{};
    uint32_t m_userId = 0;
    uint32_t m_checkCode = 0;
    uint16_t m_appId = 0;
    std::string m_addrLink;

    // Read by the session-manager threads: the session they may queue nodes for.
    std::mutex m_sessionLock;
    ISessionManager2* m_sessionManager = nullptr;
    uint16_t m_sessionId = 0;

    // Read by the worker: held while a node is handed over, so that clearing the function
    // ends every hand-off.
    std::mutex m_handOffLock;
    WBMainThreadPoster m_handOff = nullptr;

    std::atomic<bool> m_running{false};
    NodeRelay* m_relay;  // shared with the nodes in flight
    WBASELIB::WMsgQueue<CMsgMpNode> m_queue;
};
