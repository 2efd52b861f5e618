// How a module gets its component log. The process-wide log `g_pFrameLog` is named by the
// first FWInitLogger call (the application's); later calls log into the same object:
//
//     FWInitLogger(factory, L"Korvani", 3, 2);
//     if (IWLog* log = g_pFrameLog) log->RealPrintA("joined %s\n", room);
//
// A named log kept by the caller: FWInitExLogger(factory, L"avnet", 3, 2, &m_log), released
// with FWReleaseExLogger(m_log).
#pragma once

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/IWLog.h"

#include <atomic>

extern std::atomic<IWLog*> g_pFrameLog;

// Allocates the log `name` through the factory's IWLogAllocator into `*out`.
// 0x80004005 for a null factory or name; otherwise the code of the failing step, or 0.
HRESULT FWInitExLogger(IComponentFactory* factory, const wchar_t* name, int level, int mode, IWLog** out);
HRESULT FWInitExLogger2(IComponentFactory* factory, const wchar_t* name, int level, int mode,
                        signed char flag, IWLog** out);
// Sets g_pFrameLog once; later calls return 0 and change nothing.
HRESULT FWInitLogger(IComponentFactory* factory, const wchar_t* name, int level, int mode);
HRESULT FWInitLogger2(IComponentFactory* factory, const wchar_t* name, int level, int mode, signed char flag);
// Drops the reference of g_pFrameLog and clears it; returns 0.
HRESULT FWReleaseLogger();
// Drops the reference of `log` (may be null); returns 0.
HRESULT FWReleaseExLogger(IWLog* log);
