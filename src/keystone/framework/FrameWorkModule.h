// The framework module: its registration entry, its one template row and the functions that
// create, start, query and destroy the process-wide framework object.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

class CFrameWorkObject;

// The process-wide framework object; null until the first start, null again after release.
extern CFrameWorkObject* g_pFrameWork;

extern const ComponentTemplate g_ComponentTemplates_FrameWork[];
extern const int32_t g_cComponentTemplates_FrameWork;

// The framework module's version text.
extern const char kFrameWorkVersionText[];

extern "C" {

// Fills the whole table (size kComponentDllExtendedSize); refuses any other size.
HRESULT PMDll_FrameWork(ComponentDll* table);

HRESULT DllGetInfo_FrameWork(uint32_t* version, uint32_t* second, uint32_t* third);
HRESULT DllGetComponentObject_FrameWork(const ComponentTemplate** rows, int32_t* count);
HRESULT DllCanUnloadNow_FrameWork();
HRESULT DllCreateComponent_FrameWork(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                     IComponentFactory* factory, void** out);
// Creates the framework object on the first call and starts it; later calls start it only
// when an earlier start failed. The object stays in g_pFrameWork even when the start fails.
HRESULT DllInitFrameWork_FrameWork(int8_t runserver, const wchar_t* componentPath, const wchar_t* logPath);
// Stops and destroys the framework object when there is one; returns 0.
HRESULT DllReleaseFrameWork_FrameWork();
// 0x8000FFFF without a framework object; otherwise its non-delegating QueryInterface.
HRESULT DllGetInterface_FrameWork(const _GUID& iid, void** out);

}  // extern "C"
