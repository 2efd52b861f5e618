/*
 * Shares the desktop over a session. StartHost starts the worker thread and opens the session,
 * whose notifications reach the worker as messages; a successful login reply creates the socket
 * and the connection, and from then on OnData feeds received bytes to the connection, which
 * answers within the same call. Settings cross threads as a copy under m_ConfigLock followed by a
 * message, so the connection itself is touched by the worker alone while it runs. Teardown stops
 * the worker first, then destroys the connection, then the desktop.
 */
#include "appshare/host/VncHostMP.h"

#include "keystone/framework/ComponentInstance.h"

#include <cstdio>
#include <cstring>

#include "appshare/host/VNCHostConnection.h"
#include "appshare/rdr/Exception.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostSocket.h"
#include "appshare/vncmp/VncMpLog.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "platform/screen/X11DesktopShare.h"

namespace {

// One wait lasts at most 2 s, so an idle worker looks at m_bRunning again at least that often.
constexpr uint32_t kWaitMillis = 2000;
constexpr int kHostOutBufferSize = 4194304;

std::mutex g_factoryLock;
HostDesktopFactory g_factory;

HostDesktopDevices makeDevices() {
    {
        std::lock_guard<std::mutex> g(g_factoryLock);
        // Runs with the lock held, so the factory must not call SetDesktopFactory itself.
        if (g_factory) return g_factory();
    }
    HostDesktopDevices d;
    d.source.reset(new platform::X11DesktopSource());
    d.injector.reset(new platform::XTestInjector());
    d.awake.reset(new platform::X11KeepAwake());
    return d;
}

// Left and right to multiples of 16, top and bottom to multiples of 8, towards minus infinity.
VNCHostConfig rounded(const VNCHostConfig& c) {
    // Clearing the low bits rounds down, also below zero: 1366 becomes 1360, -5 becomes -16, and a
    // bottom of 1085 becomes 1080.
    VNCHostConfig r = c;
    r.shareRect.left &= ~15;
    r.shareRect.right &= ~15;
    r.shareRect.top &= ~7;
    r.shareRect.bottom &= ~7;
    return r;
}

}  // namespace

void VNCHost_GetDefaultConfig(VNCHostConfig* config) {
    if (!config) return;
    std::memset(config, 0, sizeof *config);
    config->useCopyRect = 1;
    config->useLocalCursor = 1;
    config->useDesktopSize = 1;
    config->encoding = 8;
    config->imageQuality = 2;
}

void CVncHostMP::SetDesktopFactory(HostDesktopFactory factory) {
    // Takes effect for hosts created afterwards; an existing one keeps the devices it was built
    // with.
    std::lock_guard<std::mutex> g(g_factoryLock);
    g_factory = std::move(factory);
}

// The server base receives the address of m_Desktop before that member is constructed, so it may
// only store it. m_Desktop in turn takes raw pointers out of m_Devices, which must therefore be
// declared earlier in the class.
CVncHostMP::CVncHostMP(IUnknown* outer, IComponentFactory* factory)
    : FRAMEWORKSDK::CFrameUnknown("VncHostMP", outer, factory),
      rfb::VNCServerST("VNC Server", &m_Desktop),
      CVncMpSession("VNC Host", "CVncHostMP"),
      m_Devices(makeDevices()),
      m_Desktop(m_Devices.source.get(), m_Devices.injector.get(), m_Devices.awake.get()) {
    VNCHostConfig defaults;
    VNCHost_GetDefaultConfig(&defaults);
    m_Config = defaults;
}

CVncHostMP::~CVncHostMP() {
    StopHost();
    ReleaseInterfaces();
    // The connection releases held keys through the desktop, which must still exist.
    shutdown();
    // The server's shutdown has deleted the connection through its list; this pointer never owned
    // it.
    m_pConnection = nullptr;
}

FRAMEWORKSDK::INonDelegatingUnknown* CVncHostMP::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                HRESULT* result) {
    return FRAMEWORKSDK::CreateComponentInstance<CVncHostMP>(outer, factory, result);
}

