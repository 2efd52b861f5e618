/*
 * Holds one control session's interfaces and id, and turns the session manager's events into
 * processor calls, state changes and owner notifications. Data events go to the message processor,
 * writable events drain its send queue, and a created session lets the derived side send its
 * login. TakeInterfaces has to succeed first, and the session must be closed before
 * ReleaseInterfaces, because closing needs the manager pointer.
 */
#include "appshare/vncmp/VncMpSession.h"

#include "appshare/vncmp/VncMpLog.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/ComponentInstance.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/sessionmanager/ISessionManager.h"

HRESULT CVncMpSession::TakeInterfaces(IUnknown* sessionManager, IComponentFactory* factory,
                                      const WBASE_NOTIFY* notify) {
    if (!sessionManager || !notify) return E_POINTER;
    HRESULT hr = FRAMEWORKSDK::ReplaceInterface(sessionManager, IID_ISessionManager, &m_pSessionManager);
    if (FAILED(hr)) return hr;
    // A failure here leaves the session manager already replaced but the earlier notification in
    // place; m_Notify is copied only once both interfaces are held.
    hr = FRAMEWORKSDK::ReplaceInterface(factory, IID_IMemoryAllocator, &m_pMemoryAllocator);
    if (FAILED(hr)) return hr;
    m_Notify = *notify;
    return S_OK;
}

void CVncMpSession::ReleaseInterfaces() {
    if (m_pSessionManager) m_pSessionManager->Release();
    if (m_pMemoryAllocator) m_pMemoryAllocator->Release();
    m_pSessionManager = nullptr;
    m_pMemoryAllocator = nullptr;
}

void CVncMpSession::Notify(uint32_t code, uint64_t wParam, int64_t lParam) {
    if (!m_bRunning) return;
    if (m_Notify.mode == WBASELIB::kNotifyFunction && m_Notify.target) {
        auto fn = reinterpret_cast<WBASE_NOTIFY_FUNC>(m_Notify.target);
        fn(m_Notify.msgId, wParam, lParam, code, m_Notify.user);
        return;
    }
    VncMpLogPrint("%s::Notify:unknown mode[%d]\n", m_Owner, int(m_Notify.mode));
}

void CVncMpSession::CloseSessionNow() {
    // The exchange reads and clears the id in one step, so two threads closing together call
    // CloseSession once; the later one finds 0.
    const uint16_t id = m_wSessionId.exchange(0);
    if (id && m_pSessionManager) m_pSessionManager->CloseSession(id);
}

void CVncMpSession::ProcessSessionEvent(const SESSION_EVENT& event) {
    switch (event.type) {
        case SESSION_EVENT_CREATED:
            OnSessionCreated();
            VncMpLogPrint("%s session created.\n", m_Side);
            break;
        case SESSION_EVENT_CREATEFAILED:
            CloseSessionNow();
            Notify(kNotifyRefused);
            VncMpLogPrint("%s Session Create Failed.\n", m_Side);
            break;
        case SESSION_EVENT_CLOSED:
            CloseSessionNow();
            // Cleared before the owner is told, so the login state is already down when its
            // callback runs.
            m_bLoggedIn = false;
            VncMpLogPrint("%s Session closed.\n", m_Side);
            Notify(kNotifyClosed);
            break;
        case SESSION_EVENT_DATA:
            m_Processor.ProcessMsg(event.data, event.dataLen);
            break;
        case SESSION_EVENT_WRITABLE:
            m_Processor.SendData();
            break;
        default:
            break;
    }
}

void CVncMpSession::LoginRefused() {
    CloseSessionNow();
    m_bLoggedIn = false;
    VncMpLogPrint("%s Login Failed.\n", m_Side);
    Notify(kNotifyRefused);
}
