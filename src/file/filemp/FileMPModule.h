// The FileMP module: its registration entry, its one template row (the file-transfer
// component "FileMP") and the standard entry functions the framework's registry calls.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_FileMP[];
extern const int32_t g_cComponentTemplates_FileMP;

extern "C" {

// Fills the basic table (size kComponentDllBasicSize, 40): 0x80004003 for none, 0x80004005
// and nothing filled for another size.
HRESULT PMDll_FileMP(ComponentDll* table);

// Writes the module interface version and the count 1; clears the third value.
HRESULT WDllGetInfo_FileMP(uint32_t* version, uint32_t* componentCount, uint32_t* third);
HRESULT WDllGetComponentObject_FileMP(const ComponentTemplate** rows, int32_t* count);
// 0 once no framework object lives (the components hold the "fileMP" log, FileMPLog.h).
HRESULT WDllCanUnloadNow_FileMP();
// Creates the component from the template table.
HRESULT WDllCreateComponent_FileMP(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                   IComponentFactory* factory, void** out);

}  // extern "C"
