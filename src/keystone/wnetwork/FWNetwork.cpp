/*
 * Turns the free WNET_ functions into a component that the framework can create, query and count
 * references on. CreateService makes the object, InitNetwork starts the layer behind it and
 * ReleaseNetwork stops it; the socket, ping and proxy calls in between pass their arguments
 * straight on and hand back the layer's own result. The class declares no data members, so two
 * instances would drive the same layer. No forwarder checks a pointer or an id before passing it
 * on.
 */
#include "keystone/wnetwork/FWNetwork.h"

#include <new>

// The outer object goes to the base class, and this class keeps no copy of it; the interface
// methods later reach the owner through GetOwner().
CFWNetwork::CFWNetwork(IUnknown* outer) : CFrameUnknown("WNetwork", outer, nullptr) {}

CFWNetwork::~CFWNetwork() = default;

INetworkService* CFWNetwork::CreateService(IUnknown* outer) {
    // With nothrow a failed allocation gives null instead of an exception, so the caller has to
    // test the result. The pointer converts to the INetworkService base; NetworkInterface() is the
    // way from there to IWNetwork.
    return new (std::nothrow) CFWNetwork(outer);
}

HRESULT CFWNetwork::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    // The cast names the IWNetwork base so that the pointer handed on matches the id asked for. A
    // null `out` or any other id goes to the base class, which decides the answer.
    if (out && iid == IID_IWNetwork) return GetComponentInterface(static_cast<IWNetwork*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CFWNetwork::InitNetwork(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp,
                             const char* logPath) {
    // Any result other than WNET_OK becomes false, so the caller learns that the start failed but
    // not with which code.
    return WNET_Init(tcp, udp, maxTcp, maxUdp, logPath) == WNET_OK;
}

void CFWNetwork::ReleaseNetwork() {
    // Ends the layer, not the component: the object and its reference count are left as they are.
    WNET_Release();
}

void CFWNetwork::SetLogLevel(Plenova::LogLevel level) {
    WNET_SetLogLevel(level);
}

void CFWNetwork::SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId) {
    WNET_SetLogInfo(logMgr, loggerId);
}

void CFWNetwork::SetProxy(WNET_PROXY* proxy) {
    WNET_SetProxy(proxy);
}
uint32_t CFWNetwork::TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) {
    return WNET_TestProxy(proxy, host, port);
}
uint32_t CFWNetwork::TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    return WNET_TCP_AddListen(ip, port, notify);
}
uint32_t CFWNetwork::TCP_RemoveListen(uint32_t listenId) {
    return WNET_TCP_RemoveListen(listenId);
}
uint32_t CFWNetwork::TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                 uint64_t user) {
    return WNET_TCP_Connect(ip, port, timeoutMs, notify, user);
}
uint32_t CFWNetwork::TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return WNET_TCP_SetNotify(id, notify);
}
uint32_t CFWNetwork::TCP_PauseRead(uint32_t id, signed char pause) {
    return WNET_TCP_PauseRead(id, pause);
}
uint32_t CFWNetwork::TCP_SetUserData(uint32_t id, uint64_t user) {
    return WNET_TCP_SetUserData(id, user);
}
uint32_t CFWNetwork::TCP_Send(uint32_t id, char* data, int length) {
    return WNET_TCP_Send(id, data, length);
}
WNET_EVENT* CFWNetwork::TCP_PopupMsg(uint32_t id, uint32_t ignored) {
    // The second argument is passed on rather than dropped here. The record comes back as the
    // layer's own pointer, without a wrapper or a copy.
    return WNET_TCP_PopupMsg(id, ignored);
}
uint32_t CFWNetwork::TCP_FreeMsg(uint32_t id, WNET_EVENT* event) {
    return WNET_TCP_FreeMsg(id, event);
}
uint32_t CFWNetwork::TCP_SetParam(uint32_t id, int paramId, void* value, int* length) {
    return WNET_TCP_SetParam(id, paramId, value, length);
}
uint32_t CFWNetwork::TCP_GetParam(uint32_t id, int paramId, void* value, int* length) {
    return WNET_TCP_GetParam(id, paramId, value, length);
}
uint32_t CFWNetwork::TCP_Close(uint32_t id) {
    return WNET_TCP_Close(id);
}
uint32_t CFWNetwork::UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    return WNET_UDP_Create(ip, port, notify, user);
}
uint32_t CFWNetwork::UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return WNET_UDP_SetNotify(id, notify);
}
uint32_t CFWNetwork::UDP_SetUserData(uint32_t id, uint64_t user) {
    return WNET_UDP_SetUserData(id, user);
}
uint32_t CFWNetwork::UDP_JoinGroup(uint32_t id, uint32_t group) {
    return WNET_UDP_JoinGroup(id, group);
}
uint32_t CFWNetwork::UDP_LeaveGroup(uint32_t id, uint32_t group) {
    return WNET_UDP_LeaveGroup(id, group);
}
uint32_t CFWNetwork::UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    // A datagram names its destination on each call, so ip and port travel with the data, where
    // TCP_Send needs only the id.
    return WNET_UDP_Send(id, data, length, ip, port);
}
WNET_EVENT* CFWNetwork::UDP_PopupMsg(uint32_t id, uint32_t ignored) {
    return WNET_UDP_PopupMsg(id, ignored);
}
uint32_t CFWNetwork::UDP_FreeMsg(uint32_t id, WNET_EVENT* event) {
    return WNET_UDP_FreeMsg(id, event);
}
uint32_t CFWNetwork::UDP_SetParam(uint32_t id, int paramId, void* value, int* length) {
    return WNET_UDP_SetParam(id, paramId, value, length);
}
uint32_t CFWNetwork::UDP_GetParam(uint32_t id, int paramId, void* value, int* length) {
    return WNET_UDP_GetParam(id, paramId, value, length);
}
uint32_t CFWNetwork::UDP_Close(uint32_t id) {
    return WNET_UDP_Close(id);
}
uint32_t CFWNetwork::Ping(uint32_t ip, WBASE_NOTIFY* notify) {
    return WNET_Ping(ip, notify);
}
uint32_t CFWNetwork::GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) {
    return WNET_GetPingResult(ip, minimum, maximum, average);
}
uint32_t CFWNetwork::RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    return WNET_RemovePing(ip, notify);
}
WNET_EVENT* CFWNetwork::TCP_AllocMsg() {
    return WNET_TCP_AllocMsg();
}
WNET_EVENT* CFWNetwork::UDP_AllocMsg() {
    return WNET_UDP_AllocMsg();
}
uint32_t CFWNetwork::GetProxy(WNET_PROXY* proxy) {
    return WNET_GetProxy(proxy);
}
