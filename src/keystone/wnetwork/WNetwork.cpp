/*
 * Exposes the socket layer as free functions over four global managers, for listening sockets,
 * TCP, UDP and ping. WNET_Init creates and starts them, WNET_Release stops and deletes them; in
 * between, a call loads its manager's pointer once and forwards to it. When that manager is
 * absent, functions that return a new id give 0, those that pop an event give null and the others
 * give WNET_NOT_STARTED. Loading a pointer does not keep its manager alive, so callers have to
 * finish before WNET_Release runs. Events, logging and proxy settings go through CGlobalConfig
 * instead.
 */
#include "keystone/wnetwork/WNetwork.h"

#include <atomic>

#include "keystone/wnetwork/GlobalConfig.h"
#include "keystone/wnetwork/ListenManager.h"
#include "keystone/wnetwork/Ping.h"
#include "keystone/wnetwork/TcpManager.h"
#include "keystone/wnetwork/UdpManager.h"

using namespace WNET_NETWORK;

namespace {

// Written only by WNET_Init and WNET_Release; read by every function.
std::atomic<CListenManager*> g_pListenManager{nullptr};
// The listen manager is started with this pointer, so it is stopped and deleted before the TCP
// manager.
std::atomic<CEventTcpManager*> g_pTcpManager{nullptr};
std::atomic<CEventUdpManager*> g_pUdpManager{nullptr};
// Stays set when ping fails to start, so WNET_Ping then still reaches the object instead of
// returning WNET_NOT_STARTED.
std::atomic<CPing*> g_pPing{nullptr};

void DestroyManagers() {
    // Each exchange empties the global before the destructor runs, so a new call finds null rather
    // than a manager being destroyed. Deleting null does nothing, which covers managers that were
    // not created.
    delete g_pListenManager.exchange(nullptr);
    delete g_pTcpManager.exchange(nullptr);
    delete g_pUdpManager.exchange(nullptr);
    delete g_pPing.exchange(nullptr);
}

// Undoes everything, including managers from an earlier WNET_Init that succeeded: if TCP is
// running and a second call fails to start UDP, TCP goes too. The code is passed through so that
// WNET_Init can return it directly.
uint32_t FailInit(uint32_t rc) {
    WNET_LOG("WNET_Init failed.\n");
    if (CListenManager* listen = g_pListenManager.load()) listen->Stop();
    if (CEventTcpManager* tcp = g_pTcpManager.load()) tcp->Stop();
    if (CEventUdpManager* udp = g_pUdpManager.load()) udp->Stop();
    if (CPing* ping = g_pPing.load()) ping->Stop();
    CGlobalConfig::Release();
    DestroyManagers();
    return rc;
}

// Splits the id space of the TCP functions: 1 to kListenIdLimit - 1 are listening sockets, and the
// rest go to the TCP manager.
bool IsListenId(uint32_t id) {
    return id >= 1 && id < kListenIdLimit;
}

}  // namespace

// A repeated call creates only the managers still missing, and the limit passed for an existing
// one has no effect. A non-zero tcp brings both the TCP and the listen manager; the last argument
// is unused.
uint32_t WNET_Init(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp, const char*) {
    // Comes first because the managers below are given its memory allocator and timer manager.
    uint32_t rc = CGlobalConfig::Init(0, nullptr);
    if (rc != WNET_OK) return FailInit(rc);
    if (tcp && !g_pTcpManager.load()) {
        auto* tcpManager = new CEventTcpManager();
        // Stored before Start so that FailInit finds the manager and can stop and delete it.
        g_pTcpManager = tcpManager;
        rc = tcpManager->Start(CGlobalConfig::m_pMemoryAllocator, maxTcp);
        if (rc != WNET_OK) {
            WNET_LOG("Start tcp manager failed.\n");
            return FailInit(rc);
        }
        auto* listenManager = new CListenManager();
        g_pListenManager = listenManager;
        rc = listenManager->Start(tcpManager);
        if (rc != WNET_OK) {
            WNET_LOG("Start listen manager failed.\n");
            return FailInit(rc);
        }
    }
    if (udp && !g_pUdpManager.load()) {
        auto* udpManager = new CEventUdpManager();
        g_pUdpManager = udpManager;
        rc = udpManager->Start(CGlobalConfig::m_pMemoryAllocator, CGlobalConfig::m_pTimerManager, maxUdp);
        if (rc != WNET_OK) {
            WNET_LOG("Start udp manager failed.\n");
            return FailInit(rc);
        }
    }
    if (!g_pPing.load()) {
        // Without the privilege for raw sockets the layer goes on without ping.
        auto* ping = new CPing(GetPingTimings());
        g_pPing = ping;
        if (!ping->Start()) WNET_LOG("Start ping manager failed.\n");
    }
    WNET_LOG("Init network library success,tcp = %d,udp = %d,max tcp count = %d,max udp count = %d.\n",
             static_cast<int>(tcp), static_cast<int>(udp), static_cast<int>(maxTcp),
             static_cast<int>(maxUdp));
    return WNET_OK;
}

