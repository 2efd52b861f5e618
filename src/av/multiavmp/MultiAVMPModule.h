// The WMultiAVMP module: its registration entry, its template table (the one component
// "MultiAVMP") and the standard entry functions the framework's registry calls.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_WMultiAVMP[];
extern const int32_t g_cComponentTemplates_WMultiAVMP;

extern "C" {

// Fills the basic table: 0x80004003 for none, 0x80004005 and nothing filled unless its size
// field is 40.
HRESULT PMDll_WMultiAVMP(ComponentDll* table);
// Version 0x1000001, one class, flags 0; each output only when given.
HRESULT WDllGetInfo_WMultiAVMP(uint32_t* version, uint32_t* count, uint32_t* flags);
HRESULT WDllGetComponentObject_WMultiAVMP(const ComponentTemplate** rows, int32_t* count);
// The framework's non-zero answer while framework objects live; otherwise the "avnet" log
// is released and 0 returned.
HRESULT WDllCanUnloadNow_WMultiAVMP();
// Opens the "avnet" log on the first creation (level 3, to a file) and creates the component
// from the template table.
HRESULT WDllCreateComponent_WMultiAVMP(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                       IComponentFactory* factory, void** out);

}  // extern "C"
