// The FileManager module: its registration entry, its one template row (the document-library
// component "FileManager") and the standard entry functions the framework's registry calls.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_FileManager[];
extern const int32_t g_cComponentTemplates_FileManager;

extern "C" {

// Fills the basic table (size kComponentDllBasicSize, 40): 0x80004003 for none, 0x80004005
// and nothing filled for another size.
HRESULT PMDll_FileManager(ComponentDll* table);

HRESULT WDllGetInfo_FileManager(uint32_t* version, uint32_t* componentCount, uint32_t* third);
HRESULT WDllGetComponentObject_FileManager(const ComponentTemplate** rows, int32_t* count);
HRESULT WDllCanUnloadNow_FileManager();
// Sets up the module's log "filemanager" and creates the component from the template table.
HRESULT WDllCreateComponent_FileManager(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                        IComponentFactory* factory, void** out);

}  // extern "C"