// Each manager is stopped only if it exists, so the call also returns WNET_OK when nothing was
// started. The globals end up null, and a later WNET_Init builds new managers.
uint32_t WNET_Release() {
    if (CListenManager* listen = g_pListenManager.load()) {
        listen->Stop();
        WNET_LOG("WNET_Release::Stoped listen manager.\n");
    }
    if (CEventTcpManager* tcp = g_pTcpManager.load()) {
        tcp->Stop();
        WNET_LOG("WNET_Release::Stoped tcp manager.\n");
    }
    if (CEventUdpManager* udp = g_pUdpManager.load()) {
        udp->Stop();
        WNET_LOG("WNET_Release::Stoped udp manager.\n");
    }
    if (CPing* ping = g_pPing.load()) {
        ping->Stop();
        WNET_LOG("WNET_Release::Stoped ping manager.\n");
    }
    // The managers are destroyed once the timer thread, which calls them, has stopped.
    CGlobalConfig::Release();
    DestroyManagers();
    return WNET_OK;
}

uint32_t WNET_SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId) {
    CGlobalConfig::SetLogInfo(logMgr, loggerId);
    return WNET_OK;
}

uint32_t WNET_SetLogLevel(Plenova::LogLevel level) {
    CGlobalConfig::SetLogLevel(level);
    return WNET_OK;
}

uint32_t WNET_SetLogLevel(int level) {
    CGlobalConfig::SetLogLevel(level);
    return WNET_OK;
}

// A UDP socket reads the proxy once, in CUdpSock::Create, so a change here reaches sockets created
// later, not those already open. A type other than none or SOCKS5 makes that Create fail.
void WNET_SetProxy(WNET_PROXY* proxy) {
    CGlobalConfig::SetProxy(proxy);
}

uint32_t WNET_GetProxy(WNET_PROXY* proxy) {
    return CGlobalConfig::GetProxy(proxy);
}

uint32_t WNET_TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) {
    return CGlobalConfig::TestProxy(proxy, host, port);
}

uint32_t WNET_TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    CListenManager* listen = g_pListenManager.load();
    // 0 can stand for failure because IsListenId accepts no id below 1.
    return listen ? listen->AddListen(ip, port, notify) : 0;
}

uint32_t WNET_TCP_RemoveListen(uint32_t listenId) {
    CListenManager* listen = g_pListenManager.load();
    return listen ? listen->RemoveListen(listenId) : WNET_NOT_STARTED;
}

uint32_t WNET_TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                          uint64_t user) {
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->Connect(ip, port, timeoutMs, notify, user) : 0;
}

// One function serves both kinds of socket, and the id range decides which manager gets the call.
uint32_t WNET_TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    if (IsListenId(id)) {
        CListenManager* listen = g_pListenManager.load();
        return listen ? listen->SetNotify(id, notify) : WNET_NOT_STARTED;
    }
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->SetNotify(id, notify) : WNET_NOT_STARTED;
}

uint32_t WNET_TCP_PauseRead(uint32_t id, signed char pause) {
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->PauseRead(id, pause) : WNET_NOT_STARTED;
}

uint32_t WNET_TCP_SetUserData(uint32_t id, uint64_t user) {
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->SetUserData(id, user) : WNET_NOT_STARTED;
}

uint32_t WNET_TCP_Send(uint32_t id, char* data, int length) {
    CEventTcpManager* tcp = g_pTcpManager.load();
    if (!tcp) return WNET_NOT_STARTED;
    // A negative length is refused like an oversized one.
    return tcp->Send(id, data, length < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(length));
}

WNET_EVENT* WNET_TCP_PopupMsg(uint32_t id, uint32_t ignored) {
    if (IsListenId(id)) {
        CListenManager* listen = g_pListenManager.load();
        return listen ? listen->PopupMsg(id, ignored) : nullptr;
    }
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->PopupMsg(id, ignored) : nullptr;
}

