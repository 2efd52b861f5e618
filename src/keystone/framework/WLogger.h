// One component log: "<name>  :  <text>" pieces in <folder>log/YYYY-MM-DD/<name>-HH-MM-SS.log,
// preceded by a time line whenever the second changes; a new file at each day change and
// above 10 MiB. Made and destroyed only by its allocator; Release never destroys it.
//
// Threads: any thread may print; each print takes the log's own lock for its time line,
// prefix and text.
#pragma once

#include "keystone/baselib/WLock.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/IWLog.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

class WLogAllocator;

// "<log path>/log/" when the log path is set, else "<data folder>log/".
std::string ComponentLogFolder(const std::wstring& logPath);

class WLogger : public IWLog, public FRAMEWORKSDK::CFrameUnknown {
public:
    // A new file is started once this many bytes went into the current one.
    static constexpr uint32_t kFileLimit = 0xA00000;

    WLogger(WLogAllocator* allocator, const wchar_t* name, int level, int mode, signed char flag,
            const std::wstring& logPath);
    ~WLogger() override;
    WLogger(const WLogger&) = delete;
    WLogger& operator=(const WLogger&) = delete;

    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    // Counts down only: the allocator deletes its logs when it is destroyed.
    uint32_t NonDelegatingRelease() override;
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT SetLevel(int level) override;
    HRESULT SetMode(int mode) override;
    int GetLevel() override { return m_level.load(); }
    int GetMode() override { return m_mode; }
    const wchar_t* GetName() override { return m_name.c_str(); }
    HRESULT PrintW(int level, const wchar_t* format, ...) override;
    HRESULT PrintA(int level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    HRESULT PrintW2(int level, const wchar_t* format, va_list args) override;
    HRESULT PrintA2(int level, const char* format, va_list args) override;
    HRESULT RealPrintW(const wchar_t* format, ...) override;
    HRESULT RealPrintA(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    HRESULT RealPrintW2(const wchar_t* format, va_list args) override;
    HRESULT RealPrintA2(const char* format, va_list args) override;

private:
    // Under the lock: the time line when the second changed, the prefix, then `text`.
    void PrintText(const char* text);
    void ReallyPrintLine(const char* piece);
    void OpenFile();
    void CloseFile();

    [[maybe_unused]] WLogAllocator* m_allocator;
    std::wstring m_name;
    std::string m_narrowName;
    std::string m_prefix;
    std::atomic<int> m_level;
    int m_mode;
    bool m_debugOut = false;
    bool m_fileOut = false;
    bool m_consoleOut = false;
    // The extra flag of Alloc2; kept, with no effect on this platform.
    [[maybe_unused]] signed char m_flag;
    std::wstring m_logPath;
    FILE* m_file = nullptr;
    int64_t m_lastTime = 0;
    uint32_t m_written = 0;
    uint32_t m_limit = kFileLimit;
    WBASELIB::WLock m_lock;
};
