/*
 * Links named loggers to levels read from an XML file and keeps the two in step while the program
 * runs. Loggers and configured levels are matched by lower-case name, after a registration and
 * after a successful re-read of a changed file, so either may come first. Both collections sit
 * behind m_lock, which is taken again while already held, so it must be re-entrant. Init has to
 * run before loggers are registered, because without a manager RegisterLogger returns 0.
 */
#include "keystone/framework/LogCenter.h"

#include "keystone/baselib/PNLogMgr.h"
#include "keystone/baselib/WXmlHelper.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/PNLogGlobals.h"

#include <tinyxml.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Room the logger parameters give a folder and a name, terminator included.
constexpr size_t kFolderBytes = 256;
constexpr size_t kNameBytes = 64;

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

LogCenter::LogCenter(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("LogCenter", outer, factory) {}

LogCenter::~LogCenter() {
    Uninit();
}

HRESULT LogCenter::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_ILogCenter) return GetComponentInterface(static_cast<ILogCenter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

void LogCenter::Init(const char* configPath, const char* logFolder, bool serverMode) {
    m_serverMode = serverMode;
    Plenova::ILogMgr* mgr = Plenova::InitPNLog();
    m_mgr.store(mgr);
    if (!configPath || !*configPath || !mgr) return;
    mgr->SetLogSaveDays(serverMode ? 30 : 7);

    {
        // The path is stored before the monitor starts, because a file change leads to
        // ReadLogCfgFile, which reads m_configPath.
        WBASELIB::WAutoLock guard(&m_lock);
        m_configPath = configPath;
    }
    std::string path(configPath);
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    m_monitor.Start(cut == std::string::npos ? "." : path.substr(0, cut).c_str());
    m_monitor.AddFile(configPath, this);

    ReadLogCfgFile();

    // A logger copies the folder when it registers, so one registered before this point does not
    // pick up the new folder.
    if (logFolder) {
        std::string folder(logFolder, strnlen(logFolder, kFolderBytes - 1));
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        WBASELIB::WAutoLock guard(&m_lock);
        m_logFolder = folder;
    }
}

void LogCenter::Uninit() {
    m_monitor.Stop();
    WBASELIB::WAutoLock guard(&m_lock);
    m_loggers.clear();
    m_configured.clear();
    // The exchange lets the destructor call Uninit again after an explicit call: the second time
    // mgr is null and the manager is not torn down twice.
    Plenova::ILogMgr* mgr = m_mgr.exchange(nullptr);
    if (!mgr) return;
    // Statements between here and FWReleasePNLogger do nothing instead of reaching a
    // destroyed manager.
    g_pn_log_mgr.compare_exchange_strong(mgr, nullptr);
    Plenova::UninitPNLog();
}

void LogCenter::SetScrambleKey(uint8_t key) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_scrambleKey = key;
}

int64_t LogCenter::RegisterLogger(const char* name, int mode, Plenova::LogLevel level,
                                  LogLevelCallback callback) {
    if (!name) return 0;
    Plenova::ILogMgr* mgr = m_mgr.load();
    if (!mgr) return 0;
    Plenova::LoggerParam param;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        memcpy(param.folder, m_logFolder.c_str(), std::min(m_logFolder.size(), kFolderBytes - 1));
        param.scrambleKey = m_scrambleKey;
    }
    memcpy(param.name, name, strnlen(name, kNameBytes - 1));
    param.mode = uint32_t(mode);
    param.scramble = !m_serverMode;

    const int64_t id = mgr->RegisterLogger(param, level);
    if (id == 0) {
        FW_PN_LOG(Plenova::LEVEL_TRACE, "Register logger for %s failed", name);
        return 0;
    }
    // The level check runs at once, so a level read earlier from the file takes effect here, and
    // the callback may run with the new id before this method has returned it. Registering a name
    // again, even in another letter case, replaces its entry.
    WBASELIB::WAutoLock guard(&m_lock);
    m_loggers[lowerAscii(name)] = LoggerCallBackInfo{id, level, callback};
    CheckLogConfig();
    return id;
}

HRESULT LogCenter::UnregisterLogger(int64_t id) {
    Plenova::ILogMgr* mgr = m_mgr.load();
    if (id == 0 || !mgr) return S_OK;
    mgr->UnregisterLogger(id);
    WBASELIB::WAutoLock guard(&m_lock);
    for (auto it = m_loggers.begin(); it != m_loggers.end(); ++it) {
        if (it->second.id == id) {
            m_loggers.erase(it);
            break;
        }
    }
    return S_OK;
}

void LogCenter::OnFileUpdate(const char*) {
    if (ReadLogCfgFile()) CheckLogConfig();
}

bool LogCenter::ReadLogCfgFile() {
    WBASELIB::WAutoLock guard(&m_lock);
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, m_configPath.c_str())) {
        FW_PN_LOG(Plenova::LEVEL_FATAL, "Load log config file %s failed.\n", m_configPath.c_str());
        return false;
    }
    // Cleared only after a successful load, so an unreadable file leaves the previous levels in
    // place.
    m_configured.clear();
    TiXmlElement* list = doc.FirstChildElement("LogList");
    if (!list) return false;
    for (TiXmlElement* log = list->FirstChildElement("Log"); log; log = log->NextSiblingElement("Log")) {
        const char* name = log->Attribute("Name");
        const char* levelText = log->Attribute("Level");
        if (!name || !levelText) return false;
        const long value = strtol(levelText, nullptr, 10);
        // Without the range test, 4294967298 in a 64-bit long would narrow to 2; here it becomes
        // 0. Text that does not start with a number also reads as 0.
        int level = value < INT_MIN || value > INT_MAX ? 0 : int(value);
        if (level < Plenova::LEVEL_INFO || level > Plenova::LEVEL_FATAL) {
            FW_PN_LOG(Plenova::LEVEL_ERROR, "Invalid logger level :%d for logger :%s use default level.\n",
                      level, name);
            level = Plenova::LEVEL_TRACE;
        }
        // The set compares names alone and insert does not overwrite, so the first of two entries
        // for one name wins: "Net" at 3 followed by "net" at 4 stays at 3.
        m_configured.insert(LoggerCfg{lowerAscii(name), Plenova::LogLevel(level)});
    }
    return true;
}

void LogCenter::CheckLogConfig() {
    WBASELIB::WAutoLock guard(&m_lock);
    Plenova::ILogMgr* mgr = m_mgr.load();
    if (!mgr) return;
    // A logger whose name has gone from the file is not visited, so it keeps its current level.
    for (const LoggerCfg& cfg : m_configured) {
        auto it = m_loggers.find(cfg.name);
        if (it == m_loggers.end() || it->second.level == cfg.level) continue;
        FW_PN_LOG(Plenova::LEVEL_TRACE, "LogLevel changed %d to %d for %s", int(it->second.level),
                  int(cfg.level), cfg.name.c_str());
        mgr->SetLogLevel(it->second.id, cfg.level);
        // Recorded before the callback, so a nested check finds the levels equal and does not call
        // back again. The callback runs with m_lock held.
        it->second.level = cfg.level;
        if (it->second.callback) it->second.callback(LogCfg{it->second.id, cfg.level});
    }
}
