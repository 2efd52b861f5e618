// Hands out component logs by name and deletes, hourly, the dated folders below the log
// folder whose last modification is older than the save days (7, or 30 in server mode).
//
// Threads: the framework object creates it, calls InitAllocator, SetLogPath and
// ReleaseAllocator and destroys it on the main thread; Alloc, Alloc2 and SetLogSaveDays may
// be called from any thread. The clean-up thread works only on folders.
#pragma once

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/IWLog.h"

#include <atomic>
#include <map>
#include <string>

class WLogger;

class WLogAllocator : public IWLogAllocator, public FRAMEWORKSDK::CFrameUnknown, public WBASELIB::WThread {
public:
    static constexpr uint32_t kCheckIntervalMs = 3600000;
    static constexpr int kMinSaveDays = 1;
    static constexpr int kMaxSaveDays = 90;

    WLogAllocator(IUnknown* outer, IComponentFactory* factory);
    // Deletes every log it handed out, then stops the clean-up thread.
    ~WLogAllocator() override;
    WLogAllocator(const WLogAllocator&) = delete;
    WLogAllocator& operator=(const WLogAllocator&) = delete;

    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Alloc(const wchar_t* name, int level, int mode, IWLog** out) override;
    HRESULT Alloc2(const wchar_t* name, int level, int mode, signed char flag, IWLog** out) override;
    HRESULT SetLogSaveDays(int days) override;

    // Save days 7 (30 in server mode), then starts the clean-up thread.
    void InitAllocator(bool serverMode);
    // Folder under which "log/" is kept; empty (the default) means the data folder. Null is ignored.
    void SetLogPath(const wchar_t* path);
    void ReleaseAllocator();
    void Free(WLogger*) {}

    // One clean-up pass; the thread runs one at start and then hourly.
    void CheckLogSaveDays();
    uint32_t ThreadProcEx() override;

private:
    std::map<std::wstring, WLogger*> m_logs;
    WBASELIB::WLock m_lock;
    bool m_serverMode = false;
    std::atomic<bool> m_stop{false};
    std::wstring m_logPath;
    std::atomic<int> m_saveDays{30};
};
