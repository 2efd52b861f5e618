/*
 * Builds and tears down what the socket layer shares: the buffer pool, the event pool, the timer
 * manager and the SIGPIPE setting, with helpers for proxy, events, buffers and log. Init creates
 * the parts in that order and sets m_bInitialized last; Release tests each part on its own, so
 * Init also uses it to undo a start that failed halfway. The pool pointers are null outside that
 * span, and the allocation helpers then answer null. Event records may carry a pooled buffer,
 * which FreeEvent gives back together with the record.
 */
#include "keystone/wnetwork/GlobalConfig.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <unistd.h>

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WIPHelper.h"
#include "keystone/baselib/WMemoryAllocator.h"
#include "keystone/baselib/WTime.h"
#include "keystone/baselib/WTimerManager.h"
#include "keystone/wnetwork/ProxyChannel.h"

namespace WNET_NETWORK {

namespace {
// Every byte buffer of the layer: classes of 256 bytes up to 128 KiB, grown 10 at a time.
constexpr uint32_t kBufferAlign = 256;
constexpr uint32_t kBufferMax = 131072;
constexpr uint32_t kBufferBatch = 10;
constexpr uint32_t kEventBatch = 10;
// The level the layer writes at (TRACE).
constexpr Plenova::LogLevel kLayerLogLevel = Plenova::LEVEL_TRACE;
// What SIGPIPE did before the layer started, put back when it stops.
struct sigaction g_previousSigpipe;
}  // namespace

bool CGlobalConfig::m_bInitialized = false;
bool CGlobalConfig::m_bWSAIntialized = false;
WBASELIB::WMemoryAllocator* CGlobalConfig::m_pMemoryAllocator = nullptr;
WBASELIB::WElementAllocator<WNET_EVENT2>* CGlobalConfig::m_pEventAllocator = nullptr;
WBASELIB::WTimerManager* CGlobalConfig::m_pTimerManager = nullptr;
WNET_PROXY CGlobalConfig::m_Proxy = {WNET_PROXY_NONE, {}, 0, {}, {}};
// Atomic because threads may log while SetLogInfo or Release changes it; WNET_WriteLog loads it
// once, so its test and its use see the same pointer.
std::atomic<Plenova::ILogMgr*> CGlobalConfig::m_pLogMgr{nullptr};
std::atomic<int64_t> CGlobalConfig::m_nLoggerId{0};
// Release does not reset the timings, so values set once hold for later starts too.
NetworkTimings CGlobalConfig::m_Timings;

uint32_t CGlobalConfig::Init(signed char, const wchar_t*) {
    // A repeated Init without a Release between changes nothing and answers WNET_OK; timings
    // changed meanwhile are not picked up.
    if (m_bInitialized) return WNET_OK;
    // A write to a peer that has gone must not end the process.
    if (!m_bWSAIntialized) {
        // Installed only while the flag is false: a second call would save SIG_IGN as the previous
        // action and lose the one to put back.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        if (sigaction(SIGPIPE, &ignore, &g_previousSigpipe) == 0) m_bWSAIntialized = true;
    }
    m_pMemoryAllocator = new WBASELIB::WMemoryAllocator();
    if (!m_pMemoryAllocator->Init2(kBufferAlign, kBufferMax, kBufferBatch)) {
        // Release also clears the log hooks, so after a failed start they have to be set again
        // before the next attempt can log.
        Release();
        return WNET_FAILED;
    }
    WNET_LOG("CGlobalConfig::Initialized memory allocator.\n");
    m_pEventAllocator = new WBASELIB::WElementAllocator<WNET_EVENT2>(kEventBatch);
    m_pEventAllocator->SetLimit(m_Timings.eventPoolLimit);
    WNET_LOG("CGlobalConfig::Initialized net event allocator.\n");
    m_pTimerManager =
        new WBASELIB::WTimerManager(m_Timings.timerFinestMs, m_Timings.timerCoarsestMs, nullptr);
    // Both pools exist by the time the timer is started.
    if (!m_pTimerManager->StartTimer(0)) {
        Release();
        return WNET_FAILED;
    }
    WNET_LOG("CGlobalConfig::Started timer manager.\n");
    // Clears the texts and port of an earlier run, as Release resets only the type. A proxy
    // therefore has to be set after Init; one set before is lost here.
    std::memset(&m_Proxy, 0, sizeof m_Proxy);
    m_Proxy.type = WNET_PROXY_NONE;
    m_bInitialized = true;
    return WNET_OK;
}

void CGlobalConfig::Release() {
    if (m_bWSAIntialized) {
        sigaction(SIGPIPE, &g_previousSigpipe, nullptr);
        m_bWSAIntialized = false;
    }
    if (m_pMemoryAllocator) {
        m_pMemoryAllocator->Clear();
        delete m_pMemoryAllocator;
        m_pMemoryAllocator = nullptr;
        WNET_LOG("CGlobalConfig::Cleared memory allocator.\n");
    }
    if (m_pTimerManager) {
        // Stopped before the delete, so that the manager is not destroyed while still running.
        m_pTimerManager->StopTimer();
        delete m_pTimerManager;
        m_pTimerManager = nullptr;
        WNET_LOG("CGlobalConfig::Stoped timer manager.\n");
    }
    if (m_pEventAllocator) {
        m_pEventAllocator->Clear();
        delete m_pEventAllocator;
        m_pEventAllocator = nullptr;
        WNET_LOG("CGlobalConfig::Cleared net event allocator.\n");
    }
    // The hooks go after the pools and the timer manager, so that the lines above still reach the
    // logger.
    m_pLogMgr = nullptr;
    m_nLoggerId = 0;
    m_Proxy.type = WNET_PROXY_NONE;
    m_bInitialized = false;
}

void CGlobalConfig::SetProxy(WNET_PROXY* proxy) {
    if (!proxy) {
        m_Proxy.type = WNET_PROXY_NONE;
        return;
    }
    // The whole struct is copied, so the caller's may go away after the call.
    m_Proxy = *proxy;
    // Texts from outside stay terminated whatever the caller filled in.
    m_Proxy.host[sizeof m_Proxy.host - 1] = '\0';
    m_Proxy.user[sizeof m_Proxy.user - 1] = '\0';
    m_Proxy.password[sizeof m_Proxy.password - 1] = '\0';
}

uint32_t CGlobalConfig::GetProxy(WNET_PROXY* proxy) {
    if (!proxy) return WNET_INVALID_ARG;
    *proxy = m_Proxy;
    return WNET_OK;
}

uint32_t CGlobalConfig::TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) {
    // Checked before the type, so a null host is refused even for WNET_PROXY_NONE, which does not
    // use it.
    if (!proxy || !host) return WNET_INVALID_ARG;
    int fd = -1;
    // The HTTP call needs this argument; the test does not read it afterwards.
    uint32_t scheme = 0;
    switch (proxy->type) {
        case WNET_PROXY_NONE:
            return WNET_OK;
        case WNET_PROXY_HTTP:
            fd = HttpCreateProxyChannel(proxy->host, proxy->port, proxy->user, proxy->password, host, port,
                                        scheme);
            break;
        case WNET_PROXY_SOCKS4:
            fd = Sock4CreateProxyChannel(proxy->host, proxy->port, host, port);
            break;
        case WNET_PROXY_SOCKS5:
            fd = Sock5CreateTcpProxyChannel(proxy->host, proxy->port, proxy->user, proxy->password, host,
                                            port);
            break;
        default:
            return WNET_FAILED;
    }
    if (fd == -1) return WNET_FAILED;
    // The open descriptor only proves that the channel could be made; without the close each
    // successful test would leak one.
    close(fd);
    return WNET_OK;
}

