// The SessionManager module: its registration entry, its one template row (the session
// manager) and the standard entry functions the framework's registry calls.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_SessionManager[];
extern const int32_t g_cComponentTemplates_SessionManager;

// The module's version text, written when a component is created.
extern const char kSessionManagerVersionText[];

extern "C" {

// Fills the basic table (size kComponentDllBasicSize); refuses any other size.
HRESULT PMDll_SessionManager(ComponentDll* table);

HRESULT WDllGetInfo_SessionManager(uint32_t* version, uint32_t* classCount, uint32_t* reserved);
HRESULT WDllGetComponentObject_SessionManager(const ComponentTemplate** rows, int32_t* count);
// 0 when no framework object is alive; the module's logger is then released when this
// module registered it.
HRESULT WDllCanUnloadNow_SessionManager();
// Registers the module's levelled logger "PMNet" (the first registration in the process
// wins) and creates the component from the template table.
HRESULT WDllCreateComponent_SessionManager(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                           IComponentFactory* factory, void** out);

}  // extern "C"
