/*
 * Queues reports that components raise on their own threads and replays them on the main thread,
 * routed by message id. A component calls OnMsgCallback through its notify record; TakeReport
 * fills a pooled node, links it to the queue under m_flightLock and wakes the main thread if no
 * wake-up is pending. handleMsg then pops nodes one at a time into OnMessage, which picks the
 * current callback, the container, the session drain or the registered update callbacks. The
 * file-list methods bypass this queue and run on their caller's thread. Callbacks and container
 * are raw pointers that must stay valid while set.
 */
#include "core/container/ConfEventSink.h"

#include <vector>

#include "core/MeetingCoreLog.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "core/protocol/IConfMsgWriter.h"
#include "keystone/sessionmanager/ISessionManager2.h"

namespace {

// Reports carry 64-bit values while many callbacks take 32 bits; the upper half is dropped, so
// 0x100000005 becomes 5.
uint32_t low32(uint64_t value) {
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

}  // namespace

// m_bridge is declared before m_pool and m_flightLock and so receives this pointer before they
// exist; no report may be taken until the constructor has returned.
CConfEventSink::CConfEventSink() : m_bridge(std::make_unique<MsgToUIThread>(this)) {}

CConfEventSink::~CConfEventSink() {
    // No wake-up may reach the sink once its pool is gone.
    m_bridge.reset();
    // Reports still in flight are dropped without being dispatched. Left to the implicit order,
    // m_pool, declared after m_bridge, would be destroyed first, hence the explicit reset above.
    m_pool.Clear();
}

// The function and sink addresses travel as integers, and msgId comes back as the first argument
// of OnMsgCallback. The record does not keep the sink alive.
void CConfEventSink::MakeNotify(WBASE_NOTIFY& notify, uint32_t msgId) {
    notify.mode = WBASELIB::kNotifyFunction;
    notify.target = reinterpret_cast<uint64_t>(&CConfEventSink::OnMsgCallback);
    notify.msgId = msgId;
    notify.user = reinterpret_cast<uint64_t>(this);
}

// The multimap keeps equal keys in insertion order, so callbacks run in the order they registered.
// A null callback is stored but skipped by EventRouting.
void CConfEventSink::RegEventCallback(uint32_t msgId, IConfEventCallback* callback) {
    m_mapEventCallbacks.emplace(msgId, callback);
}

void CConfEventSink::UnRegEventCallback(uint32_t msgId, IConfEventCallback* callback) {
    auto range = m_mapEventCallbacks.equal_range(msgId);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == callback) {
            // Erasing invalidates the iterator, so the loop must end here. A callback registered
            // twice needs two calls to disappear.
            m_mapEventCallbacks.erase(it);
            return;
        }
    }
}

int CConfEventSink::OnMsgCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra,
                                  uint64_t user) {
    CConfEventSink* sink = reinterpret_cast<CConfEventSink*>(user);
    if (!sink) return 0;
    return sink->TakeReport(msgId, wParam, lParam, extra);
}

int CConfEventSink::TakeReport(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra) {
    HandlerMsg* node = m_pool.Alloc();
    // Without a node the report is lost, and the 0 tells the producer so.
    if (!node) return 0;
    node->msgId = msgId;
    node->wParam = wParam;
    node->lParam = lParam;
    node->extra = extra;
    node->nextInFlight = nullptr;
    bool wake = false;
    {
        WBASELIB::WAutoLock guard(&m_flightLock);
        if (m_flightTail)
            m_flightTail->nextInFlight = node;
        else
            m_flightHead = node;
        m_flightTail = node;
        // If three reports arrive before the main thread runs, the first finds the flag false and
        // wakes it; the other two just join the queue.
        wake = !m_wakePending;
        m_wakePending = true;
    }
    // Sent after the lock is released, because handleMsg takes the same lock. The argument merely
    // has to be non-null, as handleMsg reads nothing else from it.
    if (wake) m_bridge->sendMsgToMainThread(this);
    return 1;
}

// The oldest report in flight, or null. While more wait behind it a wake-up stays queued, so
// that a callback running a nested event loop still sees the later reports, in order.
HandlerMsg* CConfEventSink::PopInFlight() {
    HandlerMsg* node = nullptr;
    bool wake = false;
    {
        WBASELIB::WAutoLock guard(&m_flightLock);
        node = m_flightHead;
        if (!node) return nullptr;
        m_flightHead = node->nextInFlight;
        // A stale tail would make the next TakeReport link its node behind one already back in the
        // pool, leaving the head null and the report unreachable.
        if (!m_flightHead) m_flightTail = nullptr;
        // With A and B queued, popping A queues a wake-up for B; popping B queues none. If this
        // loop reaches B first, the extra wake-up finds an empty queue.
        if (m_flightHead && !m_wakePending) {
            m_wakePending = true;
            wake = true;
        }
    }
    if (wake) m_bridge->sendMsgToMainThread(this);
    return node;
}

