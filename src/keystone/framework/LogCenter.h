// The framework's log configuration service and owner of the levelled log: it starts the
// manager, registers loggers for modules (folder, mode, scrambling), reads per-logger levels
// from "LogConfig.xml" and applies them, calling back the module whose level changed.
//
// Threads: the framework object creates it, calls Init and Uninit and destroys it on the main
// thread; the ILogCenter operations may be called from any thread in between. Its lock is
// always taken before the manager's, never the other way round.
#pragma once

#include "keystone/baselib/PNLogTypes.h"
#include "keystone/baselib/WLock.h"
#include "keystone/framework/FileUpdateMonitor.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/ILogCenter.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

class LogCenter : public FRAMEWORKSDK::CFrameUnknown, public ILogCenter, public IFileUpdateNotify {
public:
    LogCenter(IUnknown* outer, IComponentFactory* factory);
    ~LogCenter() override;
    LogCenter(const LogCenter&) = delete;
    LogCenter& operator=(const LogCenter&) = delete;

    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    Plenova::ILogMgr* GetLogMgr() override { return m_mgr.load(); }
    int64_t RegisterLogger(const char* name, int mode, Plenova::LogLevel level,
                           LogLevelCallback callback) override;
    HRESULT UnregisterLogger(int64_t id) override;
    void OnFileUpdate(const char* path) override;

    // Reads "LogConfig.xml" into the configured levels; false when it cannot be loaded, has no
    // "LogList" or holds a "Log" without "Name" or "Level" (entries before it stay).
    virtual bool ReadLogCfgFile();
    // Applies every configured level that differs from a registered logger's.
    virtual void CheckLogConfig();

    // Starts the levelled log (save days 7, or 30 in server mode), reads `configPath` and keeps
    // `logFolder` (may be empty: the module folder) for the loggers registered later.
    void Init(const char* configPath, const char* logFolder, bool serverMode);
    // Forgets every logger and destroys the levelled log.
    void Uninit();

    // Key the log files of loggers registered later are scrambled with; a setting whose
    // default is Plenova::kDefaultLogScrambleKey.
    void SetScrambleKey(uint8_t key);

private:
    struct LoggerCallBackInfo {
        int64_t id;
        Plenova::LogLevel level;
        LogLevelCallback callback;
    };
    struct LoggerCfg {
        std::string name;  // lower-case
        Plenova::LogLevel level;
        bool operator<(const LoggerCfg& other) const { return name < other.name; }
    };

    std::string m_configPath;
    std::map<std::string, LoggerCallBackInfo> m_loggers;
    std::set<LoggerCfg> m_configured;
    CFileUpdateMonitor m_monitor;
    WBASELIB::WLock m_lock;
    bool m_serverMode = false;
    // Empty, or ending with '/'.
    std::string m_logFolder;
    uint8_t m_scrambleKey = Plenova::kDefaultLogScrambleKey;
    std::atomic<Plenova::ILogMgr*> m_mgr{nullptr};
};
