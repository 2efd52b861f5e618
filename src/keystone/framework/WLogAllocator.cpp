/*
 * Keeps one logger per name in a map and runs a thread that removes old dated folders. Clients
 * reach the map through Alloc and Alloc2, while the thread shares with them only the lock, the log
 * path, the save days and the stop flag. InitAllocator starts the thread, and ReleaseAllocator or
 * the destructor ends it by setting the flag before stopping it.
 */
#include "keystone/framework/WLogAllocator.h"

#include "keystone/baselib/WDirectory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/PNLogGlobals.h"
#include "keystone/framework/WLogger.h"
#include "platform/Clock.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

WLogAllocator::WLogAllocator(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("LogAllocator", outer, factory) {}

WLogAllocator::~WLogAllocator() {
    {
        // The logs go whatever their reference counts are. The lock is held only for this block,
        // because the clean-up thread takes it too and must be able to finish when it is stopped
        // below.
        WBASELIB::WAutoLock guard(&m_lock);
        for (auto& entry : m_logs) delete entry.second;
        m_logs.clear();
    }
    if (IsStarted()) {
        m_stop.store(true);
        StopThread();
    }
}

HRESULT WLogAllocator::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IWLogAllocator)
        return GetComponentInterface(static_cast<IWLogAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT WLogAllocator::Alloc(const wchar_t* name, int level, int mode, IWLog** out) {
    // The flag is 1 normally and 0 in server mode, so InitAllocator has to run before the first
    // Alloc for the mode to count.
    return Alloc2(name, level, mode, static_cast<signed char>(!m_serverMode), out);
}

HRESULT WLogAllocator::Alloc2(const wchar_t* name, int level, int mode, signed char flag, IWLog** out) {
    if (!name) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_lock);
    // A name seen before gets its existing log, and the level, mode and flag passed now are
    // ignored. A new log copies the current log path, so a later SetLogPath does not move it.
    WLogger*& log = m_logs[name];
    if (!log) log = new WLogger(this, name, level, mode, flag, m_logPath);
    return GetComponentInterface(static_cast<IWLog*>(log), reinterpret_cast<void**>(out));
}

HRESULT WLogAllocator::SetLogSaveDays(int days) {
    // A value outside 1 to 90 is dropped, yet the answer is still S_OK.
    if (days >= kMinSaveDays && days <= kMaxSaveDays) m_saveDays.store(days);
    return S_OK;
}

void WLogAllocator::InitAllocator(bool serverMode) {
    m_serverMode = serverMode;
    // Replaces any value set earlier through SetLogSaveDays.
    m_saveDays.store(serverMode ? 30 : 7);
    // Must be cleared before the thread starts, or its loop would end without a single pass.
    m_stop.store(false);
    SetThreadName("ComponentLog");
    StartThread();
}

void WLogAllocator::SetLogPath(const wchar_t* path) {
    if (!path) return;
    WBASELIB::WAutoLock guard(&m_lock);
    m_logPath = path;
}

void WLogAllocator::ReleaseAllocator() {
    if (!IsStarted()) return;
    m_stop.store(true);
    StopThread();
}

uint32_t WLogAllocator::ThreadProcEx() {
    while (!m_stop.load()) {
        CheckLogSaveDays();
        WBASE_MSG msg{};
        // The hour running out or a message arriving both lead to another pass; only a stop leaves
        // the loop here.
        if (WaitForThreadMsg(kCheckIntervalMs, &msg) == WBASELIB::kThreadWaitStopped) break;
    }
    return 0;
}

void WLogAllocator::CheckLogSaveDays() {
    const int saveDays = m_saveDays.load();
    FW_PN_LOG(Plenova::LEVEL_TRACE, "CheckLogSaveDays,LogSaveDays = %d.\n", saveDays);
    std::wstring logPath;
    {
        // The path is copied so that the slow folder work below runs without blocking Alloc.
        WBASELIB::WAutoLock guard(&m_lock);
        logPath = m_logPath;
    }
    const std::string folder = ComponentLogFolder(logPath);
    std::vector<std::string> names;
    // Names are collected first, so the folder is not changed while it is being read.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        closedir(dir);
    }
    const int64_t now = platform::clock().wallUs() / 1000000;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        int year = 0, month = 0, day = 0;
        // lstat does not follow symbolic links, so a link to a folder is skipped.
        if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (sscanf(name.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) continue;
        // Age comes from the modification time in whole days; the date in the name only has to
        // parse. With 7 save days, 604799 seconds give 6 and the folder stays, 604800 give 7 and
        // it goes.
        const int64_t days = (now - int64_t(st.st_mtime)) / 86400;
        FW_PN_LOG(Plenova::LEVEL_TRACE, "Directory %s diffdays = %d.\n", path.c_str(), int(days));
        if (days >= saveDays) {
            WBASELIB::WRemoveDirectoryEx(path.c_str());
            FW_PN_LOG(Plenova::LEVEL_TRACE, "Remove log directory: %s.\n", path.c_str());
        }
    }
}
