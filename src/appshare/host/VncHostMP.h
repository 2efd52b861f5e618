// The sharing host component: one control session to the room's sharing server, the VNC-MP
// login over it and, once accepted, the server side of one RFB connection over that session,
// served from the component's own worker thread. The desktop captures the screen and carries
// out the viewers' input through the platform's desktop layer.
//
// Threads: Initialize, StartHost, SetConfig, GetConfig and StopHost on the caller's thread;
// the session callback only posts to the worker; everything else runs on the worker.
#pragma once

#include <atomic>
#include "keystone/framework/ComponentInstance.h"
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "appshare/host/SCustomDesktop.h"
#include "appshare/host/VNCServerST.h"
#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "appshare/vncmp/VncMpSession.h"
#include "interfaces/IImageGetter.h"
#include "interfaces/IVncHostMP.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "platform/screen/DesktopShare.h"

class IMemoryAllocator;
class ISessionManager;

namespace VNCHOST {
class CVNCHostConnection;
class CVNCHostSocket;
}  // namespace VNCHOST

// Zeros, then the defaults; a null pointer does nothing. Remote input and clipboard text
// from viewers are off: the meeting window has no way to grant control of the desktop.
void VNCHost_GetDefaultConfig(VNCHostConfig* config);

// The desktop layer a component uses: made once per component.
struct HostDesktopDevices {
    std::unique_ptr<platform::DesktopSource> source;
    std::unique_ptr<platform::InputInjector> injector;
    std::unique_ptr<platform::KeepAwake> awake;
};
using HostDesktopFactory = std::function<HostDesktopDevices()>;

class CVncHostMP final : public IVncHostMP,
                         public IImageGetter,
                         public FRAMEWORKSDK::CFrameUnknown,
                         public WBASELIB::WThread,
                         public rfb::VNCServerST,
                         public IVncMPMsgReader,
                         public CVncMpSession {
public:
    // Thread messages of the worker.
    static constexpr uint32_t kMsgSession = 1100;
    static constexpr uint32_t kMsgConfig = 1101;
    // Notify codes.
    static constexpr uint32_t kNotifyEnded = 4;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) override;
    HRESULT StartHost(const _GUID& serverGuid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                      const char* addrLink, const VNCHostConfig* config) override;
    HRESULT SetConfig(const VNCHostConfig* config) override;
    HRESULT GetConfig(VNCHostConfig* config) override;
    HRESULT StopHost() override;
    void* GetImage() override;

    ~CVncHostMP() override;
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // The template row's creation function: null for a null `result`; without a factory the
    // component is destroyed and null returned with 0x80004005.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);
    // Replaces the X11 desktop of $DISPLAY for components created from now on; an empty
    // function restores it.
    static void SetDesktopFactory(HostDesktopFactory factory);

    // IVncMPMsgReader, on the worker.
    int OnHostReq(const _GUID&, uint32_t, uint32_t) override { return 0; }
    int OnHostRep(const _GUID& serverGuid, uint32_t id, uint16_t result) override;
    int OnHostBye(const _GUID& serverGuid, uint32_t userId) override;
    int OnViewReq(const _GUID&, uint32_t, uint32_t, uint32_t) override { return 0; }
    int OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 0; }
    int OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 0; }
    int OnData(uint8_t* data, uint32_t length) override;

    uint32_t ThreadProcEx() override;

    // The rectangle shared with the stored settings on the current display.
    VNCRect ComputeShareRect();

private:
    CVncHostMP(IUnknown* outer, IComponentFactory* factory);
    template <class T>
    friend FRAMEWORKSDK::INonDelegatingUnknown* FRAMEWORKSDK::CreateComponentInstance(IUnknown*,
                                                                                      IComponentFactory*,
                                                                                      HRESULT*);
    void OnSessionCreated() override;
    void StoreConfig(const VNCHostConfig& config);
    VNCHostConfig LoadConfig();
    void ApplyShareRect();

    HostDesktopDevices m_Devices;
    rfb::mac::SCustomDesktop m_Desktop;
    VNCHOST::CVNCHostConnection* m_pConnection = nullptr;
    std::unique_ptr<VNCHOST::CVNCHostSocket> m_pSocket;
    std::mutex m_ConfigLock;
    VNCHostConfig m_Config{};
    std::vector<uint8_t> m_Image;
    _GUID m_ServerGuid{};
    uint32_t m_dwUserId = 0;
    uint32_t m_dwCheckCode = 0;
    uint16_t m_wAppId = 0;
    // Held while the session is created and the processor bound, and while the worker
    // handles a session event: no event is handled before the processor is ready.
    std::mutex m_SessionLock;
};
