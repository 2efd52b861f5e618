/*
 * Keeps the registered loggers and routes finished lines to them, while a background thread
 * deletes old dated folders. A log statement first asks GetLogLevel, which probes a table without
 * a lock; it then gets a message from CreateLogMsg, and deleting that message brings the line back
 * through WriteLog. Registration changes happen under m_lock and move a generation counter, which
 * makes threads look up their remembered logger again. The platform table must be in place for the
 * manager's whole life.
 */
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
// Starts at 1 so that a thread's fresh LastLogger, with generation 0, does not match.
std::atomic<uint64_t> LogMgr::s_generation{1};

namespace {
// The logger a thread wrote to last, valid while the generation stands: a statement then
// reaches its logger without the manager's lock.
struct LastLogger {
    const LogMgr* mgr = nullptr;
    int64_t id = 0;
    uint64_t generation = 0;
    // Keeps the logger object alive, even after it is unregistered, until this thread remembers
    // another or ends.
    std::shared_ptr<Logger> logger;
};
thread_local LastLogger t_lastLogger;
}  // namespace

size_t LogMgr::LevelHome(int64_t id) {
    uint64_t h = uint64_t(id) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 40) % kLevelSlots;
}

// Probes slot by slot from the home slot, wrapping from 2047 to 0. Id 0 marks an unused slot and
// ends the search, while tombstones are passed over. Callers must not pass 0, which would match an
// unused slot.
LogMgr::LevelSlot* LogMgr::FindLevelLocked(int64_t id) {
    const size_t home = LevelHome(id);
    for (size_t i = 0; i < kLevelSlots; ++i) {
        LevelSlot& slot = m_levels[(home + i) % kLevelSlots];
        const int64_t at = slot.id.load(std::memory_order_relaxed);
        if (at == id) return &slot;
        if (at == 0) return nullptr;
    }
    return nullptr;
}

void LogMgr::SetLevelLocked(int64_t id, LogLevel level) {
    if (LevelSlot* slot = FindLevelLocked(id)) {
        slot->level.store(level, std::memory_order_relaxed);
        return;
    }
    // At most 1024 loggers share 2048 slots, so a free slot or tombstone turns up. The id's
    // release store comes last: a reader that sees the id also sees its level.
    const size_t home = LevelHome(id);
    for (size_t i = 0; i < kLevelSlots; ++i) {
        LevelSlot& slot = m_levels[(home + i) % kLevelSlots];
        const int64_t at = slot.id.load(std::memory_order_relaxed);
        if (at == 0 || at == kRemovedId) {
            slot.level.store(level, std::memory_order_relaxed);
            slot.id.store(id, std::memory_order_release);
            return;
        }
    }
}

void LogMgr::RemoveLevelLocked(int64_t id) {
    if (LevelSlot* slot = FindLevelLocked(id)) {
        slot->level.store(LEVEL_FATAL, std::memory_order_relaxed);
        // Storing 0 would break the probe chain: if two ids share home 5 and the second sits in
        // slot 6, a search for it would stop at 5.
        slot->id.store(kRemovedId, std::memory_order_release);
    }
}

LogMgr::LogMgr()
    : m_random(uint64_t(platform::clock().wallUs()) ^ uint64_t(reinterpret_cast<uintptr_t>(this))) {
    SetThreadName("LogCleanup");
    StartThread();
}

