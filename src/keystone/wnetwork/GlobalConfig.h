// Process-wide state of the socket layer: byte-buffer and event pools, the layer's timer
// thread, the proxy setting and the log hooks; event delivery to owners and the layer's log.
// Written by WNET_Init / WNET_Release / WNET_SetProxy / WNET_SetLogInfo on the thread that
// starts and stops the framework; read from every socket-layer thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "keystone/wnetwork/WNetwork.h"

namespace WBASELIB {
class WMemoryAllocator;
class WTimerManager;
template <class T>
class WElementAllocator;
}  // namespace WBASELIB

namespace WNET_NETWORK {

// The pooled form of an event record.
struct WNET_EVENT2 : WNET_EVENT {
    WNET_EVENT2* pNext;
};

// Time constants and pool limits of the layer; tests change them before WNET_Init.
struct NetworkTimings {
    uint32_t timerFinestMs = 10000;  // the layer's timer thread: finest and coarsest level
    uint32_t timerCoarsestMs = 10000;
    uint32_t checkPeriodMs = 30000;  // idle check of TCP sockets, re-announce of UDP closes
    uint32_t pollWaitMs = 10;        // longest wait of a worker or the accept thread per pass
    uint32_t eventPoolLimit = 0;     // event records ever made, 0: no limit (tests make it tiny)
};

class CGlobalConfig {
public:
    static bool m_bInitialized;
    static bool m_bWSAIntialized;  // SIGPIPE is being ignored
    static WBASELIB::WMemoryAllocator* m_pMemoryAllocator;
    static WBASELIB::WElementAllocator<WNET_EVENT2>* m_pEventAllocator;
    static WBASELIB::WTimerManager* m_pTimerManager;
    static WNET_PROXY m_Proxy;
    static std::atomic<Plenova::ILogMgr*> m_pLogMgr;
    static std::atomic<int64_t> m_nLoggerId;
    static NetworkTimings m_Timings;

    static uint32_t Init(signed char runserver, const wchar_t* logPath);
    static void Release();
    static void SetProxy(WNET_PROXY* proxy);
    static uint32_t GetProxy(WNET_PROXY* proxy);
    static uint32_t TestProxy(WNET_PROXY* proxy, char* host, uint16_t port);
    static void SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId);
    static void SetLogLevel(Plenova::LogLevel level);
    static void SetLogLevel(int level);

    // Replaces the time constants; takes effect at the next WNET_Init.
    static void SetTimings(const NetworkTimings& timings);

    // A zeroed record from the event pool, or null before Init.
    static WNET_EVENT2* AllocEvent();
    // Releases the record's buffer and returns the record to the pool; null is accepted.
    static void FreeEvent(WNET_EVENT* event);
};

// Delivers (event, sockId) to `notify`; true when the target took it.
bool WNET_Notify(uint32_t sockId, int event, WBASE_NOTIFY* notify);

// Writes one line at level 2 through the log hooks, when they are set and the logger's
// level lets it through.
void WNET_WriteLog(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Dotted text of an IPv4 address in network byte order.
struct IpText {
    char text[16];
};
IpText IpToText(uint32_t ip);

// Milliseconds of the layer's clock (wraps at 2^32).
uint32_t NowMs();

// Byte buffers of the layer's pool.
WBASELIB::WBuffer* AllocBuffer(uint32_t size);  // null when the pool has none
uint8_t* BufferBytes(WBASELIB::WBuffer* buffer);
uint32_t BufferLength(WBASELIB::WBuffer* buffer);  // data length
void SetBufferLength(WBASELIB::WBuffer* buffer, uint32_t length);
void ReleaseBuffer(WBASELIB::WBuffer* buffer);  // null is accepted

}  // namespace WNET_NETWORK

#define WNET_LOG(...) ::WNET_NETWORK::WNET_WriteLog(__FILE__, __LINE__, __VA_ARGS__)
