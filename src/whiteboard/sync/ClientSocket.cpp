#include "whiteboard/sync/ClientSocket.h"

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "whiteboard/sync/WBSyncLog.h"

// The MsgHandler that travels with every node: it holds the node pool and lives until the
// client is gone and every node handed over has come back, counted by its references (one for
// the client, one per node in flight). A node the hand-off drops comes back through dropMsg.
class ClientSocket::NodeRelay final : public MsgHandler, public MsgDropHandler {
public:
    NodeRelay(ClientSocket* client, uint32_t batch) : pool(batch), m_client(client) {}

    void dropMsg(CMsgMpNode* node, bool onMainThread) override {
        // The server says nothing before the login, so no later node would take a session's
        // creation out of the queue: that one is still handled, which sends the login and
        // touches no board. Every other node is only freed; its events wait in the session
        // manager for the next node delivered.
        if (onMainThread && node && node->msgId == kSessionMsg && MayAnnounceCreation(*node)) {
            handleMsg(node);
            return;
        }
        pool.Free(node);
        Release();
    }

    void handleMsg(void* message) override {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_client) {
                m_client->handleMsg(message);
            } else {
                pool.Free(static_cast<CMsgMpNode*>(message));
            }
        }
        Release();
    }

    void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // The client is going: nodes that come back later are only given back to the pool.
    void Detach() {
        std::lock_guard<std::mutex> g(m_lock);
        m_client = nullptr;
    }

    WBASELIB::WElementAllocator<CMsgMpNode> pool;

private:
    ~NodeRelay() = default;

    // The session's own notification of its creation, or the one Create makes itself, which
    // takes events that came before the session's id was known.
    static bool MayAnnounceCreation(const CMsgMpNode& node) {
        return node.wParam == SESSION_EVENT_CREATED || node.wParam == kCreateNotice;
    }

    std::mutex m_lock;
    ClientSocket* m_client;
    std::atomic<int> m_refs{1};
};

ClientSocket::ClientSocket(const ClientSocketSettings& settings, const WBSyncSettings& syncSettings)
    : CWBDocSync(syncSettings),
      m_settings(settings),
      m_relay(new NodeRelay(this, settings.poolBatch)),
      m_queue(settings.queueCapacity) {
    m_queue.SetAllocator(&m_relay->pool);
}

ClientSocket::~ClientSocket() {
    Shutdown();
    SetNetWorkResponse(nullptr);
    ReleaseProcessor();
    // Nodes still waiting for the worker lie in the relay's pool and go with it.
    m_relay->Detach();
    m_relay->Release();
    if (m_allocator) m_allocator->Release();
}

bool ClientSocket::Initialized(ISessionManager2* sessionManager, IComponentFactory* factory,
                               IFileManager* fileManager, const WBASE_NOTIFY& notify,
                               WBMainThreadPoster handOff) {
    {
        std::lock_guard<std::mutex> g(m_sessionLock);
        m_sessionManager = sessionManager;
    }
    {
        std::lock_guard<std::mutex> g(m_handOffLock);
        m_handOff = handOff;
    }
    m_factory = factory;
    m_fileManager = fileManager;
    m_notify = notify;
    if (m_allocator || !factory) return m_allocator != nullptr;
    void* out = nullptr;
    if (factory->QueryInterface(IID_IMemoryAllocator, &out) != S_OK || !out) return false;
    m_allocator = static_cast<IMemoryAllocator*>(static_cast<IUnknown*>(out));
    return true;
}

bool ClientSocket::Create(const _GUID* document, uint32_t userId, uint32_t checkCode, uint16_t appId,
                          const char* addrLink) {
    m_document = document ? *document : _GUID{};
    m_userId = userId;
    m_checkCode = checkCode;
    m_appId = appId;
    m_addrLink = addrLink ? addrLink : "";

    m_running.store(true, std::memory_order_release);
    SetThreadName("BoardSync");
    StartThread();

    ISessionManager2* sessionManager;
    uint16_t previous;
    {
        std::lock_guard<std::mutex> g(m_sessionLock);
        sessionManager = m_sessionManager;
        previous = m_sessionId;
        m_sessionId = 0;
    }
    if (!sessionManager || !m_allocator) return false;
    // The manager keeps this client as the session's notification target: the old session is
    // closed before it is forgotten, and the processor is let go of it.
    if (previous) {
        sessionManager->CloseSession(previous);
        ReleaseProcessor();
    }

    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&ClientSocket::OnSessionNotifyDispatch, kSessionMsg,
                                                       reinterpret_cast<uint64_t>(this));
    const uint16_t id =
        sessionManager->CreateSession(m_addrLink.c_str(), SESSIONTYPE_CONTROL, appId, &notify);
    if (id == 0) {
        wbsync::DebugLine("CreateSession failed, addr=%s app=%u", m_addrLink.c_str(), unsigned(appId));
        return false;
    }
    {
        std::lock_guard<std::mutex> g(m_sessionLock);
        m_sessionId = id;
    }
    AttachSession(sessionManager, m_allocator, id);
    // A notification that came before the id was stored was ignored; its events would wait
    // for the next one, which a server waiting for the login never sends.
    OnSessionNotify(kSessionMsg, kCreateNotice, id, 0, reinterpret_cast<uint64_t>(this));
    return true;
}

