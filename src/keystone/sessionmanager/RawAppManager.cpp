/*
 * Sorts traffic to registered applications by its first bytes and queues it until their clients
 * fetch it. The manager tries applications in ascending id order, and the first match gets the
 * event. A UDP match concerns that datagram alone, while a TCP match moves the whole connection,
 * whose later events then arrive through the application's own working thread. A release flag of 0
 * means the queue now owns the event; GetRawEvent passes it to the client, which ends its life
 * with FreeRawEvent.
 */
#include "keystone/sessionmanager/RawAppManager.h"

#include <cstring>
#include <vector>

#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {

using Guard = WBASELIB::WAutoLock;

// Changes only A to Z, independent of locale, so binary bytes in a pattern are compared as they
// are.
uint8_t LowerAscii(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c;
}

}  // namespace

// --- one application ----------------------------------------------------------------------

RawApplication::RawApplication(uint32_t id, const SESSIONRAWAPP& app, const WBASE_NOTIFY& notify,
                               IWNetwork* network, const WBASE_NOTIFY& returnNotify)
    : m_nId(id), m_App(app), m_Notify(notify), m_pNetwork(network), m_ReturnNotify(returnNotify) {}

RawApplication::~RawApplication() {
    std::set<uint32_t> sockets;
    {
        // The set is emptied under the lock but worked through without it, so no network call or
        // notify runs while m_Lock is held.
        Guard guard(&m_Lock);
        sockets.swap(m_Sockets);
    }
    // The connections would otherwise keep reporting to a thread that no longer exists; the
    // manager closes a connection whose application is gone at its next event.
    for (uint32_t sock : sockets) {
        WBASE_NOTIFY back = m_ReturnNotify;
        m_pNetwork->TCP_SetNotify(sock, &back);
        // Prompts the manager's thread to read what already waits on the connection, as the new
        // target has not been told of it.
        WBASELIB::DeliverNotify(back, WNET_EVENT_TCP_RECV, int64_t(sock));
    }
    // Stopped while m_Lock is free, since the thread may be waiting for it in QueueTcpEvent, and
    // before the events are freed, since until then it can still add some.
    m_Thread.Stop();
    Guard guard(&m_Lock);
    for (WNET_EVENT* event : m_Events) m_pNetwork->TCP_FreeMsg(event->sockId, event);
    m_Events.clear();
}

// Empties m_Sockets, so the destructor that follows finds no connection to hand back.
void RawApplication::CloseConnections() {
    std::set<uint32_t> sockets;
    {
        Guard guard(&m_Lock);
        sockets.swap(m_Sockets);
    }
    for (uint32_t sock : sockets) m_pNetwork->TCP_Close(sock);
}

bool RawApplication::Start(WBASELIB::WElementAllocator<WBASE_MSG>* allocator, WBASELIB::WLock* tcpOrderLock,
                           uint32_t waitMs) {
    // Without TCP there is nothing to read on a thread of its own: UDP events are queued by the
    // manager's caller.
    if (!m_App.tcp) return true;
    m_Thread.SetWaitMs(waitMs);
    m_Thread.SetTcpOrderLock(tcpOrderLock);
    return m_Thread.Start(m_pNetwork, this, allocator);
}

bool RawApplication::Match(const uint8_t* data, uint32_t length) const {
    // At least one byte must follow the pattern: a pattern of 4 bytes needs 5 bytes of data. An
    // empty pattern therefore matches any data that is not empty.
    if (!data || length <= m_App.patternLen) return false;
    if (m_App.exact) return std::memcmp(data, m_App.pattern, m_App.patternLen) == 0;
    // Case-insensitive over exactly the pattern's bytes: a NUL in the pattern does not end
    // the comparison early.
    for (uint32_t i = 0; i < m_App.patternLen; ++i)
        if (LowerAscii(data[i]) != LowerAscii(m_App.pattern[i])) return false;
    return true;
}

void RawApplication::Notify(const WNET_EVENT* event) {
    WBASELIB::DeliverNotify(m_Notify, event->event, int64_t(event->sockId));
}

