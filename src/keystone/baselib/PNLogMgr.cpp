#include "keystone/baselib/PNLogMgr.h"

#include "keystone/baselib/PNLogMessage.h"
#include "keystone/baselib/PNLogger.h"
#include "keystone/baselib/PNPlatform.h"
#include "platform/Clock.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace Plenova {

std::atomic<LogMgr*> LogMgr::m_instance{nullptr};
WBASELIB::WLock LogMgr::s_instanceLock;

LogMgr::LogMgr()
    : m_random(uint64_t(platform::clock().wallUs()) ^ uint64_t(reinterpret_cast<uintptr_t>(this))) {
    StartThread();
}

LogMgr::~LogMgr() {
    m_stop.store(true);
    StopThread();
    std::map<int64_t, std::shared_ptr<Logger>> loggers;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        loggers.swap(m_idMap);
        m_nameMap.clear();
        m_levelMap.clear();
    }
    for (auto& entry : loggers) FreeLogger(entry.second);
}

LogMgr* LogMgr::GetInstance() {
    LogMgr* mgr = m_instance.load(std::memory_order_acquire);
    if (mgr) return mgr;
    WBASELIB::WAutoLock guard(&s_instanceLock);
    mgr = m_instance.load(std::memory_order_acquire);
    if (!mgr) {
        mgr = new LogMgr();
        m_instance.store(mgr, std::memory_order_release);
    }
    return mgr;
}

void LogMgr::ReleaseInstance() {
    WBASELIB::WAutoLock guard(&s_instanceLock);
    LogMgr* mgr = m_instance.exchange(nullptr);
    delete mgr;
}

int64_t LogMgr::RegisterLogger(const LoggerParam& param, LogLevel level) {
    const std::string name(param.name, strnlen(param.name, sizeof param.name));
    WBASELIB::WAutoLock guard(&m_lock);
    auto known = m_nameMap.find(name);
    if (known != m_nameMap.end()) return known->second->GetLoggerID();
    if (m_idMap.size() >= kMaxLoggers) return 0;
    std::shared_ptr<Logger> logger = AllocLogger(param);
    if (!logger) return 0;
    const int64_t id = logger->GetLoggerID();
    m_nameMap[name] = logger;
    m_idMap[id] = logger;
    m_levelMap[id] = level;
    return id;
}

int32_t LogMgr::UnregisterLogger(int64_t id) {
    std::shared_ptr<Logger> logger;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_idMap.find(id);
        if (it == m_idMap.end()) return 0;
        logger = it->second;
        m_idMap.erase(it);
        m_levelMap.erase(id);
        for (auto n = m_nameMap.begin(); n != m_nameMap.end(); ++n) {
            if (n->second == logger) {
                m_nameMap.erase(n);
                break;
            }
        }
    }
    // Outside the lock: the logger writes its queued lines while others keep logging.
    FreeLogger(logger);
    return 0;
}

void LogMgr::WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) {
    std::shared_ptr<Logger> logger;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_idMap.find(id);
        if (it == m_idMap.end()) return;
        logger = it->second;
    }
    logger->AppendLog(text, length, level);
}

void LogMgr::SetLogLevel(int64_t id, LogLevel level) {
    if (id == 0) return;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_levelMap.find(id);
    if (it != m_levelMap.end()) it->second = level;
}

LogLevel LogMgr::GetLogLevel(int64_t id) {
    if (id == 0) return LEVEL_FATAL;
    WBASELIB::WAutoLock guard(&m_lock);
    auto it = m_levelMap.find(id);
    return it == m_levelMap.end() ? LEVEL_FATAL : it->second;
}

void LogMgr::SetLogSaveDays(uint32_t days) {
    m_saveDays.store(days);
}

ILogMessage* LogMgr::CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) {
    char identity[kIdentityBytes] = {};
    if (m_hasIdentity.load()) {
        WBASELIB::WAutoLock guard(&m_lock);
        memcpy(identity, m_identity, sizeof identity);
    }
    return new LogMessage(this, id, level, identity, file, line);
}

void LogMgr::SetGlobalIdentity(const char* identity) {
    if (!identity) return;
    WBASELIB::WAutoLock guard(&m_lock);
    size_t n = strnlen(identity, kIdentityBytes - 1);
    memcpy(m_identity, identity, n);
    m_identity[n] = '\0';
    m_hasIdentity.store(n > 0);
}

std::shared_ptr<Logger> LogMgr::AllocLogger(const LoggerParam& param) {
    auto logger = std::make_shared<Logger>();
    WBASELIB::WAutoLock guard(&m_lock);
    int64_t id = 0;
    while (id == 0 || m_idMap.count(id)) {
        uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(logger.get()));
        id = int64_t((address ^ 0x12345678u) * (m_random() % 1000000007u + 1u));
    }
    if (!logger->Initialize(this, id, param)) return nullptr;
    return logger;
}

void LogMgr::FreeLogger(const std::shared_ptr<Logger>& logger) {
    if (logger) logger->Uninit();
}

uint32_t LogMgr::ThreadProcEx() {
    std::string base = CP().modulePath();
    if (base.empty() || base.back() != '/') base += '/';
    base += "log/";
    bool scanned = false;
    uint64_t lastScanMs = 0;
    while (!m_stop.load() && !IsStopping()) {
        uint64_t now = platform::clock().monotonicMs();
        const bool due = !scanned || now - lastScanMs >= kCleanupIntervalMs;
        if (due) {
            RemoveOldFolders(base);
            scanned = true;
            lastScanMs = now;
        }
        ++m_cleanupChecks;
        if (!due && WaitForThreadExit(kCleanupPollMs) == WBASELIB::kThreadWaitStopped) break;
    }
    return 0;
}

void LogMgr::RemoveOldFolders(const std::string& base) {
    std::vector<std::string> names;
    CP().getDirsUnderDir(base, names);
    const int64_t now = int64_t(CP().timeNow());
    const uint32_t saveDays = m_saveDays.load();
    for (const std::string& name : names) {
        int year = 0, month = 0, day = 0;
        if (sscanf(name.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) continue;
        struct tm date {};
        date.tm_year = year - 1900;
        date.tm_mon = month - 1;
        date.tm_mday = day;
        date.tm_isdst = -1;
        time_t midnight = mktime(&date);
        if (midnight == time_t(-1)) continue;
        int64_t days = (now - int64_t(midnight)) / 86400;
        if (days > 0 && days >= int64_t(saveDays)) CP().removeDir((base + name).c_str());
    }
}

ILogMgr* InitPNLog() {
    InitCrossPlatformInterface();
    return LogMgr::GetInstance();
}

void UninitPNLog() {
    LogMgr::ReleaseInstance();
    UninitCrossPlatformInterface();
}

}  // namespace Plenova