void CConfEventSink::handleMsg(void* message) {
    if (!message) return;
    {
        WBASELIB::WAutoLock guard(&m_flightLock);
        // Cleared before draining: a report that slips in after the last pop then queues its own
        // wake-up. Cleared afterwards, the flag could hide that report until another wake-up came.
        m_wakePending = false;
    }
    while (HandlerMsg* node = PopInFlight()) {
        // The node is already unlinked, so a nested handleMsg cannot dispatch it again, and it
        // returns to the pool only after the callback is done with it.
        OnMessage(node->msgId, node->wParam, node->lParam, node->extra);
        node->nextInFlight = nullptr;
        m_pool.Free(node);
    }
}

// True means the id was recognised, not that anyone heard it: with no current callback the report
// is consumed silently.
bool CConfEventSink::OnMessage(uint32_t msgId, uint64_t wParam, int64_t lParam, uint64_t extra) {
    IConfEventCallback* callback = m_pEventCallback;
    switch (msgId) {
        case CONF_MSG_TIMER:
            if (callback) callback->OnTimer(low32(wParam));
            return true;
        case CONF_MSG_SESSION:
            OnSessionNotify(wParam, lParam);
            return true;
        case CONF_MSG_AVMP:
            // The value is inverted on the way: wParam 1 is passed on as 0, and wParam 0 as 4097.
            if (callback) callback->OnAVMPLoginResult(wParam != 0 ? 0 : 4097);
            return true;
        case CONF_MSG_WB:
        case CONF_MSG_WEB:
            return true;
        case CONF_MSG_VNCHOST:
            if (callback) callback->OnVncHostNotify(low32(extra));
            return true;
        case CONF_MSG_FILESERVER_LOGIN:
            if (callback) callback->OnFileServerLoginResult(static_cast<int>(low32(wParam)));
            return true;
        case CONF_MSG_UPDATE:
            // Goes to the callbacks registered under the id; the current callback hears of it only
            // if it registered too.
            EventRouting(msgId, wParam, lParam);
            return true;
        case CONF_MSG_CM:
            if (callback) callback->OnCMNotify(wParam, lParam);
            return true;
        case CONF_MSG_REG:
            if (callback) callback->OnRegNotify(low32(wParam));
            return true;
        case CONF_MSG_LOGIN:
            if (callback) callback->OnLoginNotify(low32(wParam));
            return true;
        case CONF_MSG_ADDMEETING:
            if (callback) callback->OnAddMeetingNotify(low32(wParam));
            return true;
        case CONF_MSG_MEETINGLST:
            if (callback) callback->OnMeetingLstNotify(low32(wParam));
            return true;
        case CONF_MSG_DELMEETING:
            if (callback) callback->OnDelMeetingNotify(low32(wParam));
            return true;
        case CONF_MSG_DEVICECHANGE:
            if (m_pContainer) m_pContainer->OnDeviceChange(wParam, lParam);
            return true;
        default:  // 207 and every id outside the table
            return false;
    }
}

