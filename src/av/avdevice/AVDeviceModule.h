// The device module "WAVDevice": its registration entry, the template rows of its six
// components, and its log. The first component creation opens the log "AVDevice", hands the
// module's printer to the video and audio libraries, registers the PulseAudio sound backend
// and makes the global device manager; the manager and the log go when the module may unload.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentDll.h"

extern const ComponentTemplate g_ComponentTemplates_WAVDevice[];
extern const int32_t g_cComponentTemplates_WAVDevice;
extern const char kAVDeviceVersionText[];

extern "C" {

HRESULT PMDll_WAVDevice(ComponentDll* table);
HRESULT WDllGetInfo_WAVDevice(uint32_t* version, uint32_t* kind, uint32_t* reserved);
HRESULT WDllGetComponentObject_WAVDevice(const ComponentTemplate** rows, int32_t* count);
// Logs the live objects; with only the device manager left it releases the log and the manager.
HRESULT WDllCanUnloadNow_WAVDevice();
HRESULT WDllCreateComponent_WAVDevice(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                      IComponentFactory* factory, void** out);

}  // extern "C"