// The id is ignored: TCP and UDP events go back to the same CGlobalConfig::FreeEvent, so
// WNET_UDP_FreeMsg does the same.
uint32_t WNET_TCP_FreeMsg(uint32_t, WNET_EVENT* event) {
    CGlobalConfig::FreeEvent(event);
    return WNET_OK;
}

WNET_EVENT* WNET_TCP_AllocMsg() {
    return CGlobalConfig::AllocEvent();
}

uint32_t WNET_TCP_SetParam(uint32_t id, int paramId, void* value, int* length) {
    if (IsListenId(id)) {
        CListenManager* listen = g_pListenManager.load();
        return listen ? listen->SetParam(id, paramId, value, length) : WNET_NOT_STARTED;
    }
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->SetParam(id, paramId, value, length) : WNET_NOT_STARTED;
}

uint32_t WNET_TCP_GetParam(uint32_t id, int paramId, void* value, int* length) {
    if (IsListenId(id)) {
        CListenManager* listen = g_pListenManager.load();
        return listen ? listen->GetParam(id, paramId, value, length) : WNET_NOT_STARTED;
    }
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->GetParam(id, paramId, value, length) : WNET_NOT_STARTED;
}

// Goes to the TCP manager whatever the id; listening sockets are ended through
// WNET_TCP_RemoveListen.
uint32_t WNET_TCP_Close(uint32_t id) {
    CEventTcpManager* tcp = g_pTcpManager.load();
    return tcp ? tcp->Close(id) : WNET_NOT_STARTED;
}

uint32_t WNET_UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->Create(ip, port, notify, user) : 0;
}

uint32_t WNET_UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->SetNotify(id, notify) : WNET_NOT_STARTED;
}

uint32_t WNET_UDP_SetUserData(uint32_t id, uint64_t user) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->SetUserData(id, user) : WNET_NOT_STARTED;
}

uint32_t WNET_UDP_JoinGroup(uint32_t id, uint32_t group) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->JoinGroup(id, group) : WNET_NOT_STARTED;
}

uint32_t WNET_UDP_LeaveGroup(uint32_t id, uint32_t group) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->LeaveGroup(id, group) : WNET_NOT_STARTED;
}

// A zero or negative length is passed on as it is; CUdpSock::Send refuses it with
// WNET_INVALID_ARG.
uint32_t WNET_UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->Send(id, data, length, ip, port) : WNET_NOT_STARTED;
}

// The event belongs to the caller, who gives it back through WNET_UDP_FreeMsg. Null can mean an
// empty queue as well as a UDP manager that is not running.
WNET_EVENT* WNET_UDP_PopupMsg(uint32_t id, uint32_t ignored) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->PopupMsg(id, ignored) : nullptr;
}

uint32_t WNET_UDP_FreeMsg(uint32_t, WNET_EVENT* event) {
    CGlobalConfig::FreeEvent(event);
    return WNET_OK;
}

WNET_EVENT* WNET_UDP_AllocMsg() {
    return CGlobalConfig::AllocEvent();
}

uint32_t WNET_UDP_SetParam(uint32_t id, int paramId, void* value, int* length) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->SetParam(id, paramId, value, length) : WNET_NOT_STARTED;
}

uint32_t WNET_UDP_GetParam(uint32_t id, int paramId, void* value, int* length) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->GetParam(id, paramId, value, length) : WNET_NOT_STARTED;
}

uint32_t WNET_UDP_Close(uint32_t id) {
    CEventUdpManager* udp = g_pUdpManager.load();
    return udp ? udp->Close(id) : WNET_NOT_STARTED;
}

uint32_t WNET_Ping(uint32_t ip, WBASE_NOTIFY* notify) {
    CPing* ping = g_pPing.load();
    return ping ? ping->Ping(ip, notify) : WNET_NOT_STARTED;
}

// Without a ping manager the three outputs are left untouched, so the return code has to be
// checked before they are read.
uint32_t WNET_GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) {
    CPing* ping = g_pPing.load();
    return ping ? ping->GetPingResult(ip, minimum, maximum, average) : WNET_NOT_STARTED;
}

uint32_t WNET_RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    CPing* ping = g_pPing.load();
    return ping ? ping->RemovePing(ip, notify) : WNET_NOT_STARTED;
}