void ClientSocket::Shutdown() {
    ISessionManager2* sessionManager;
    uint16_t id;
    {
        std::lock_guard<std::mutex> g(m_sessionLock);
        sessionManager = m_sessionManager;
        id = m_sessionId;
        m_sessionManager = nullptr;
        m_sessionId = 0;
    }
    // Not under the lock: a notification in progress holds the session's lock and waits for
    // ours, and CloseSession waits for the session's. Once it returns none is in progress.
    if (sessionManager && id) sessionManager->CloseSession(id);
    {
        std::lock_guard<std::mutex> g(m_handOffLock);
        m_handOff = nullptr;
    }
    m_running.store(false, std::memory_order_release);
    // Wakes the worker at once instead of after its wait (a null node carries nothing).
    if (IsStarted()) m_queue.PushMsg(nullptr);
    StopThread();
}

uint32_t ClientSocket::PooledNodes() {
    return m_relay->pool.GetTotal();
}

uint16_t ClientSocket::GetSessionId() {
    std::lock_guard<std::mutex> g(m_sessionLock);
    return m_sessionId;
}

int ClientSocket::OnSessionNotifyDispatch(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra,
                                          uint64_t user) {
    if (msgId == kSessionMsg && user)
        reinterpret_cast<ClientSocket*>(user)->OnSessionNotify(msgId, wParam, lParam, extra, user);
    return 1;
}

int ClientSocket::OnSessionNotify(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra,
                                  uint64_t user) {
    std::lock_guard<std::mutex> g(m_sessionLock);
    if (!m_sessionManager || m_sessionId == 0 || lParam != int64_t(m_sessionId)) return -1;
    CMsgMpNode* node = m_relay->pool.Alloc();
    if (!node) return -1;
    *node = CMsgMpNode{msgId, wParam, lParam, extra, user};
    if (!m_queue.PushMsg(node)) m_relay->pool.Free(node);
    return -1;
}

uint32_t ClientSocket::ThreadProcEx() {
    while (m_running.load(std::memory_order_acquire)) {
        CMsgMpNode* node = m_queue.PopMsg(m_settings.workerWaitMs);
        if (!node) continue;
        std::lock_guard<std::mutex> g(m_handOffLock);
        if (m_handOff) {
            m_relay->AddRef();
            m_handOff(m_relay, node);
        } else {
            m_relay->pool.Free(node);
        }
    }
    return 0;
}

void ClientSocket::handleMsg(void* message) {
    auto* node = static_cast<CMsgMpNode*>(message);
    if (!node) return;
    if (node->msgId == kSessionMsg) {
        ISessionManager2* sessionManager;
        uint16_t current;
        {
            std::lock_guard<std::mutex> g(m_sessionLock);
            sessionManager = m_sessionManager;
            current = m_sessionId;
        }
        const auto id = uint16_t(node->lParam);
        if (sessionManager) {
            while (SESSION_EVENT* event = sessionManager->GetEvent(id)) {
                HandleEvent(sessionManager, *event, current);
                sessionManager->FreeEvent(id, event);
            }
        }
    }
    m_relay->pool.Free(node);
}

void ClientSocket::HandleEvent(ISessionManager2* sessionManager, const SESSION_EVENT& event,
                               uint16_t current) {
    const bool mine = current != 0 && event.sessionId == current;
    switch (event.type) {
        case SESSION_EVENT_CREATED:
            if (mine) {
                SendLoginReq(m_userId, m_checkCode, m_document);
                return;
            }
            break;
        case SESSION_EVENT_CREATEFAILED:
            if (mine) {
                SendNotify(kEventCreateFailed);
                return;
            }
            break;
        case SESSION_EVENT_CLOSED:
            if (mine) {
                SendNotify(kEventClosed);
                return;
            }
            break;
        case SESSION_EVENT_DATA:
            // Only the current session may change the boards: a session left behind by a
            // later Create is no longer the meeting's.
            if (mine) {
                ProcessMsg(event.data, event.dataLen);
            } else {
                wbsync::DebugLine("data of session %u dropped, current %u", unsigned(event.sessionId),
                                  unsigned(current));
            }
            return;
        case SESSION_EVENT_RECONNECTING:
        case SESSION_EVENT_RECONNECTED:
        case SESSION_EVENT_WRITABLE:
            if (mine) return;
            break;
        default:
            return;
    }
    sessionManager->CloseSession(event.sessionId);
}

void ClientSocket::SendNotify(int event) {
    CWBDocSync::SendNotify(event);
    if (m_notify.mode == WBASELIB::kNotifyFunction && m_notify.target != 0)
        WBASELIB::DeliverNotify(m_notify, uint64_t(event), 0);
}