HRESULT CVncHostMP::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IVncHostMP) return GetComponentInterface(static_cast<IVncHostMP*>(this), out);
    if (iid == IID_IImageGetter) return GetComponentInterface(static_cast<IImageGetter*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT CVncHostMP::Initialize(IUnknown* sessionManager, const WBASE_NOTIFY* notify) {
    return TakeInterfaces(sessionManager, GetComponentFactory(), notify);
}

// Rounds on the way in, so GetConfig and share mode 3 return the rounded rectangle and not the one
// passed.
void CVncHostMP::StoreConfig(const VNCHostConfig& config) {
    std::lock_guard<std::mutex> g(m_ConfigLock);
    m_Config = rounded(config);
}

VNCHostConfig CVncHostMP::LoadConfig() {
    std::lock_guard<std::mutex> g(m_ConfigLock);
    return m_Config;
}

HRESULT CVncHostMP::StartHost(const _GUID& serverGuid, uint32_t userId, uint32_t checkCode, uint16_t appId,
                              const char* addrLink, const VNCHostConfig* config) {
    if (!config || !addrLink || !m_pSessionManager) return E_POINTER;
    m_ServerGuid = serverGuid;
    m_dwUserId = userId;
    m_dwCheckCode = checkCode;
    m_wAppId = appId;
    StoreConfig(*config);
    // Must be set before the thread starts, because its loop tests the flag on entry.
    m_bRunning = true;
    SetThreadName("ShareHost");
    StartThread();
    // Held until the processor is set up: the worker takes the same lock for session messages and
    // so cannot handle an event before the session id and the processor are ready. After E_FAIL
    // the worker is already running, so StopHost is still needed.
    std::lock_guard<std::mutex> g(m_SessionLock);
    WBASE_NOTIFY notify{};
    GetThreadMsgNotify(notify, kMsgSession);
    const uint16_t id = m_pSessionManager->CreateSession(addrLink, SESSIONTYPE_CONTROL, appId, &notify);
    m_wSessionId = id;
    if (id == 0) return E_FAIL;
    if (!m_Processor.Init(m_pSessionManager, m_pMemoryAllocator, this, id,
                          CVncMPMsgProcessor::kHostReassemblyCapacity))
        return E_FAIL;
    return S_OK;
}

HRESULT CVncHostMP::SetConfig(const VNCHostConfig* config) {
    if (!config) return E_POINTER;
    // Stored before the message is posted, so the worker reads this configuration or a newer one.
    StoreConfig(*config);
    WBASELIB::WThread::PostThreadMessage(this, kMsgConfig, 0, 0);
    return S_OK;
}

HRESULT CVncHostMP::GetConfig(VNCHostConfig* config) {
    if (!config) return E_POINTER;
    *config = LoadConfig();
    return S_OK;
}

HRESULT CVncHostMP::StopHost() {
    m_bLoggedIn = false;
    // Cleared first, so the worker's exit is not reported to the owner as kNotifyEnded.
    m_bRunning = false;
    // The exchange lets only one caller see the id, so a repeated StopHost does not close the
    // session twice; events still queued no longer match and are skipped.
    const uint16_t id = m_wSessionId.exchange(0);
    if (id && m_pSessionManager) {
        m_Processor.WriteHostBye(m_ServerGuid, m_dwUserId);
        m_Processor.WriteHostBye(m_ServerGuid, m_dwUserId);
        m_pSessionManager->CloseSession(id);
    }
    WBASELIB::WThread::PostThreadMessage(this, WBASELIB::kThreadMsgStop, 0, 0);
    StopThread();
    // Released only after the thread was told to stop, as the worker writes through the processor.
    m_Processor.Release();
    // Swapping with an empty vector gives the memory back, which clear() need not do. Pointers
    // from GetImage are invalid from here on.
    std::vector<uint8_t>().swap(m_Image);
    return S_OK;
}

void* CVncHostMP::GetImage() {
    platform::DesktopSource* source = m_Devices.source.get();
    const int w = source ? source->displayWidth() : 0, h = source ? source->displayHeight() : 0;
    // Widened before multiplying so that large displays do not overflow int; 1920 x 1080 needs
    // 8294400 bytes.
    const size_t need = size_t(w) * size_t(h) * 4;
    try {
        // The buffer only grows here, so an earlier pointer stays usable until a larger display
        // forces a new allocation.
        if (m_Image.size() < need) m_Image.resize(need);
    } catch (const std::bad_alloc&) {
        VncMpLogPrint("Malloc %d for image fail!.\n", int(need));
        return nullptr;
    }
    // Without a display four bytes are still returned, which keeps null for a failed allocation.
    if (m_Image.empty()) m_Image.resize(4);
    if (need) source->capture(0, 0, w, h, 1, reinterpret_cast<uint32_t*>(m_Image.data()));
    return m_Image.data();
}

VNCRect CVncHostMP::ComputeShareRect() {
    const VNCHostConfig config = LoadConfig();
    if (config.shareMode == 3) return config.shareRect;
    platform::DesktopSource* source = m_Devices.source.get();
    int w = source ? source->displayWidth() : 0, h = source ? source->displayHeight() : 0;
    // Both sides are halved together, which keeps the proportions: 2560 x 1440 becomes 1280 x 720.
    // A display of 1366 x 768 is not halved, only cut to 1360 x 768 below.
    while (w > 1920 || h > 1080) {
        w /= 2;
        h /= 2;
    }
    return VNCRect{0, 0, w & ~15, h & ~7};
}

void CVncHostMP::ApplyShareRect() {
    const VNCRect r = ComputeShareRect();
    m_Desktop.setShareRect(rfb::Rect(r.left, r.top, r.right, r.bottom));
}

uint32_t CVncHostMP::ThreadProcEx() {
    VncMpLogPrint("Entering message loop.\n");
    try {
        while (m_bRunning) {
            WBASE_MSG msg{};
            const uint32_t r = WaitForThreadMsg(kWaitMillis, &msg);
            if (r == WBASELIB::kThreadWaitStopped) break;
            if (r != WBASELIB::kThreadWaitMessage) continue;
            // Checked only once a message has arrived; after a timeout the loop goes straight back
            // to waiting.
            if (m_pConnection && m_pConnection->state() == rfb::SConnection::RFBSTATE_CLOSING) break;
            if (msg.msgId == kMsgConfig) {
                const VNCRect r = ComputeShareRect();
                if (m_pConnection) {
                    VNCHostConfig config = LoadConfig();
                    m_pConnection->SetConfig(config);
                }
                m_Desktop.setShareRect(rfb::Rect(r.left, r.top, r.right, r.bottom));
            } else if (msg.msgId == kMsgSession) {
                std::lock_guard<std::mutex> g(m_SessionLock);
                const uint16_t sessionId = uint16_t(msg.lParam);
                if (!m_pSessionManager) continue;
                // Empties the session's queue in one go. Each event must be handed back through
                // FreeEvent, including those that are skipped.
                while (SESSION_EVENT* event = m_pSessionManager->GetEvent(sessionId)) {
                    // Events of an earlier session change nothing.
                    if (sessionId == m_wSessionId.load() && sessionId != 0) ProcessSessionEvent(*event);
                    m_pSessionManager->FreeEvent(sessionId, event);
                }
            } else {
                std::printf("CVncHostMP::ThreadProcEx:unknow msg[%d]\n", int(msg.msgId));
            }
        }
        VncMpLogPrint("Server exited cleanly.\n");
    } catch (rdr::Exception&) {
        // The loop ends; the owner hears of it below.
    }
    // If the flag is still set, the loop ended by itself and not through StopHost, and the owner
    // has to be told.
    if (m_bRunning) Notify(kNotifyEnded);
    return 0;
}

void CVncHostMP::OnSessionCreated() {
    // The login starts here; the answer arrives in OnHostRep.
    m_Processor.WriteHostReq(m_ServerGuid, m_dwUserId, m_dwCheckCode);
}

int CVncHostMP::OnHostRep(const _GUID& /*serverGuid*/, uint32_t /*id*/, uint16_t result) {
    if (result != 0) {
        LoginRefused();
        return 1;
    }
    m_bLoggedIn = true;
    Notify(kNotifyLoggedIn);
    VncMpLogPrint("VNC Host Login Success.\n");
    // Done before the connection exists, so the desktop knows its area by the time authSuccess
    // starts it.
    ApplyShareRect();
    // A repeated reply keeps the connection already in place.
    if (m_pConnection || m_pSocket) return 1;
    m_pSocket.reset(new VNCHOST::CVNCHostSocket(&m_Processor, kHostOutBufferSize));
    // The server owns the connection and the connection borrows the socket, so the socket has to
    // be destroyed after it.
    m_pConnection = new VNCHOST::CVNCHostConnection(this, m_pSocket.get());
    m_pConnection->init();
    VNCHostConfig config = LoadConfig();
    m_pConnection->SetConfig(config);
    return 1;
}

int CVncHostMP::OnHostBye(const _GUID& /*serverGuid*/, uint32_t /*userId*/) {
    CloseSessionNow();
    m_bLoggedIn = false;
    Notify(kNotifyClosed);
    VncMpLogPrint("Vnc Host Send Bye.\n");
    return 1;
}

int CVncHostMP::OnData(uint8_t* data, uint32_t length) {
    // Data that comes before the login has built the connection is dropped.
    if (!m_pSocket || !m_pConnection) return 1;
    m_pSocket->hostInStream().SetData(data, length);
    // The input stream holds a single chunk, so this one is processed before the next replaces it.
    m_pConnection->processMessages();
    return 1;
}