void CGlobalConfig::SetLogInfo(Plenova::ILogMgr* logMgr, int64_t loggerId) {
    m_pLogMgr = logMgr;
    m_nLoggerId = loggerId;
}

// Lines follow the logger's level in the log manager; the layer keeps no level of its own.
void CGlobalConfig::SetLogLevel(Plenova::LogLevel) {}
void CGlobalConfig::SetLogLevel(int) {}

void CGlobalConfig::SetTimings(const NetworkTimings& timings) {
    m_Timings = timings;
}

WNET_EVENT2* CGlobalConfig::AllocEvent() {
    WBASELIB::WElementAllocator<WNET_EVENT2>* pool = m_pEventAllocator;
    if (!pool) return nullptr;
    WNET_EVENT2* ev = pool->Alloc();
    // Clears only the WNET_EVENT part; pNext of the pooled form stays untouched.
    if (ev) std::memset(static_cast<WNET_EVENT*>(ev), 0, sizeof(WNET_EVENT));
    return ev;
}

void CGlobalConfig::FreeEvent(WNET_EVENT* event) {
    if (!event) return;
    // The buffer goes back before the record does, because the record may be handed out again as
    // soon as it is in the pool.
    if (event->buffer) {
        event->buffer->Release();
        event->buffer = nullptr;
    }
    event->data = nullptr;
    event->dataLen = 0;
    // The downcast holds only for records that came from AllocEvent; a plain WNET_EVENT has no
    // pNext.
    if (m_pEventAllocator) m_pEventAllocator->Free(static_cast<WNET_EVENT2*>(event));
}

