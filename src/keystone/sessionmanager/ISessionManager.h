// The older session interface, kept for clients written against it: the same service as
// ISessionManager2 without raw applications, session parameters, shared UDP ports or
// address-list sorting. The session manager answers both.
#pragma once

#include <cstdint>

#include "keystone/sessionmanager/ISessionManager2.h"

inline constexpr _GUID IID_ISessionManager = {
    0x0290FEBF, 0xB376, 0x4EBD, {0x8B, 0x23, 0x66, 0x4D, 0x03, 0xE4, 0xDD, 0x6B}};

class ISessionManager : public IUnknown {
public:
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // A server listen (AddUdpListen2 / AddTcpListen2 with flag 1); the listen id, 0 on failure.
    virtual uint32_t AddUdpListen(uint32_t ip, uint16_t port) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t listenId) = 0;
    virtual uint32_t AddTcpListen(uint32_t ip, uint16_t port) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t listenId) = 0;
    virtual HRESULT GetAddrLink(char* text, uint32_t* length, signed char flag1, signed char flag2) = 0;
    virtual HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) = 0;
    virtual HRESULT UnRegisterApplication(uint16_t appId) = 0;
    virtual uint16_t CreateSession(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                   WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Send(uint16_t sessionId, char* data, uint32_t length) = 0;
    virtual HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) = 0;
    virtual SESSION_EVENT* GetEvent(uint16_t sessionId) = 0;
    virtual HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT* event) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) = 0;
    virtual HRESULT CloseSession(uint16_t sessionId) = 0;

protected:
    ~ISessionManager() = default;
};
