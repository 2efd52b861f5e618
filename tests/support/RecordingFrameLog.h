// Recording component logs for tests. Header-only: a test that uses it
// links kv_framework, which defines g_pFrameLog.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "keystone/framework/FrameLog.h"

namespace kvtest {

// A component log that keeps every line written through RealPrintA/RealPrintW (wide text kept
// as ASCII, other characters as '?'). Name, level and mode are what the code under test reads
// back from the log it was given.
class LineRecordingLog : public IWLog {
public:
    explicit LineRecordingLog(const wchar_t* name = L"test", int level = 3, int mode = 0)
        : name_(name), level_(level), mode_(mode) {}
    LineRecordingLog(const LineRecordingLog&) = delete;
    LineRecordingLog& operator=(const LineRecordingLog&) = delete;
    virtual ~LineRecordingLog() = default;

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    // Lines that begin with `prefix`.
    std::vector<std::string> linesStarting(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
        return out;
    }
    bool has(const std::string& line) {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }
    bool hasLine(const std::string& line) { return has(line); }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }

    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLevel(int) override { return S_OK; }
    HRESULT SetMode(int) override { return S_OK; }
    int GetLevel() override { return level_; }
    int GetMode() override { return mode_; }
    const wchar_t* GetName() override { return name_; }
    HRESULT PrintW(int, const wchar_t*, ...) override { return S_OK; }
    HRESULT PrintA(int, const char*, ...) override { return S_OK; }
    HRESULT PrintW2(int, const wchar_t*, va_list) override { return S_OK; }
    HRESULT PrintA2(int, const char*, va_list) override { return S_OK; }
    HRESULT RealPrintW(const wchar_t* format, ...) override {
        va_list args;
        va_start(args, format);
        const HRESULT hr = RealPrintW2(format, args);
        va_end(args);
        return hr;
    }
    HRESULT RealPrintA(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        const HRESULT hr = RealPrintA2(format, args);
        va_end(args);
        return hr;
    }
    HRESULT RealPrintW2(const wchar_t* format, va_list args) override {
        if (!format) return E_POINTER;
        wchar_t text[4096];
        std::vswprintf(text, 4096, format, args);
        std::string line;
        for (const wchar_t* c = text; *c; ++c) line += static_cast<char>(*c < 128 ? *c : '?');
        add(std::move(line));
        return S_OK;
    }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        if (!format) return E_POINTER;
        char text[4096];
        std::vsnprintf(text, sizeof text, format, args);
        add(text);
        return S_OK;
    }

private:
    void add(std::string line) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(std::move(line));
    }
    const wchar_t* name_;
    int level_;
    int mode_;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// A recording log installed as the process's framework log (g_pFrameLog) while it lives.
class RecordingLog : public LineRecordingLog {
public:
    RecordingLog() { g_pFrameLog.store(this); }
    ~RecordingLog() override { g_pFrameLog.store(nullptr); }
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
