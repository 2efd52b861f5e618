// The screen-sharing host component: shares the local screen over a session to the room's
// sharing server and injects the viewers' input. Reports through its notify record.
// Every operation returns a 32-bit result code (0 success).
#pragma once

#include <cstdint>

#include "interfaces/VncRect.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

inline constexpr _GUID CLSID_VncHostMP = {
    0xDE481BA0, 0xC9DF, 0x4977, {0xB1, 0x78, 0xCE, 0x01, 0xD0, 0x3E, 0x4B, 0xEF}};
inline constexpr _GUID IID_IVncHostMP = {
    0x40D9DA08, 0x9C8A, 0x4CF3, {0xAF, 0xCA, 0xC0, 0x8A, 0x3B, 0xA1, 0x60, 0x54}};

// The sharing settings; the user interface fills them and the core passes them through.
struct VNCHostConfig {
    uint32_t shareMode;  // 0 whole screen; 1 and 2 a part given by shareRect; 3 only shareRect
    VNCRect shareRect;
    uint32_t shareId;
    uint64_t shareHandle;
    uint8_t acceptKeyEvents;
    uint8_t acceptPointerEvents;
    uint8_t acceptCutText;
    uint8_t sendCutText;
    uint8_t useCopyRect;
    uint8_t useLocalCursor;
    uint8_t useDesktopSize;
    int32_t encoding;
    int32_t imageQuality;  // 1 low, 2 medium, 3 high
};

class IVncHostMP : public IUnknown {
public:
    virtual HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) = 0;
    virtual HRESULT StartHost(const _GUID& serverGuid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                              const char* addrLink, const VNCHostConfig* config) = 0;
    virtual HRESULT SetConfig(const VNCHostConfig* config) = 0;
    virtual HRESULT GetConfig(VNCHostConfig* config) = 0;
    // Stops sharing and closes the session.
    virtual HRESULT StopHost() = 0;

protected:
    ~IVncHostMP() = default;
};
