// The session service as its clients see it: sessions to servers (or from peers) for an
// application id, one payload per packet, and a queue of events per session that the client
// drains on its own thread. Every operation may be called from any thread.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

struct WNET_EVENT;
class IWBuffer;

inline constexpr _GUID CLSID_SessionManager2 = {
    0x33B5D98E, 0xE3AD, 0x4407, {0x83, 0x11, 0x96, 0x0D, 0xE9, 0x59, 0x1D, 0x2A}};
inline constexpr _GUID IID_ISessionManager2 = {
    0xA413E359, 0xE79F, 0x4804, {0xB1, 0x66, 0x34, 0xB7, 0x7E, 0xD2, 0x0D, 0x2F}};

// 0: numbered, acknowledged and resent (TCP only); 1: unnumbered (UDP or TCP).
enum SESSIONTYPE : uint32_t {
    SESSIONTYPE_CONTROL = 0,
    SESSIONTYPE_MEDIA = 1,
};

// Event codes of SESSION_EVENT::type.
enum : uint32_t {
    SESSION_EVENT_ACCEPTED = 4096,      // a peer opened a session to a registered application
    SESSION_EVENT_CREATED = 4097,       // a session from CreateSession is connected
    SESSION_EVENT_CREATEFAILED = 4098,  // no server of the address link could be reached
    SESSION_EVENT_CLOSED = 4099,        // closed by the peer or not kept alive
    SESSION_EVENT_DATA = 4100,          // one received payload
    SESSION_EVENT_RECONNECTING = 4101,  // connection lost; being reconnected
    SESSION_EVENT_RECONNECTED = 4102,   // data flows again
    SESSION_EVENT_WRITABLE = 4103,      // Send may be tried again after it answered E_PENDING
};

// Send's answer when the session's reliable send window is full: keep the data and send it
// again after SESSION_EVENT_WRITABLE.
constexpr HRESULT SESSION_E_WOULDBLOCK = E_PENDING;
// The session has no socket.
constexpr HRESULT SESSION_E_NOSOCKET = static_cast<HRESULT>(0x80070006u);
// Largest payloads Send takes: a packet's 16-bit size field counts the 5-byte header and, on
// control sessions, the 2-byte sequence number. A larger one is answered E_INVALIDARG.
constexpr uint32_t kSessionMaxControlPayload = 65528;
constexpr uint32_t kSessionMaxMediaPayload = 65530;

// What GetEvent hands out; valid until it is given back with FreeEvent.
struct SESSION_EVENT {
    uint32_t type;
    uint16_t sessionId;
    uint8_t* data;     // SESSION_EVENT_DATA: the received payload; null otherwise
    uint32_t dataLen;  // SESSION_EVENT_DATA: payload length; 0 otherwise
    uint64_t userData1;
    uint64_t userData2;
};

// The record the manager queues: the event followed by what keeps its data alive.
struct SESSION_EVENT2 : SESSION_EVENT {
    uint32_t sockId;
    uint8_t transport;     // 1 TCP
    WNET_EVENT* netEvent;  // holds the data, or null
    IWBuffer* buffer;      // holds the data, or null
    uint32_t userGeneration;  // the session's user values in the event are of this setting
};

// Session states of SESSIONINFO::state.
enum : uint32_t {
    SESSION_STATE_CONNECTING = 0,
    SESSION_STATE_CREATED = 1,
    SESSION_STATE_WAITPEER = 2,
    SESSION_STATE_RECONNECTING = 3,
    SESSION_STATE_CLOSED = 4,
};

struct SESSIONINFO {
    uint32_t sessionType;
    uint32_t tcp;
    uint32_t localIp;
    uint16_t localPort;
    uint32_t remoteIp;
    uint16_t remotePort;
    uint32_t state;
};

// One candidate of a parsed address link.
struct SESSIONSRVADDRITEM {
    uint32_t ip;  // network order
    uint16_t port;
    uint16_t addrType;  // 1 TCP, 2 UDP, 4 HTTP
};

// Registration of a raw application: traffic on the listening sockets that begins with
// the pattern goes to it instead of the session protocol.
struct SESSIONRAWAPP {
    uint8_t pattern[32];
    uint32_t patternLen;  // at most 32
    uint8_t exact;        // 1: bytewise; 0: text ignoring case
    uint8_t tcp;
    uint8_t udp;
};

class ISessionManager2 : public IUnknown {
public:
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // Listens answer the new listen id, 0 on failure.
    virtual uint32_t AddUdpListen2(uint32_t ip, uint16_t port, signed char flag) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t listenId) = 0;
    virtual uint32_t AddTcpListen2(uint32_t ip, uint16_t port, signed char flag) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t listenId) = 0;
    virtual HRESULT GetAddrLink(char* text, uint32_t* length, signed char flag1, signed char flag2) = 0;
    virtual HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) = 0;
    virtual HRESULT UnRegisterApplication(uint16_t appId) = 0;
    // Answers the new raw application id, 0 on failure.
    virtual uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT UnRegisterRawApplication(uint32_t rawAppId) = 0;
    virtual WNET_EVENT* GetRawEvent(uint32_t rawAppId) = 0;
    virtual HRESULT FreeRawEvent(uint32_t rawAppId, WNET_EVENT* event) = 0;
    // Answers the new session id at once (0 when it could not be set up); the outcome of
    // the connection arrives later as SESSION_EVENT_CREATED or SESSION_EVENT_CREATEFAILED.
    virtual uint16_t CreateSession(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                   WBASE_NOTIFY* notify) = 0;
    // Copies the payload into a new packet: 0 when queued, E_FAIL for an unknown or
    // unconnected session, SESSION_E_WOULDBLOCK when the send window is full, E_OUTOFMEMORY
    // when no buffer can be had, E_INVALIDARG above kSessionMaxControlPayload or
    // kSessionMaxMediaPayload bytes. The caller's bytes may be reused as soon as it returns.
    virtual HRESULT Send(uint16_t sessionId, char* data, uint32_t length) = 0;
    virtual HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) = 0;
    // The oldest queued event, null when none; give it back with FreeEvent.
    virtual SESSION_EVENT* GetEvent(uint16_t sessionId) = 0;
    virtual HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT* event) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) = 0;
    virtual HRESULT SetSessionParam(uint16_t sessionId, int paramId, const char* value, int length) = 0;
    virtual HRESULT GetSessionParam(uint16_t sessionId, int paramId, char* value, int* length) = 0;
    // Afterwards no event of the session arrives any more; the id becomes invalid.
    virtual HRESULT CloseSession(uint16_t sessionId) = 0;
    virtual HRESULT SetPreferAddr(uint32_t ip) = 0;
    virtual uint16_t CreateSession2(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                    WBASE_NOTIFY* notify, uint32_t udpListenId) = 0;
    virtual uint16_t CreateSession3(const char* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                    WBASE_NOTIFY* notify, uint32_t udpListenId, signed char shareTcp) = 0;
    // Answers the number of items stored in `*items` (free them with FreeSrvAddrItem), 0 when
    // nothing could be parsed.
    virtual uint32_t ParseAndSortAddrLink(const char* addrLink, uint32_t accept, uint32_t order,
                                          void* reserved, SESSIONSRVADDRITEM** items) = 0;
    virtual HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) = 0;

protected:
    ~ISessionManager2() = default;
};
