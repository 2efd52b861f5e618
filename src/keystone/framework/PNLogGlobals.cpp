/*
 * Publishes one process-wide logger and redirects plain framework log lines into it. Start-up
 * takes the log center from the factory, registers a name and installs the sink last; release
 * removes the sink first. Manager and id are separate atomics, so the sink tests both and writes
 * to stderr if either is unset.
 */
#include "keystone/framework/PNLogGlobals.h"

#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/FrameworkLog.h"

#include <cstdio>

std::atomic<ILogCenter*> g_pn_log_center{nullptr};
std::atomic<Plenova::ILogMgr*> g_pn_log_mgr{nullptr};
std::atomic<int64_t> g_pn_logger_id{0};

namespace {

// FrameworkLog lines carry no source position of their own; they are marked with the hook's.
constexpr const char* kFrameworkLogFile = "FrameworkLog.cpp";

void keystoneSink(void*, int level, const char* text) {
    Plenova::ILogMgr* mgr = g_pn_log_mgr.load();
    const int64_t id = g_pn_logger_id.load();
    if (!mgr || id == 0) {
        fputs(text, stderr);
        return;
    }
    if (mgr->GetLogLevel(id) > level) return;
    Plenova::ILogMessage* msg = mgr->CreateLogMsg(id, Plenova::LogLevel(level), kFrameworkLogFile, 0);
    // The text goes through "%s" so that percent signs in it are not read as format directives.
    Plenova::FillLogMessage(&msg, "%s", text);
    delete msg;
}

}  // namespace

HRESULT FWInitPNLogger(IComponentFactory* factory, const char* name, int mode) {
    if (!factory || !name || g_pn_log_center.load()) return E_FAIL;
    ILogCenter* center = nullptr;
    HRESULT hr = factory->QueryInterface(IID_ILogCenter, reinterpret_cast<void**>(&center));
    if (FAILED(hr)) return hr;
    // The reference from QueryInterface is kept in this global until FWReleasePNLogger releases
    // it.
    g_pn_log_center.store(center);
    g_pn_log_mgr.store(center->GetLogMgr());
    const int64_t id = center->RegisterLogger(name, mode, Plenova::LEVEL_TRACE, nullptr);
    if (id == 0) {
        // The globals are reset so that a later call can try again instead of failing the check at
        // the top.
        g_pn_log_mgr.store(nullptr);
        g_pn_log_center.store(nullptr);
        center->Release();
        return E_INVALIDARG;
    }
    g_pn_logger_id.store(id);
    FRAMEWORKSDK::SetFrameworkLogSink(keystoneSink, nullptr);
    return S_OK;
}

HRESULT FWReleasePNLogger() {
    FRAMEWORKSDK::SetFrameworkLogSink(nullptr, nullptr);
    if (ILogCenter* center = g_pn_log_center.exchange(nullptr)) {
        const int64_t id = g_pn_logger_id.load();
        if (id != 0) center->UnregisterLogger(id);
        center->Release();
    }
    g_pn_logger_id.store(0);
    g_pn_log_mgr.store(nullptr);
    return S_OK;
}