int CConfEventSink::OnSessionNotify(uint64_t /*wParam*/, int64_t lParam) {
    // Leaving here takes no event from the session manager.
    if (!m_pContainer || !m_pEventCallback) return -1;
    ISessionManager2* sessions = m_pContainer->GetSessionManager();
    if (!sessions) return -1;
    // The session id is the low 16 bits: lParam 0x20005 means session 5.
    const uint16_t session = static_cast<uint16_t>(lParam & 0xFFFF);
    // One notification drains all that is queued, so a later one for the same session may find
    // nothing.
    while (SESSION_EVENT* event = sessions->GetEvent(session)) {
        // A callback may replace or clear the current callback while the events drain.
        IConfEventCallback* callback = m_pEventCallback;
        switch (event->type) {
            case SESSION_EVENT_CREATED:
                MeetingCoreLog(L"Session Created,SessionID = %d.\n", int(session));
                if (callback) callback->OnSessionCreated(session);
                break;
            case SESSION_EVENT_CREATEFAILED:
                MeetingCoreLog(L"Session Create Failed,SessionID = %d.\n", int(session));
                if (callback) callback->OnSessionCreateFailed(session);
                break;
            case SESSION_EVENT_CLOSED:
                MeetingCoreLog(L"Session Closed,SessionID = %d.\n", int(session));
                if (callback) callback->OnSessionClosed(session);
                // Runs after the callback, so blocked messages are discarded even when no callback
                // is set.
                if (m_pMsgProcessor) m_pMsgProcessor->DiscardPending(session);
                break;
            case SESSION_EVENT_DATA: {
                IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
                // The saved main room's data goes only to the main-room callback.
                IConfEventCallback* target = (event->sessionId == m_pContainer->GetMainRoomSessionID())
                                                 ? m_pMainRoomEventCallback
                                                 : callback;
                // Without a writer, target or data the event is skipped, yet still freed below.
                if (writer && target && event->data) writer->ProcessMsg(event->data, event->dataLen, target);
                break;
            }
            case SESSION_EVENT_RECONNECTING:
                MeetingCoreLog(L"Session Reconnecting,SessionID = %d.\n", int(session));
                if (callback) callback->OnSessionReconnecting(session);
                break;
            case SESSION_EVENT_RECONNECTED:
                MeetingCoreLog(L"Session Reconnected,SessionID = %d.\n", int(session));
                if (callback) callback->OnSessionReconnected(session);
                break;
            case SESSION_EVENT_WRITABLE:
                // Messages the session refused while its send window was full go out now.
                if (m_pMsgProcessor) m_pMsgProcessor->OnSessionWritable(session);
                break;
            default:  // accepted sessions are not the core's
                break;
        }
        // Reached for every event type, including ignored ones; event->data must not be used after
        // this.
        sessions->FreeEvent(session, event);
    }
    return 0;
}

int CConfEventSink::EventRouting(uint32_t msgId, uint64_t wParam, int64_t /*lParam*/) {
    // Registrations made or removed by the callbacks do not change this call's list.
    std::vector<IConfEventCallback*> callbacks;
    auto range = m_mapEventCallbacks.equal_range(msgId);
    // The copy holds raw pointers, so a callback unregistered by an earlier one is still called in
    // this round and must stay alive until then.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second) callbacks.push_back(it->second);
    if (msgId == CONF_MSG_UPDATE)
        for (IConfEventCallback* c : callbacks) c->OnUpdateNotify(low32(wParam));
    return 1;
}

int CConfEventSink::OnAddFile(const WFILELISTITEM* item) {
    if (m_pContainer) m_pContainer->AddRoomFile(item);
    // The container is updated first, so a callback that reads the room file list finds the change
    // already reported to it.
    if (m_pEventCallback) m_pEventCallback->OnAddFile(item);
    return 0;
}

int CConfEventSink::OnDelFile(const _GUID* id) {
    if (m_pContainer) m_pContainer->DelRoomFile(id);
    if (m_pEventCallback) m_pEventCallback->OnDelFile(id);
    return 0;
}

int CConfEventSink::OnAddDir(const WFILELISTITEM* item) {
    // Folders go through the same container call as files, whereas CFileSvrMsgProcessor ignores
    // them.
    if (m_pContainer) m_pContainer->AddRoomFile(item);
    if (m_pEventCallback) m_pEventCallback->OnAddDir(item);
    return 0;
}

int CConfEventSink::OnDelDir(const _GUID* id) {
    if (m_pContainer) m_pContainer->DelRoomFile(id);
    if (m_pEventCallback) m_pEventCallback->OnDelDir(id);
    return 0;
}

int CConfEventSink::OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) {
    // A refusal, say result 5, leaves the container untouched but still reaches the callback.
    if (m_pContainer && result == 0) m_pContainer->RenameRoomFile(id, name);
    if (m_pEventCallback) m_pEventCallback->OnRenameRep(id, name, result);
    return 0;
}

int CConfEventSink::OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) {
    if (m_pContainer && result == 0) m_pContainer->MoveFile(id, target);
    if (m_pEventCallback) m_pEventCallback->OnMoveFileRep(id, target, result);
    return 0;
}

int CConfEventSink::OnLoginResult(uint32_t /*userId*/, uint8_t /*right*/, int8_t /*enableSaveFile*/,
                                  uint32_t error) {
    // The error travels as wParam, and OnMessage hands its low 32 bits to the callback as a signed
    // int.
    OnMessage(CONF_MSG_FILESERVER_LOGIN, error, 0);
    return 0;
}
