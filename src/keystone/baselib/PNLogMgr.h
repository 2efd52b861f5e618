// The process-wide manager of the levelled log: registered loggers by name and by id with
// one level each, routing of finished lines to their logger, and a clean-up thread that
// deletes, hourly, the dated folders under the module folder's "log/" older than the save days.
//
// Threads: every ILogMgr operation may be called from any thread. GetInstance and
// ReleaseInstance are serialised by a lock of their own; no thread may log across
// ReleaseInstance.
#pragma once

#include "keystone/baselib/PNLog.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace Plenova {

class Logger;

class LogMgr : public ILogMgr, public WBASELIB::WThread {
public:
    // Registrations beyond this many are refused.
    static constexpr size_t kMaxLoggers = 1024;
    static constexpr uint32_t kDefaultSaveDays = 30;
    static constexpr uint64_t kCleanupIntervalMs = 3600ull * 1000;
    // How often the clean-up thread looks at the time and at its stop flag.
    static constexpr uint32_t kCleanupPollMs = 100;
    static constexpr size_t kIdentityBytes = 512;

    int64_t RegisterLogger(const LoggerParam& param, LogLevel level) override;
    int32_t UnregisterLogger(int64_t id) override;
    void WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) override;
    void SetLogLevel(int64_t id, LogLevel level) override;
    LogLevel GetLogLevel(int64_t id) override;
    void SetLogSaveDays(uint32_t days) override;
    ILogMessage* CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) override;
    void SetGlobalIdentity(const char* identity) override;

    // Makes and starts a logger with a fresh id; null when it cannot run. Loggers are made on
    // demand and live until the last line that reached them has been handed over.
    virtual std::shared_ptr<Logger> AllocLogger(const LoggerParam& param);
    // Stops the logger after its queued lines are written.
    virtual void FreeLogger(const std::shared_ptr<Logger>& logger);

    uint32_t ThreadProcEx() override;
    ~LogMgr() override;

    // The single manager, made on first use.
    static LogMgr* GetInstance();
    // Destroys the manager (every logger writes its queued lines first); a later
    // GetInstance makes a new one.
    static void ReleaseInstance();

    // How often the clean-up thread has looked at the time (any thread): a test waits for a
    // new look to know that a due or not-yet-due pass has been decided.
    uint64_t CleanupChecks() const { return m_cleanupChecks.load(); }

private:
    LogMgr();
    // One pass of the clean-up over `base` (ending with '/').
    void RemoveOldFolders(const std::string& base);

    // The levels, read without a lock by every statement: open addressing over the ids, an
    // entry written (under m_lock) level first and id last. A removed entry keeps its place
    // as a tombstone, which a later registration reuses.
    static constexpr size_t kLevelSlots = 2 * kMaxLoggers;
    static constexpr int64_t kRemovedId = INT64_MIN;
    struct LevelSlot {
        std::atomic<int64_t> id{0};
        std::atomic<int> level{LEVEL_FATAL};
    };
    static size_t LevelHome(int64_t id);
    // The slot of a registered id; null when none (m_lock held).
    LevelSlot* FindLevelLocked(int64_t id);
    void SetLevelLocked(int64_t id, LogLevel level);
    void RemoveLevelLocked(int64_t id);

    std::map<std::string, std::shared_ptr<Logger>> m_nameMap;
    std::map<int64_t, std::shared_ptr<Logger>> m_idMap;
    LevelSlot m_levels[kLevelSlots];
    std::atomic<uint32_t> m_saveDays{kDefaultSaveDays};
    std::atomic<uint64_t> m_cleanupChecks{0};
    std::atomic<bool> m_stop{false};
    char m_identity[kIdentityBytes] = {};
    std::atomic<bool> m_hasIdentity{false};
    std::mt19937_64 m_random;
    WBASELIB::WLock m_lock;

    static std::atomic<LogMgr*> m_instance;
    static WBASELIB::WLock s_instanceLock;
    // Moves on every registration and unregistration of any manager: a thread's last
    // looked-up logger is reused while it stands.
    static std::atomic<uint64_t> s_generation;
};

// Installs the platform table and the writer factory, then returns the manager.
ILogMgr* InitPNLog();
// Destroys the manager, then removes the writer factory and the table.
void UninitPNLog();

}  // namespace Plenova