bool RawApplication::QueueUdpEvent(WNET_EVENT* event) {
    {
        Guard guard(&m_Lock);
        // With 5000 events waiting the next datagram is refused. TCP events share this queue and
        // count towards the limit.
        if (m_Events.size() >= kUdpQueueLimit) {
            // Logs only the first drop of a run; the next datagram that fits resets the flag.
            if (!m_bDropping)
                SESSION_LOG("Raw application %d's event list is full,so drop udp data.\n", int(m_nId));
            m_bDropping = true;
            return false;
        }
        m_bDropping = false;
        m_Events.push_back(event);
    }
    Notify(event);
    return true;
}

void RawApplication::TakeOver(uint32_t socket, WNET_EVENT* event) {
    {
        Guard guard(&m_Lock);
        // Recorded before the event is queued, so from here on the destructor and CloseConnections
        // know of the connection.
        m_Sockets.insert(socket);
    }
    // The first event is queued before the connection reports anywhere else.
    QueueTcpEvent(event);
    WBASE_NOTIFY notify{};
    m_Thread.GetTcpNotify(notify);
    m_pNetwork->TCP_SetNotify(socket, &notify);
    // Application ids start at 65536, so if the manager's thread still reads an event of this
    // connection, the tag leads it to this application without a new pattern match.
    m_pNetwork->TCP_SetUserData(socket, m_nId);
    // Events already waiting in the connection's queue are read on the application's thread.
    WBASELIB::DeliverNotify(notify, WNET_EVENT_TCP_RECV, int64_t(socket));
}

void RawApplication::QueueTcpEvent(WNET_EVENT* event) {
    {
        Guard guard(&m_Lock);
        m_Events.push_back(event);
        // A closed connection must be neither handed back nor closed later. The closing event
        // itself still reaches the client.
        if (event->event == WNET_EVENT_TCP_CLOSED) m_Sockets.erase(event->sockId);
        // The 5000th event pauses the thread. Nothing is dropped here, unlike with UDP, so the
        // queue can grow further through connections the manager still hands over.
        if (m_Events.size() > kPauseAbove && !m_bPaused) {
            m_bPaused = true;
            m_Thread.Pause(1);
            SESSION_LOG("Raw application %d's event list is full,so pause working thread.\n", int(m_nId));
        }
    }
    Notify(event);
}

WNET_EVENT* RawApplication::PopEvent() {
    Guard guard(&m_Lock);
    if (m_Events.empty()) return nullptr;
    WNET_EVENT* event = m_Events.front();
    m_Events.pop_front();
    // Resumes at 2499 events, far below the pause mark, so the thread does not flip between the
    // two states with every event. The flag and the Pause call change under one lock, which keeps
    // them in step with QueueTcpEvent.
    if (m_bPaused && m_Events.size() < kResumeBelow) {
        m_bPaused = false;
        m_Thread.Pause(0);
        SESSION_LOG("Raw application %d's event list is low,so resume working thread.\n", int(m_nId));
    }
    return event;
}

int RawApplication::OnUdpNetworkMsg(uint32_t, WNET_EVENT*, signed char& release) {
    // The application's thread serves only connections it took over.
    release = 1;
    return 0;
}

int RawApplication::OnTcpNetworkMsg(uint32_t, WNET_EVENT* event, signed char& release) {
    release = 1;
    if (!event) return 0;
    release = 0;
    QueueTcpEvent(event);
    return 1;
}

// --- the manager ----------------------------------------------------------------------------

CRawAppManager::~CRawAppManager() {
    // Harmless after an explicit Release: the map is then empty.
    Release();
}

bool CRawAppManager::Init(IWNetwork* network, WBASELIB::WElementAllocator<WBASE_MSG>* allocator) {
    if (!network || !allocator) return false;
    Guard guard(&m_Lock);
    m_pNetwork = network;
    m_pAllocator = allocator;
    return true;
}

