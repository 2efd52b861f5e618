// CFWNetwork, the component behind IWNetwork ("WNetwork"). The framework object embeds one
// with itself as the outer object, starts it with InitNetwork and stops it with
// ReleaseNetwork on the thread that starts and stops the framework; the IWNetwork
// operations may be called from any thread.
#pragma once

#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/wnetwork/IWNetwork.h"

// Lets one object serve as the framework's network service and as the IWNetwork interface handed
// to its users. INetworkService carries start, stop and log settings, IWNetwork the socket
// operations, and CFrameUnknown the identity inside an outer object. The three plain IUnknown
// methods go to the owner, while NonDelegatingQueryInterface answers for this part itself.
class CFWNetwork : public IWNetwork, public FRAMEWORKSDK::CFrameUnknown, public INetworkService {
public:
    // Explicit, so that an IUnknown pointer is not turned into a component by an implicit
    // conversion.
    explicit CFWNetwork(IUnknown* outer);
    ~CFWNetwork() override;

    // What the program installs with FWSetNetworkService before starting the framework.
    static INetworkService* CreateService(IUnknown* outer);

    // Asking the owner gives a caller the same answer through IWNetwork as through the outer
    // object; a direct call of the non-delegating form would leave the outer object's interfaces
    // out.
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    // A reference taken through IWNetwork is counted by the owner, since this class has no
    // counter; each AddRef needs its Release there.
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    // Must not call QueryInterface: that goes to the owner, which may come back here and recurse
    // without end.
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // True when WNET_Init answered 0.
    bool InitNetwork(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp,
                     const char* logPath) override;
    void ReleaseNetwork() override;
    // Adds no reference, so a caller that keeps the pointer has to call AddRef itself.
    IUnknown* NetworkInterface() override { return static_cast<IWNetwork*>(this); }
    void SetLogLevel(Plenova::LogLevel level) override;
    void SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId) override;

    // These overrides follow the IWNetwork declarations one for one; `override` makes a signature
    // changed in only one of the two headers a compile error.
    void SetProxy(WNET_PROXY* proxy) override;
    uint32_t TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) override;
    uint32_t TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) override;
    uint32_t TCP_RemoveListen(uint32_t listenId) override;
    uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                         uint64_t user) override;
    uint32_t TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    uint32_t TCP_PauseRead(uint32_t id, signed char pause) override;
    uint32_t TCP_SetUserData(uint32_t id, uint64_t user) override;
    uint32_t TCP_Send(uint32_t id, char* data, int length) override;
    WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t ignored) override;
    uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* event) override;
    uint32_t TCP_SetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t TCP_GetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t TCP_Close(uint32_t id) override;
    uint32_t UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) override;
    uint32_t UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    uint32_t UDP_SetUserData(uint32_t id, uint64_t user) override;
    uint32_t UDP_JoinGroup(uint32_t id, uint32_t group) override;
    uint32_t UDP_LeaveGroup(uint32_t id, uint32_t group) override;
    uint32_t UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) override;
    WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t ignored) override;
    uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* event) override;
    uint32_t UDP_SetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t UDP_GetParam(uint32_t id, int paramId, void* value, int* length) override;
    uint32_t UDP_Close(uint32_t id) override;
    uint32_t Ping(uint32_t ip, WBASE_NOTIFY* notify) override;
    uint32_t GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) override;
    uint32_t RemovePing(uint32_t ip, WBASE_NOTIFY* notify) override;
    WNET_EVENT* TCP_AllocMsg() override;
    WNET_EVENT* UDP_AllocMsg() override;
    uint32_t GetProxy(WNET_PROXY* proxy) override;
};
