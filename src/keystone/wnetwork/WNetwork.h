// The socket layer's public surface: event and proxy records, codes, parameter ids and the
// WNET_ functions. Every socket is named by an id; its events are announced through the
// owner's WBASE_NOTIFY on a socket-layer thread and popped by the owner on its own thread.
#pragma once

#include <cstdint>

#include "keystone/baselib/PNLogTypes.h"
#include "keystone/baselib/WNotify.h"

namespace WBASELIB {
class WBuffer;
}
namespace Plenova {
class ILogMgr;
}

// One event of one socket. Whoever pops it owns it until TCP_FreeMsg / UDP_FreeMsg.
struct WNET_EVENT {
    uint32_t event;             // event code (WNET_EVENT_*)
    uint32_t sockId;            // the socket (0x1006: the new TCP socket; 0x1007: the listening descriptor)
    uint8_t* data;              // received bytes, null when none
    uint32_t dataLen;           // bytes at data
    uint32_t remoteIp;          // network byte order, 0 where there is none
    uint32_t localIp;           // network byte order
    uint16_t remotePort;        // host byte order
    uint16_t localPort;         // host byte order
    uint64_t userData;          // the socket's user value when popped
    WBASELIB::WBuffer* buffer;  // owns the bytes at data; null when none
};

// The process-wide proxy, copied whole by SetProxy / GetProxy.
struct WNET_PROXY {
    uint32_t type;      // WNET_PROXY_*
    char host[32];      // NUL-terminated dotted address or name
    uint16_t port;      // host byte order
    char user[64];      // NUL-terminated, empty for none
    char password[64];  // NUL-terminated, empty for none
};

// Event codes (notification wParam and WNET_EVENT::event).
enum : uint32_t {
    WNET_EVENT_TCP_CONNECTED = 0x1000,
    WNET_EVENT_TCP_CONNECT_FAILED = 0x1001,
    WNET_EVENT_TCP_SEND_COMPLETE = 0x1002,
    WNET_EVENT_TCP_RECV = 0x1003,
    WNET_EVENT_TCP_CLOSED = 0x1005,
    WNET_EVENT_LISTEN_ACCEPTED = 0x1006,
    WNET_EVENT_LISTEN_FAILED = 0x1007,
    WNET_EVENT_UDP_FAILED = 0x1100,
    WNET_EVENT_UDP_RECV = 0x1101,
    WNET_EVENT_PING_RESULT = 0x1200,
};

// Proxy types.
enum : uint32_t {
    WNET_PROXY_NONE = 0x4000,
    WNET_PROXY_HTTP = 0x4001,
    WNET_PROXY_SOCKS4 = 0x4002,
    WNET_PROXY_SOCKS5 = 0x4003,
};

// Parameter ids of TCP_/UDP_SetParam and GetParam.
enum : int {
    WNET_PARAM_SEND_LIMIT = 0x2000,      // bytes queued before a send answers 8
    WNET_PARAM_RECV_LIMIT = 0x2001,      // received bytes held in unpopped events before reading pauses
    WNET_PARAM_IDLE_TIMEOUT = 0x2002,    // TCP: ms without receiving before the socket closes
    WNET_PARAM_MULTICAST_TTL = 0x2003,   // UDP system option
    WNET_PARAM_MULTICAST_LOOP = 0x2004,  // UDP system option
    WNET_PARAM_BROADCAST = 0x2005,       // UDP system option
    WNET_PARAM_ACCEPT_TIMEOUT = 0x2006,  // listen ids: ms a new connection may stay silent
    WNET_PARAM_SYS_SEND_BUF = 0x2007,    // system send buffer size
    WNET_PARAM_SYS_RECV_BUF = 0x2008,    // system receive buffer size
};

// Result codes of the socket layer (small positive numbers, unlike the framework's).
enum : uint32_t {
    WNET_OK = 0,
    WNET_FAILED = 1,
    WNET_OUT_OF_RANGE = 3,
    WNET_NOT_INITIALIZED = 4,
    WNET_INVALID_ARG = 5,
    WNET_OUT_OF_MEMORY = 6,
    WNET_UNKNOWN_PARAM = 7,
    WNET_WOULD_BLOCK = 8,
    WNET_SOCKET_ERROR = 9,
    WNET_NOT_CONNECTED = 16,
    WNET_NOT_STARTED = 17,
};

// Idle time-out value that never closes a socket.
constexpr uint32_t WNET_TIMEOUT_NEVER = 0xFFFFFFFFu;

// Starts the layer; 0 or the code of the failing step. A second call while started answers 0.
uint32_t WNET_Init(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp, const char* logPath);
// Stops and destroys everything WNET_Init made; events and buffers still held become invalid.
uint32_t WNET_Release();
uint32_t WNET_SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId);
uint32_t WNET_SetLogLevel(Plenova::LogLevel level);
uint32_t WNET_SetLogLevel(int level);

void WNET_SetProxy(WNET_PROXY* proxy);
uint32_t WNET_GetProxy(WNET_PROXY* proxy);
uint32_t WNET_TestProxy(WNET_PROXY* proxy, char* host, uint16_t port);

uint32_t WNET_TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify);
uint32_t WNET_TCP_RemoveListen(uint32_t listenId);
uint32_t WNET_TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                          uint64_t user);
uint32_t WNET_TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify);
uint32_t WNET_TCP_PauseRead(uint32_t id, signed char pause);
uint32_t WNET_TCP_SetUserData(uint32_t id, uint64_t user);
uint32_t WNET_TCP_Send(uint32_t id, char* data, int length);
WNET_EVENT* WNET_TCP_PopupMsg(uint32_t id, uint32_t ignored);
uint32_t WNET_TCP_FreeMsg(uint32_t id, WNET_EVENT* event);
WNET_EVENT* WNET_TCP_AllocMsg();
uint32_t WNET_TCP_SetParam(uint32_t id, int paramId, void* value, int* length);
uint32_t WNET_TCP_GetParam(uint32_t id, int paramId, void* value, int* length);
uint32_t WNET_TCP_Close(uint32_t id);

uint32_t WNET_UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user);
uint32_t WNET_UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify);
uint32_t WNET_UDP_SetUserData(uint32_t id, uint64_t user);
uint32_t WNET_UDP_JoinGroup(uint32_t id, uint32_t group);
uint32_t WNET_UDP_LeaveGroup(uint32_t id, uint32_t group);
uint32_t WNET_UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port);
WNET_EVENT* WNET_UDP_PopupMsg(uint32_t id, uint32_t ignored);
uint32_t WNET_UDP_FreeMsg(uint32_t id, WNET_EVENT* event);
WNET_EVENT* WNET_UDP_AllocMsg();
uint32_t WNET_UDP_SetParam(uint32_t id, int paramId, void* value, int* length);
uint32_t WNET_UDP_GetParam(uint32_t id, int paramId, void* value, int* length);
uint32_t WNET_UDP_Close(uint32_t id);

uint32_t WNET_Ping(uint32_t ip, WBASE_NOTIFY* notify);
uint32_t WNET_GetPingResult(uint32_t ip, uint32_t* minimum, uint32_t* maximum, uint32_t* average);
uint32_t WNET_RemovePing(uint32_t ip, WBASE_NOTIFY* notify);
