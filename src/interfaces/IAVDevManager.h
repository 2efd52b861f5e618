// The process-wide device manager: capture-device lists for the settings pages and the lists
// through which outside capture plug-ins could add devices.
#pragma once

#include <cstdint>

#include "keystone/framework/Unknown.h"

class IAVPlugin;

inline constexpr _GUID CLSID_AVDevManager = {
    0x02C99EAE, 0xF379, 0x4236, {0xA6, 0x77, 0x82, 0xF0, 0x40, 0x85, 0x1A, 0x47}};
inline constexpr _GUID IID_IAVDevManager = {
    0xB250B92C, 0x992E, 0x4A1E, {0x91, 0x25, 0x38, 0x63, 0xB4, 0x52, 0x33, 0x0B}};

// One capture device as the lists report it.
struct VideoCapDeviceInfo {
    int32_t DevIndex;
    uint32_t Reserved;  // 0
    IAVPlugin* Plugin;
    wchar_t DevString1[256];
    wchar_t DevName[256];
    wchar_t DevString2[256];
};

class IAVDevManager : public IUnknown {
public:
    virtual HRESULT AddAudioPlugin(IAVPlugin* plugin, wchar_t* name) = 0;
    virtual HRESULT AddVideoPlugin(IAVPlugin* plugin, wchar_t* name) = 0;
    virtual HRESULT RemoveAudioPlugin(IAVPlugin* plugin) = 0;
    virtual HRESULT RemoveVideoPlugin(IAVPlugin* plugin) = 0;
    virtual int GetAudioCapDevCount() = 0;
    virtual HRESULT GetAudioCapDevInfo(int index, wchar_t* name, uint32_t capacity) = 0;
    virtual int GetVideoCapDevCount() = 0;
    virtual HRESULT GetVideoCapDevInfo(int index, wchar_t* name, uint32_t capacity) = 0;
    // The number of records filled.
    virtual int GetVideoCapDevInfo(VideoCapDeviceInfo* infos, uint32_t count) = 0;
    virtual HRESULT NotifyCapDeviceChange() = 0;

protected:
    ~IAVDevManager() = default;
};
