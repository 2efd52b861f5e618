// IWNetwork: the socket layer as a framework service. Each operation forwards to the WNET_
// function of the same name with the same arguments and result (WNetwork.h); the framework
// object hands it out through QueryInterface(IID_IWNetwork) on the component factory.
#pragma once

#include <cstdint>

#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/Unknown.h"
#include "keystone/wnetwork/WNetwork.h"

// Gives callers the socket layer as a reference-counted interface, without linking them to the
// class behind it. A socket is named by a number that the later calls take, events reach its owner
// through a WBASE_NOTIFY target, and event records are fetched and freed by separate calls for TCP
// and UDP. Lifetime runs through the AddRef and Release of IUnknown.
class IWNetwork : public IUnknown {
public:
    // The order of these declarations fixes the virtual table on common ABIs, so a method put in
    // between breaks callers that are not rebuilt.
    virtual void SetProxy(WNET_PROXY* proxy) = 0;
    virtual uint32_t TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) = 0;
    virtual uint32_t TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t TCP_RemoveListen(uint32_t listenId) = 0;
    virtual uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                 uint64_t user) = 0;
    virtual uint32_t TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t TCP_PauseRead(uint32_t id, signed char pause) = 0;
    // Replaces the 64-bit value first given to TCP_Connect, which is wide enough for a pointer.
    virtual uint32_t TCP_SetUserData(uint32_t id, uint64_t user) = 0;
    virtual uint32_t TCP_Send(uint32_t id, char* data, int length) = 0;
    virtual WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t ignored) = 0;
    // Takes the socket id along with the record, unlike TCP_AllocMsg, which names no socket.
    virtual uint32_t TCP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual uint32_t TCP_SetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t TCP_GetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t TCP_Close(uint32_t id) = 0;
    virtual uint32_t UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) = 0;
    virtual uint32_t UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t UDP_SetUserData(uint32_t id, uint64_t user) = 0;
    virtual uint32_t UDP_JoinGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t UDP_LeaveGroup(uint32_t id, uint32_t group) = 0;
    virtual uint32_t UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) = 0;
    virtual WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t ignored) = 0;
    virtual uint32_t UDP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual uint32_t UDP_SetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t UDP_GetParam(uint32_t id, int paramId, void* value, int* length) = 0;
    virtual uint32_t UDP_Close(uint32_t id) = 0;
    virtual uint32_t Ping(uint32_t ip, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average) = 0;
    virtual uint32_t RemovePing(uint32_t ip, WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* TCP_AllocMsg() = 0;
    virtual WNET_EVENT* UDP_AllocMsg() = 0;
    virtual uint32_t GetProxy(WNET_PROXY* proxy) = 0;

protected:
    // Protected and not virtual: outside code cannot delete through an IWNetwork pointer and has
    // to call Release.
    ~IWNetwork() = default;
};
