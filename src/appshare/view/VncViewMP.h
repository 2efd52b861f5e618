// The screen-sharing viewer component: one control session to the room's sharing server, the
// VNC-MP view login over it and, once accepted, the RFB client connection that draws the
// sharer's screen into the parent view of the viewing settings. Everything after StartView runs
// on the component's worker thread, fed by a queue of at most 1000 messages.
//
// Threads: Initialize, StartView, SetConfig, GetConfig and StopView on the caller's thread (the
// main thread); the session callback only posts to the worker; everything else runs on the
// worker. The stored settings and the connection's copy are read and written whole under one
// lock.
#pragma once

#include <atomic>
#include "keystone/framework/ComponentInstance.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "appshare/vncmp/VncMpSession.h"
#include "interfaces/IImageGetter.h"
#include "interfaces/IVncViewMP.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WMsgQueue.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/sessionmanager/ISessionManager2.h"

class CVNCViewConnection;
class IMemoryAllocator;
class ISessionManager;

// Zeros, then the defaults (bump scrolling on, nothing allowed, fit to the view); a null
// pointer does nothing.
void VNCClient_GetDefaultConfig(VNCViewConfig* config);

class CVncViewMP final : public IVncViewMP,
                         public IImageGetter,
                         public FRAMEWORKSDK::CFrameUnknown,
                         public WBASELIB::WThread,
                         public IVncMPMsgReader,
                         public CVncMpSession {
public:
    // Worker messages.
    static constexpr uint32_t kMsgSession = 1100;
    static constexpr uint32_t kMsgConfig = 1101;
    static constexpr uint32_t kMsgStop = 199;
    // Notify codes.
    static constexpr uint32_t kNotifyViewSize = 5;
    // Messages the worker's queue holds; later posts are dropped.
    static constexpr uint32_t kQueueCapacity = 1000;
    // A message that waited longer than this (ms) marks the worker as lagging.
    static constexpr uint32_t kBusyDelayMs = 999;
    // The largest chunk VNC-MP can carry: a whole 1920 x 1080 update of 32-bit Raw or Hextile
    // pixels (8.3 MB) must fit.
    static constexpr uint32_t kReceiveCapacity = CVncMPMsgProcessor::kMaxChunk - 1;

    using TickSource = std::function<uint32_t()>;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) override;
    HRESULT StartView(const _GUID& serverGuid, uint32_t localUserId, uint32_t remoteUserId,
                      uint32_t checkCode, uint16_t appId, const char* addrLink,
                      const VNCViewConfig* config) override;
    HRESULT SetConfig(const VNCViewConfig* config) override;
    HRESULT GetConfig(VNCViewConfig* config) override;
    HRESULT StopView() override;
    void* GetImage() override { return nullptr; }

    ~CVncViewMP() override;
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // The template row's creation function: null for a null `result`; without a factory the
    // component is destroyed and null returned with 0x80004005.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);
    // The clock of components created from now on (tests); an empty function restores the
    // framework's tick count.
    static void SetTickSource(TickSource tick);

    // IVncMPMsgReader, on the worker.
    int OnHostReq(const _GUID&, uint32_t, uint32_t) override { return 0; }
    int OnHostRep(const _GUID&, uint32_t, uint16_t) override { return 0; }
    int OnHostBye(const _GUID&, uint32_t) override { return 0; }
    int OnViewReq(const _GUID&, uint32_t, uint32_t, uint32_t) override { return 0; }
    int OnViewRep(const _GUID& serverGuid, uint32_t id1, uint32_t id2, uint16_t result) override;
    int OnViewBye(const _GUID& serverGuid, uint32_t id1, uint32_t id2) override;
    int OnData(uint8_t* data, uint32_t length) override;

    uint32_t ThreadProcEx() override;

    // For tests: the connection (worker thread only, or after StopView's join).
    CVNCViewConnection* connection() const { return m_pConnection; }

private:
    // One queue entry: the message and the tick when it was posted.
    struct ThreadMsg {
        uint32_t msgId;
        uint64_t wParam;
        int64_t lParam;
        uint32_t tick;
    };

    CVncViewMP(IUnknown* outer, IComponentFactory* factory);
    template <class T>
    friend FRAMEWORKSDK::INonDelegatingUnknown* FRAMEWORKSDK::CreateComponentInstance(IUnknown*,
                                                                                      IComponentFactory*,
                                                                                      HRESULT*);
    static int SessionCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved,
                               uint64_t user);
    bool PostMsg(uint32_t msgId, uint64_t wParam, int64_t lParam);
    void FreeMsg(ThreadMsg* msg);
    void HandleMsg(const ThreadMsg& msg);
    void OnSessionCreated() override;
    uint32_t now() const;

    TickSource m_Tick;
    std::atomic<bool> m_bStopRequested{false};
    uint16_t m_wAppId = 0;
    _GUID m_ServerGuid{};
    uint32_t m_dwLocalUserId = 0;
    uint32_t m_dwRemoteUserId = 0;
    uint32_t m_dwCheckCode = 0;
    WBASELIB::WElementAllocator<ThreadMsg> m_MsgPool{10};
    WBASELIB::WMsgQueue<ThreadMsg> m_MsgQueue{kQueueCapacity};
    // Guards the stored settings, the connection pointer and the connection's settings.
    std::mutex m_ConfigLock;
    VNCViewConfig m_Config{};
    CVNCViewConnection* m_pConnection = nullptr;
    // Held while the session is created and the processor bound, and while the worker
    // handles a session event: no event is handled before the processor is ready.
    std::mutex m_SessionLock;
};
