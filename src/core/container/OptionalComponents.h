// Components the container asks the factory for although no module of this system provides
// them: the creation fails and the container goes on without them. Only the calls the
// container would make are declared.
#pragma once

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

struct WMEDIAINFO;

inline constexpr _GUID CLSID_ThirdComManager = {
    0xB4CC9AC2, 0xCCD7, 0x4B75, {0x96, 0x3A, 0x78, 0x9D, 0xD6, 0xC9, 0x88, 0x55}};
inline constexpr _GUID IID_IThirdComManager = {
    0xF05036F0, 0x39A6, 0x4A5B, {0xAC, 0xD4, 0x31, 0xEE, 0x1E, 0x65, 0x00, 0xED}};
inline constexpr _GUID CLSID_WExplorer = {
    0x847BFF65, 0xA347, 0x41F3, {0x90, 0xCD, 0xBE, 0xBA, 0x65, 0xE2, 0xE6, 0xCB}};
inline constexpr _GUID IID_IWExplorer = {
    0xF06804EC, 0xB090, 0x4605, {0xA9, 0x1D, 0x6C, 0xD6, 0x2F, 0xAD, 0x8B, 0xEE}};
inline constexpr _GUID CLSID_MediaGraber = {
    0x987C257D, 0x0157, 0x4923, {0x9B, 0x68, 0x3C, 0x7C, 0x18, 0x64, 0xAB, 0x5F}};
inline constexpr _GUID IID_IMediaGraber = {
    0x00839B82, 0x9115, 0x4B9D, {0x98, 0x7C, 0x14, 0x08, 0xF7, 0xAE, 0xCE, 0xC8}};

// Third-party component checks, run once per meeting.
class IThirdComManager : public IUnknown {
public:
    virtual HRESULT CheckComponent(int flags) = 0;

protected:
    ~IThirdComManager() = default;
};

// A web page shared in the meeting.
class IWExplorer : public IUnknown {
public:
    virtual HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Destroy() = 0;

protected:
    ~IWExplorer() = default;
};

// A media file shared in the meeting.
class IMediaGraber : public IUnknown {
protected:
    ~IMediaGraber() = default;
};

// Never provided; their getters answer null.
class ICameraControl;
class IScreenRecorder;
class IVVDevice;
