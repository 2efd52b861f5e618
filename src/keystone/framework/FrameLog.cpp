/*
 * Obtains logs from the factory's allocator and manages one shared log pointer. Both shared
 * initialisers return early when a log is set; otherwise they allocate through the matching
 * caller-owned variant and try to publish the result. The pointer holds the allocated reference
 * until FWReleaseLogger drops it.
 */
#include "keystone/framework/FrameLog.h"

#include "keystone/framework/FrameworkIds.h"

std::atomic<IWLog*> g_pFrameLog{nullptr};

namespace {

// The allocator is borrowed for one call: the reference gained from QueryInterface is released
// whether or not the allocation succeeds. Any success code is reduced to S_OK.
template <typename AllocFn>
HRESULT withAllocator(IComponentFactory* factory, const wchar_t* name, AllocFn alloc) {
    if (!factory || !name) return E_FAIL;
    IWLogAllocator* allocator = nullptr;
    HRESULT hr = factory->QueryInterface(IID_IWLogAllocator, reinterpret_cast<void**>(&allocator));
    if (FAILED(hr)) return hr;
    hr = alloc(allocator);
    allocator->Release();
    return FAILED(hr) ? hr : S_OK;
}

// Publishes a newly allocated process-wide log, or drops it when another caller was first.
HRESULT publishFrameLog(HRESULT hr, IWLog* log) {
    if (FAILED(hr)) return hr;
    IWLog* none = nullptr;
    // The exchange succeeds only while the pointer is null. Two callers can both pass the early
    // check and allocate, so the loser releases its own log.
    if (!g_pFrameLog.compare_exchange_strong(none, log)) log->Release();
    return S_OK;
}

}  // namespace

HRESULT FWInitExLogger(IComponentFactory* factory, const wchar_t* name, int level, int mode, IWLog** out) {
    return withAllocator(factory, name, [&](IWLogAllocator* a) { return a->Alloc(name, level, mode, out); });
}

HRESULT FWInitExLogger2(IComponentFactory* factory, const wchar_t* name, int level, int mode,
                        signed char flag, IWLog** out) {
    return withAllocator(factory, name,
                         [&](IWLogAllocator* a) { return a->Alloc2(name, level, mode, flag, out); });
}

HRESULT FWInitLogger(IComponentFactory* factory, const wchar_t* name, int level, int mode) {
    if (g_pFrameLog.load()) return S_OK;
    IWLog* log = nullptr;
    HRESULT hr = FWInitExLogger(factory, name, level, mode, &log);
    return publishFrameLog(hr, log);
}

HRESULT FWInitLogger2(IComponentFactory* factory, const wchar_t* name, int level, int mode,
                      signed char flag) {
    if (g_pFrameLog.load()) return S_OK;
    IWLog* log = nullptr;
    HRESULT hr = FWInitExLogger2(factory, name, level, mode, flag, &log);
    return publishFrameLog(hr, log);
}

HRESULT FWReleaseLogger() {
    // Swapping in null first means concurrent calls cannot release the same reference twice.
    if (IWLog* log = g_pFrameLog.exchange(nullptr)) log->Release();
    return S_OK;
}

HRESULT FWReleaseExLogger(IWLog* log) {
    if (log) log->Release();
    return S_OK;
}
