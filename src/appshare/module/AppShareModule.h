// The AppShare module: its registration entry, its template table (the sharer "VncHostMP"
// and the viewer "VncViewMP"), the standard entry functions the framework's registry calls,
// and the printf-style forwarders into the framework log that the video library is given.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_AppShare[];
extern const int32_t g_cComponentTemplates_AppShare;

// The module's version text, written when a component is created.
extern const char kAppShareVersionText[];

extern "C" {

// Fills the basic table (size kComponentDllBasicSize): 0x80004003 for none, 0x80004005 and
// nothing filled for another size.
HRESULT PMDll_AppShare(ComponentDll* table);

// Writes the module interface version and the count 1; clears the third value.
HRESULT WDllGetInfo_AppShare(uint32_t* version, uint32_t* second, uint32_t* third);
HRESULT WDllGetComponentObject_AppShare(const ComponentTemplate** rows, int32_t* count);
// The framework's answer while framework objects live; otherwise the "vncmp" log is released
// and 0 returned.
HRESULT WDllCanUnloadNow_AppShare();
// Opens the "vncmp" log on the first creation (level 3, to a file), logs the module version
// and creates the component from the template table.
HRESULT WDllCreateComponent_AppShare(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                     IComponentFactory* factory, void** out);

// Pass the format and arguments to the framework log; nothing while it does not exist.
void WVncLogPrintA(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WVncLogPrintW(const wchar_t* format, ...);

}  // extern "C"