void CRawAppManager::Release() {
    std::map<uint32_t, std::unique_ptr<RawApplication>> apps;
    {
        Guard guard(&m_Lock);
        apps.swap(m_Apps);
    }
    // Destroyed outside the lock: an application's thread may be waiting for it. The
    // manager is stopping, so its connections are closed rather than handed back: the
    // manager's working threads, their notify target, go with the manager while the socket
    // layer would still report to them.
    for (auto& entry : apps) entry.second->CloseConnections();
    apps.clear();
}

uint32_t CRawAppManager::RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) {
    if (!app || !notify || app->patternLen > kMaxPattern) return 0;
    Guard guard(&m_Lock);
    if (!m_pNetwork) return 0;
    // The counter advances only once the thread has started, so a failed registration uses up no
    // id.
    const uint32_t id = m_nNextId;
    auto raw = std::make_unique<RawApplication>(id, *app, *notify, m_pNetwork, m_ManagerTcpNotify);
    if (!raw->Start(m_pAllocator, &m_TcpOrderLock, m_nWaitMs)) {
        SESSION_LOG("Raw application %d's working thread start failed.\n", int(id));
        return 0;
    }
    ++m_nNextId;
    m_Apps[id] = std::move(raw);
    return id;
}

void CRawAppManager::UnRegisterRawApplication(uint32_t id) {
    // Declared outside the locked block so that the application is destroyed after the lock is
    // dropped; its destructor stops a thread and calls the notify.
    std::unique_ptr<RawApplication> gone;
    {
        Guard guard(&m_Lock);
        auto it = m_Apps.find(id);
        if (it == m_Apps.end()) return;
        gone = std::move(it->second);
        m_Apps.erase(it);
    }
}

WNET_EVENT* CRawAppManager::GetRawEvent(uint32_t id) {
    // Held during the pop as well, so UnRegisterRawApplication cannot destroy the application
    // meanwhile.
    Guard guard(&m_Lock);
    auto it = m_Apps.find(id);
    return it == m_Apps.end() ? nullptr : it->second->PopEvent();
}

// The id is not used, so an event can still be freed after its application was unregistered.
void CRawAppManager::FreeRawEvent(uint32_t, WNET_EVENT* event) {
    if (!event) return;
    IWNetwork* network = nullptr;
    {
        Guard guard(&m_Lock);
        network = m_pNetwork;
    }
    if (network) network->TCP_FreeMsg(event->sockId, event);
}

bool CRawAppManager::OnUdpNetworkMsg(uint32_t, WNET_EVENT* event, signed char& release) {
    release = 1;
    if (!event || event->event != WNET_EVENT_UDP_RECV) return false;
    // Kept until the event is queued and announced, so GetRawEvent cannot take it away before
    // Notify has read it.
    Guard guard(&m_Lock);
    for (auto& entry : m_Apps) {
        RawApplication& app = *entry.second;
        if (!app.WantsUdp() || !app.Match(event->data, event->dataLen)) continue;
        // A full queue drops the datagram; it still counts as the application's.
        if (app.QueueUdpEvent(event)) release = 0;
        return true;
    }
    return false;
}

bool CRawAppManager::OnTcpNetworkMsg(uint32_t socket, WNET_EVENT* event, signed char& release) {
    release = 1;
    if (!event) return false;
    Guard guard(&m_Lock);
    if (event->userData >= kFirstId) {
        // The user value is wider than an id; without this test 4294967296 + 65536 would be cut
        // down to 65536 and reach the wrong application.
        if (event->userData > UINT32_MAX) return false;
        auto it = m_Apps.find(uint32_t(event->userData));
        if (it == m_Apps.end()) return false;
        it->second->QueueTcpEvent(event);
        release = 0;
        return true;
    }
    // Only received data can be matched, so any other event of an unowned connection is left to
    // the caller, with release still 1.
    if (event->event != WNET_EVENT_TCP_RECV) return false;
    for (auto& entry : m_Apps) {
        RawApplication& app = *entry.second;
        if (!app.WantsTcp() || !app.Match(event->data, event->dataLen)) continue;
        app.TakeOver(socket, event);
        release = 0;
        return true;
    }
    return false;
}

}  // namespace SESSIONMGR
