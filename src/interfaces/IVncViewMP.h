// The screen-sharing viewer component: shows another participant's shared screen inside a
// native view and forwards local input when remote control is allowed.
// Every operation returns a 32-bit result code (0 success).
#pragma once

#include <cstdint>

#include "interfaces/VncRect.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

inline constexpr _GUID CLSID_VncViewMP = {
    0xAA99E59F, 0x8D74, 0x4DE4, {0x92, 0x2A, 0xD3, 0x55, 0xCD, 0xA7, 0xCD, 0xC8}};
inline constexpr _GUID IID_IVncViewMP = {
    0xC18509C1, 0x100A, 0x4300, {0xAC, 0x7F, 0xF5, 0xBD, 0xA5, 0xE5, 0xE2, 0x58}};

// The viewing settings; the user interface fills them and the core passes them through.
struct VNCViewConfig {
    void* parentView;
    VNCRect viewRect;  // all zero: the whole parent view
    uint8_t allowKeyEvent;
    uint8_t allowPointerEvent;
    uint8_t allowSendCutText;
    uint8_t allowRecvCutText;
    void* nativeWindow;  // written by GetConfig
    uint8_t bumpScroll;
    int32_t zoomPercent;  // 0 = fit to the view
};

class IVncViewMP : public IUnknown {
public:
    virtual HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) = 0;
    virtual HRESULT StartView(const _GUID& serverGuid, uint32_t localUserId, uint32_t remoteUserId,
                              uint32_t checkCode, uint16_t appId, const char* addrLink,
                              const VNCViewConfig* config) = 0;
    virtual HRESULT SetConfig(const VNCViewConfig* config) = 0;
    virtual HRESULT GetConfig(VNCViewConfig* config) = 0;
    virtual HRESULT StopView() = 0;

protected:
    ~IVncViewMP() = default;
};
