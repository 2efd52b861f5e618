// The MultiWhiteBoard module: its registration entry, its template table (the whiteboard
// "MultiWhiteBoard" and the screen annotation "ScreenPaint") and the standard entry functions
// the framework's registry calls.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_MultiWhiteBoard[];
extern const int32_t g_cComponentTemplates_MultiWhiteBoard;

extern "C" {

// Fills the basic table (size kComponentDllBasicSize, 40 bytes): 0x80004003 for none,
// 0x80004005 and nothing filled for another size.
HRESULT PMDll_MultiWhiteBoard(ComponentDll* table);

// Writes the module interface version and the count 1; clears the third value.
HRESULT WDllGetInfo_MultiWhiteBoard(uint32_t* version, uint32_t* second, uint32_t* third);
HRESULT WDllGetComponentObject_MultiWhiteBoard(const ComponentTemplate** rows, int32_t* count);
HRESULT WDllCanUnloadNow_MultiWhiteBoard();
HRESULT WDllCreateComponent_MultiWhiteBoard(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                            IComponentFactory* factory, void** out);

}  // extern "C"