// The clean-up thread ends first because it uses the members. The loggers are moved out under the
// lock but stopped outside it. Moving the generation keeps a thread's remembered logger from
// matching a new manager made at the same address.
LogMgr::~LogMgr() {
    m_stop.store(true);
    StopThread();
    std::map<int64_t, std::shared_ptr<Logger>> loggers;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        loggers.swap(m_idMap);
        m_nameMap.clear();
        for (LevelSlot& slot : m_levels) slot.id.store(0);
        s_generation.fetch_add(1);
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

// Deletes under the instance lock, so a GetInstance call that finds no manager meanwhile waits
// until the old one is gone.
void LogMgr::ReleaseInstance() {
    WBASELIB::WAutoLock guard(&s_instanceLock);
    LogMgr* mgr = m_instance.exchange(nullptr);
    delete mgr;
}

int64_t LogMgr::RegisterLogger(const LoggerParam& param, LogLevel level) {
    const std::string name(param.name, strnlen(param.name, sizeof param.name));
    // Held through AllocLogger, so two threads registering one name cannot make two loggers. The
    // name is looked up before the limit is tested, so a known name still gets its id when 1024
    // are registered.
    WBASELIB::WAutoLock guard(&m_lock);
    auto known = m_nameMap.find(name);
    if (known != m_nameMap.end()) return known->second->GetLoggerID();
    if (m_idMap.size() >= kMaxLoggers) return 0;
    std::shared_ptr<Logger> logger = AllocLogger(param);
    if (!logger) return 0;
    const int64_t id = logger->GetLoggerID();
    m_nameMap[name] = logger;
    m_idMap[id] = logger;
    SetLevelLocked(id, level);
    s_generation.fetch_add(1, std::memory_order_release);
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
        RemoveLevelLocked(id);
        s_generation.fetch_add(1, std::memory_order_release);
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
    LastLogger& last = t_lastLogger;
    // Read before the lookup: if an unregistration meanwhile moves it from 7 to 8, the logger is
    // remembered under 7 and the next line looks again.
    const uint64_t generation = s_generation.load(std::memory_order_acquire);
    if (last.mgr != this || last.id != id || last.generation != generation || !last.logger) {
        std::shared_ptr<Logger> logger;
        {
            WBASELIB::WAutoLock guard(&m_lock);
            auto it = m_idMap.find(id);
            if (it != m_idMap.end()) logger = it->second;
        }
        if (!logger) return;
        last.mgr = this;
        last.id = id;
        last.generation = generation;
        last.logger = std::move(logger);
    }
    last.logger->AppendLog(text, length, level);
}

void LogMgr::SetLogLevel(int64_t id, LogLevel level) {
    if (id == 0) return;
    WBASELIB::WAutoLock guard(&m_lock);
    if (LevelSlot* slot = FindLevelLocked(id)) slot->level.store(level, std::memory_order_relaxed);
}

LogLevel LogMgr::GetLogLevel(int64_t id) {
    // Both values mark slots without a logger and would match one in the probe below.
    if (id == 0 || id == kRemovedId) return LEVEL_FATAL;
    const size_t home = LevelHome(id);
    for (size_t i = 0; i < kLevelSlots; ++i) {
        const LevelSlot& slot = m_levels[(home + i) % kLevelSlots];
        const int64_t at = slot.id.load(std::memory_order_acquire);
        if (at == id) return LogLevel(slot.level.load(std::memory_order_relaxed));
        if (at == 0) break;
    }
    return LEVEL_FATAL;
}

void LogMgr::SetLogSaveDays(uint32_t days) {
    m_saveDays.store(days);
}

ILogMessage* LogMgr::CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) {
    char identity[kIdentityBytes];
    identity[0] = '\0';
    // The flag spares the lock while no identity is set; the copy is made under the lock so that a
    // concurrent change cannot mix two texts.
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
    // RegisterLogger already holds this lock when it calls here, so the lock must allow the same
    // thread to take it twice.
    WBASELIB::WAutoLock guard(&m_lock);
    int64_t id = 0;
    // The initial 0 forces a first draw. The factor is at least 1, and the product wraps at 64
    // bits and may be negative.
    while (id == 0 || id == kRemovedId || m_idMap.count(id)) {
        uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(logger.get()));
        id = int64_t((address ^ 0x12345678u) * (m_random() % 1000000007u + 1u));
    }
    if (!logger->Initialize(this, id, param)) return nullptr;
    return logger;
}

void LogMgr::FreeLogger(const std::shared_ptr<Logger>& logger) {
    if (logger) logger->Uninit();
}

// The first pass runs at once. After a pass the loop turns without waiting, finds nothing due and
// then waits in steps of 100 ms. The check counter moves after the pass, so a new count means its
// deletions have been attempted.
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
        // Lets mktime work out whether daylight saving applies on that day.
        date.tm_isdst = -1;
        time_t midnight = mktime(&date);
        if (midnight == time_t(-1)) continue;
        int64_t days = (now - int64_t(midnight)) / 86400;
        // Whole days count: a folder whose midnight lies 30 days and 5 hours back gives 30 and
        // goes at the default setting, while 29 days and 23 hours gives 29 and stays. The first
        // test keeps today's folder even with 0 save days.
        if (days > 0 && days >= int64_t(saveDays)) CP().removeDir((base + name).c_str());
    }
}

ILogMgr* InitPNLog() {
    // Comes first because the manager's thread calls CP() as soon as it runs.
    InitCrossPlatformInterface();
    return LogMgr::GetInstance();
}

void UninitPNLog() {
    // Ends the clean-up thread, which uses the table, before the table is removed.
    LogMgr::ReleaseInstance();
    UninitCrossPlatformInterface();
}

}  // namespace Plenova
