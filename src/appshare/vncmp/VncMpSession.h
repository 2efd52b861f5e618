// What the sharing host and the viewer components have alike of their control session: the
// session manager and memory allocator taken at Initialize, the owner's notification, the id of
// the open session and the answers to its events. Each side writes its own login request once
// the session is created.
#pragma once

#include <atomic>
#include <cstdint>

#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/sessionmanager/ISessionManager2.h"

class IComponentFactory;
class IMemoryAllocator;
class ISessionManager;
class IUnknown;

class CVncMpSession {
public:
    // Notify codes both sides share.
    static constexpr uint32_t kNotifyLoggedIn = 1, kNotifyRefused = 2, kNotifyClosed = 3;

protected:
    // `side` starts the session's log lines ("VNC view"), `owner` names the component in them.
    CVncMpSession(const char* side, const char* owner) : m_Side(side), m_Owner(owner) {}
    ~CVncMpSession() { ReleaseInterfaces(); }

    // Takes the session manager and the factory's memory allocator in place of those held, and
    // the owner's notification.
    HRESULT TakeInterfaces(IUnknown* sessionManager, IComponentFactory* factory, const WBASE_NOTIFY* notify);
    void ReleaseInterfaces();
    // Tells the owner `code`, while running.
    void Notify(uint32_t code, uint64_t wParam = 0, int64_t lParam = 0);
    void CloseSessionNow();
    void ProcessSessionEvent(const SESSION_EVENT& event);
    // The session is open: the side's login request goes out.
    virtual void OnSessionCreated() = 0;
    // The far end refused the login.
    void LoginRefused();

    CVncMPMsgProcessor m_Processor;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    WBASE_NOTIFY m_Notify{};
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bLoggedIn{false};
    std::atomic<uint16_t> m_wSessionId{0};

private:
    const char* m_Side;
    const char* m_Owner;
};