bool WNET_Notify(uint32_t sockId, int event, WBASE_NOTIFY* notify) {
    if (!notify) return false;
    // The id is unsigned, so it widens without a sign: 0x80000000 arrives as 2147483648, not as a
    // negative number.
    if (WBASELIB::DeliverNotify(*notify, static_cast<uint64_t>(event), static_cast<int64_t>(sockId)) != 0)
        return true;
    WNET_LOG("WNET_Notify:Failed to notify event,eventtype = %d,sock = %d,error = %d.\n", event,
             static_cast<int>(sockId), errno);
    return false;
}

void WNET_WriteLog(const char* file, int line, const char* format, ...) {
    Plenova::ILogMgr* mgr = CGlobalConfig::m_pLogMgr.load();
    int64_t id = CGlobalConfig::m_nLoggerId.load();
    // A logger set above the layer's level drops the line before any message is made: with the
    // layer at 2, a logger at 3 stays silent and one at 2 lets it through.
    if (!mgr || id == 0 || mgr->GetLogLevel(id) > kLayerLogLevel) return;
    Plenova::ILogMessage* msg = mgr->CreateLogMsg(id, kLayerLogLevel, file, static_cast<uint32_t>(line));
    if (!msg) return;
    va_list args;
    va_start(args, format);
    msg->Fill(format, args);
    va_end(args);
    delete msg;
}

IpText IpToText(uint32_t ip) {
    IpText t{};
    WBASELIB::IPToString(ip, t.text);
    return t;
}

uint32_t NowMs() {
    // Unsigned differences stay right across the wrap: from 4294967290 to 5 is 11 ms.
    return WBASELIB::GetTickCount();
}

WBASELIB::WBuffer* AllocBuffer(uint32_t size) {
    WBASELIB::WMemoryAllocator* pool = CGlobalConfig::m_pMemoryAllocator;
    // A missing pool and an exhausted one look the same to the caller: null.
    return pool ? pool->Alloc(size) : nullptr;
}

uint8_t* BufferBytes(WBASELIB::WBuffer* buffer) {
    return buffer->GetBuffer();
}

uint32_t BufferLength(WBASELIB::WBuffer* buffer) {
    return buffer->GetDataLen();
}

void SetBufferLength(WBASELIB::WBuffer* buffer, uint32_t length) {
    buffer->SetDataLen(length);
}

void ReleaseBuffer(WBASELIB::WBuffer* buffer) {
    if (buffer) buffer->Release();
}

}  // namespace WNET_NETWORK
