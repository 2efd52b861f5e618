// A component log that keeps the lines written through RealPrintA; installed as the
// process's framework log (g_pFrameLog) while it lives. Header-only: a test that uses it
// links kv_framework, which defines g_pFrameLog.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "keystone/framework/FrameLog.h"

namespace kvtest {

class RecordingLog : public IWLog {
public:
    RecordingLog() { g_pFrameLog.store(this); }
    ~RecordingLog() { g_pFrameLog.store(nullptr); }
    RecordingLog(const RecordingLog&) = delete;
    RecordingLog& operator=(const RecordingLog&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLevel(int) override { return S_OK; }
    HRESULT SetMode(int) override { return S_OK; }
    int GetLevel() override { return 3; }
    int GetMode() override { return 0; }
    const wchar_t* GetName() override { return L"test"; }
    HRESULT PrintW(int, const wchar_t*, ...) override { return S_OK; }
    HRESULT PrintA(int, const char*, ...) override { return S_OK; }
    HRESULT PrintW2(int, const wchar_t*, va_list) override { return S_OK; }
    HRESULT PrintA2(int, const char*, va_list) override { return S_OK; }
    HRESULT RealPrintW(const wchar_t*, ...) override { return S_OK; }
    HRESULT RealPrintA(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const HRESULT hr = RealPrintA2(format, args);
        va_end(args);
        return hr;
    }
    HRESULT RealPrintW2(const wchar_t*, va_list) override { return S_OK; }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char text[4096];
        std::vsnprintf(text, sizeof text, format, args);
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(text);
        return S_OK;
    }

private:
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// A printf-style printer that writes to the framework log when one is installed: for code that
// takes a log function (as the audio libraries do) in place of a log object.
inline void printToFrameLog(const char* format, ...) {
    IWLog* log = g_pFrameLog.load();
    if (!log) return;
    va_list args;
    va_start(args, format);
    log->RealPrintA2(format, args);
    va_end(args);
}

}  // namespace kvtest
