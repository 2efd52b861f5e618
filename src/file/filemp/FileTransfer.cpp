/*
 * Turns the callbacks of sessions, channels and file tasks into queue nodes, which the worker
 * thread takes out and passes to the main thread, where handleMsg dispatches them. Handlers run
 * with m_StateLock held and m_bHandling set. What they raise in that time, client events and
 * channel ends alike, is collected and dealt with once the node's own work is over. Init must
 * succeed before Start, and Stop tears down in a fixed order: worker first, then the poster, then
 * channels, sessions and leftover nodes. Several handlers here are bare defaults that a derived
 * class replaces to give the transfer its direction.
 */
#include "file/filemp/FileTransfer.h"

#include <algorithm>
#include <cstring>

#include "file/filemp/FileMPLog.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace {

// Calls a client's mode-5 record; touches nothing of the transfer, which a client may destroy
// from inside the call.
void CallClient(const WBASE_NOTIFY& notify, uint32_t transferId, int event, uint16_t index) {
    // Any other mode, or a null target, means the event is dropped silently.
    if (notify.mode != WBASELIB::kNotifyFunction || !notify.target) return;
    auto fn = reinterpret_cast<WBASE_NOTIFY_FUNC>(notify.target);
    // The event passes through uint32_t first so that a negative value would not be sign-extended:
    // -1 arrives as 0xFFFFFFFF, not as 64 set bits.
    fn(notify.msgId, uint64_t(uint32_t(event)), int64_t(transferId), index, notify.user);
}

}  // namespace

// m_MsgQueue takes its capacity from m_Settings, so m_Settings must stay declared before it in the
// class; members are built in declaration order, whatever the order written here.
CFileTransfer::CFileTransfer() : m_Settings(GetFileMPSettings()), m_MsgQueue(m_Settings.queueCapacity) {}

CFileTransfer::~CFileTransfer() {
    // The call is qualified because the derived part is already destroyed at this point, so only
    // this class's Stop can run. It returns at once if Stop has run since the last Start.
    CFileTransfer::Stop();
}

// The transfer passes itself twice, as the reader of control messages and as the reader of data
// messages. Start refuses to run until m_bInited is true.
bool CFileTransfer::Init(ISessionManager* sessionManager, IMemoryAllocator* pool) {
    if (!sessionManager || !pool) return false;
    m_pSessionManager = sessionManager;
    m_pMemoryAllocator = pool;
    m_bInited = m_MsgProcessor.Init(sessionManager, this, this);
    return m_bInited;
}

HRESULT CFileTransfer::Start(const _GUID& fileGuid, uint32_t transferId, uint32_t userId, uint32_t checkCode,
                             uint16_t serverAppId, const char* serverAddrLink, const wchar_t* folder,
                             const WBASE_NOTIFY& notify) {
    // Nothing has been stored yet when this check fails, so a refused Start leaves the earlier
    // identity as it was.
    if (!serverAddrLink || !folder || !m_bInited) return E_POINTER;
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        m_FileGuid = fileGuid;
        m_dwTransferId = transferId;
        m_dwUserId = userId;
        m_dwCheckCode = checkCode;
        m_wServerAppId = serverAppId;
        m_strSrvAddrLink = serverAddrLink;
        m_Notify = notify;
        m_strFilePath = folder;
        // Sub-file names are appended directly to this path, so it must end in a slash: "/tmp/a"
        // becomes "/tmp/a/", and an empty folder becomes "/".
        if (m_strFilePath.empty() || m_strFilePath.back() != L'/') m_strFilePath += L'/';
        // Until a login reply brings a URL, the text form of the file GUID serves as the URL that
        // GetFileUrl returns.
        wchar_t text[64] = {};
        WBASELIB::StringFromGUID2(fileGuid, text, 64);
        m_strURL = text;
    }
    // Must be cleared before StartThread: the worker's loop tests m_bStop and would end at once on
    // a value left over from the last Stop.
    m_bStop = false;
    m_bStopped = false;
    SetThreadName("FileTransfer");
    return StartThread() ? S_OK : E_FAIL;
}

// Runs its body once per Start, so an explicit Stop followed by the destructor is harmless. The
// flag goes up before the wake-up, so the woken worker sees it. The poster is deleted only after
// StopThread, because the worker creates and uses it, and without the state lock, because a
// handleMsg in progress needs that lock to finish.
void CFileTransfer::Stop() {
    if (m_bStopped) return;
    m_bStopped = true;
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        m_bLoggedIn = false;
    }
    m_bStop = true;
    if (IsStarted()) {
        m_MsgQueue.PushMsg(nullptr);  // wakes the worker at once
        StopThread();
    }
    // Waits for a handleMsg in progress; nothing of this transfer is handled afterwards.
    delete m_pPoster;
    m_pPoster = nullptr;

    // CloseChannel erases its entry, so the loop below ends. It may also move a channel's session
    // into a spare slot, which is why the spare sessions are closed only after every channel is
    // gone.
    WBASELIB::WAutoLock guard(&m_StateLock);
    while (!m_Channels.empty()) CloseChannel(m_Channels.begin()->first);
    // Bye has to be written while the control session still exists, hence before CloseSession.
    if (m_wControlSessionId && m_pSessionManager) {
        m_MsgProcessor.WriteBye(m_wControlSessionId);
        m_pSessionManager->CloseSession(m_wControlSessionId);
    }
    m_wControlSessionId = 0;
    for (uint16_t& spare : m_wSpareSessions) {
        if (spare && m_pSessionManager) m_pSessionManager->CloseSession(spare);
        spare = 0;
    }
    {
        WBASELIB::WAutoLock retryGuard(&m_RetryLock);
        m_bRetryArmed = false;
    }
    {
        WBASELIB::WAutoLock sessionGuard(&m_SessionMsgLock);
        m_QueuedSessions.clear();
    }
    m_ChannelReports.clear();
    // A null node does not end the loop, because null is also pushed as a plain wake-up; only a
    // remaining count of 0 does. The timeout of 0 keeps the loop from waiting, and the nodes go
    // back before the allocator is cleared.
    while (true) {
        uint32_t left = 0;
        CMsgMpNode* node = m_MsgQueue.PopMsg(0, &left);
        if (node) m_MsgAllocator.Free(node);
        if (left == 0) break;
    }
    m_MsgAllocator.Clear();
}

// --- queries -----------------------------------------------------------------------------

bool CFileTransfer::GetFileUrl(wchar_t* buffer, uint32_t capacity) {
    WBASELIB::WAutoLock guard(&m_StateLock);
    // The terminator is copied too, so a URL of 10 characters needs a capacity of at least 11;
    // with 10 the call fails and the buffer stays untouched.
    if (!buffer || m_strURL.size() >= capacity) return false;
    std::wmemcpy(buffer, m_strURL.c_str(), m_strURL.size() + 1);
    return true;
}

uint32_t CFileTransfer::GetSubFileCount() {
    WBASELIB::WAutoLock guard(&m_StateLock);
    return m_dwSubFileCount;
}

HRESULT CFileTransfer::GetSubFileInfo(uint32_t index, WSUBFILEITEM* out) {
    if (!out) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_StateLock);
    // The announced count and the list are separate members, so the index is checked against both
    // before the list is read.
    if (index >= m_dwSubFileCount || index >= m_SubFiles.size()) return E_INVALIDARG;
    const SubFileItem& sub = m_SubFiles[index];
    out->dwSize = sub.dwSize;
    out->dwTransferred = sub.dwTransferred;
    out->bMainFile = sub.bMainFile;
    // The local name wins when there is one; otherwise the sub-file's own name is appended to the
    // folder.
    const std::wstring path = m_strFilePath + (sub.strLocalName.empty() ? sub.wszFileName : sub.strLocalName);
    // At most 255 characters plus the terminator are copied. A longer path yields an empty string
    // while the call still returns S_OK, so a caller has to look at the path itself.
    if (path.size() < 256)
        std::wmemcpy(out->wszSubFilePath, path.c_str(), path.size() + 1);
    else
        out->wszSubFilePath[0] = 0;
    return S_OK;
}

// Window and focus mode are stored at once under the lock, but the index travels through the
// queue, since choosing what to transfer is main-thread work. S_OK does not tell whether the
// message was queued.
HRESULT CFileTransfer::TransferSubFile(uint32_t index, uint32_t window, int8_t onlyFocused) {
    if (!IsStarted()) return S_OK;
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        m_dwWindow = window;
        m_bOnlyFocused = onlyFocused ? 1 : 0;
    }
    PostFileMsg(&m_MsgAllocator, &m_MsgQueue, FILEMP_MSG_FOCUS, index, 0, reinterpret_cast<uint64_t>(this));
    return S_OK;
}

uint32_t CFileTransfer::GetErrorCode() {
    WBASELIB::WAutoLock guard(&m_StateLock);
    return m_dwErrorCode;
}

void CFileTransfer::GetProgress(uint32_t* total, uint32_t* done) {
    WBASELIB::WAutoLock guard(&m_StateLock);
    if (total) *total = m_dwTotalSize;
    if (done) {
        // Bytes of open channels are not yet in m_dwCompletedSize, so their positions are added:
        // 1000 completed bytes and two channels at 200 and 50 give 1250. A channel's bytes must
        // therefore not be added to the completed size while it is still in the map.
        uint32_t sum = m_dwCompletedSize;
        for (const auto& c : m_Channels) sum += c.second->GetPosition();
        *done = sum;
    }
}

// Takes no lock and hands out a pointer into the vector, so the pointer is good only until the
// list is changed.
bool CFileTransfer::GetSubFile(uint32_t index, SubFileItem*& out) {
    if (index >= m_dwSubFileCount || index >= m_SubFiles.size()) return false;
    out = &m_SubFiles[index];
    return true;
}

// --- notifications -----------------------------------------------------------------------

void CFileTransfer::Notify(int event, uint16_t subFileIndex) {
    WBASE_NOTIFY notify;
    uint32_t transferId;
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        // m_bHandling is true only while handleMsg holds this lock, so another thread waits here
        // and then finds it false. Only a call made from inside a handler is put aside; the others
        // reach the client directly on the calling thread.
        if (m_bHandling) {
            m_PendingNotifies.push_back({event, subFileIndex});
            return;
        }
        notify = m_Notify;
        transferId = m_dwTransferId;
    }
    CallClient(notify, transferId, event, subFileIndex);
}

void CFileTransfer::Fail(uint32_t error) {
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        // The first error wins. Test and assignment share one lock, so two threads failing
        // together still produce a single event. Handlers call this with the state lock already
        // held, so the lock must allow its owner to take it again.
        if (m_dwErrorCode != 0) return;
        m_dwErrorCode = error;
    }
    FileMPLogPrint("Transfer failed,transferid = %u,error = %u.\n", m_dwTransferId, error);
    Notify(FILEMP_EVENT_FAILED, 0);
}

// The meaning of the two values depends on the message: event and session id for a session, report
// and file id for a channel. Anything else is queued as it came.
int CFileTransfer::SessionNotify(uint32_t message, uint64_t first, int64_t second, uint32_t, uint64_t user) {
    auto* self = reinterpret_cast<CFileTransfer*>(user);
    if (!self) return 0;
    bool taken;
    if (message == FILEMP_MSG_SESSION)
        taken = self->PostSessionMsg(first, uint16_t(second));
    else if (message == FILEMP_MSG_CHANNEL)
        taken = self->TakeChannelReport(first, uint32_t(second));
    else
        taken = PostFileMsg(&self->m_MsgAllocator, &self->m_MsgQueue, message, first, second, user);
    return taken ? 1 : 0;
}

bool CFileTransfer::PostSessionMsg(uint64_t event, uint16_t sessionId) {
    {
        WBASELIB::WAutoLock guard(&m_SessionMsgLock);
        // A message already queued will fetch this event as well, so the event counts as taken.
        if (std::find(m_QueuedSessions.begin(), m_QueuedSessions.end(), sessionId) != m_QueuedSessions.end())
            return true;
        // The id is entered before the message is posted. The other way round, the main thread
        // could handle the message and look for the id before it was there, and the id would then
        // stay listed and hold back all later messages of that session.
        m_QueuedSessions.push_back(sessionId);
    }
    if (PostFileMsg(&m_MsgAllocator, &m_MsgQueue, FILEMP_MSG_SESSION, event, sessionId,
                    reinterpret_cast<uint64_t>(this)))
        return true;
    // Its events wait for the session's next one.
    ForgetSessionMsg(sessionId);
    if (!m_bStop)
        FileMPLogPrint("Session message dropped,transferid = %u,sessionid = %u.\n", m_dwTransferId,
                       unsigned(sessionId));
    return false;
}

void CFileTransfer::ForgetSessionMsg(uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_SessionMsgLock);
    auto it = std::find(m_QueuedSessions.begin(), m_QueuedSessions.end(), sessionId);
    if (it != m_QueuedSessions.end()) m_QueuedSessions.erase(it);
}

bool CFileTransfer::TakeChannelReport(uint64_t what, uint32_t fileId) {
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        // During handling the report is only stored. A handler that closes the channel would
        // otherwise destroy it while the channel's own call is still running.
        if (m_bHandling) {
            m_ChannelReports.push_back({what, fileId});
            return true;
        }
    }
    // Channels run inside handleMsg; a report from elsewhere takes the queue.
    return PostFileMsg(&m_MsgAllocator, &m_MsgQueue, FILEMP_MSG_CHANNEL, what, fileId,
                       reinterpret_cast<uint64_t>(this));
}

void CFileTransfer::HandleChannelReport(uint64_t what, uint32_t fileId) {
    if (what == FILECHANNEL_REPORT_FINISHED)
        OnChannelFinished(fileId);
    else if (what == FILECHANNEL_REPORT_FAILED)
        OnChannelError(fileId);
}

// --- worker thread -----------------------------------------------------------------------

bool CFileTransfer::CreateSession() {
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&CFileTransfer::SessionNotify, FILEMP_MSG_SESSION,
                                                       reinterpret_cast<uint64_t>(this));
    uint16_t id = 0;
    {
        // The main thread handles the session's events under this lock: holding it until the id
        // is known keeps a quick "created" from being taken for a stranger's and closed.
        WBASELIB::WAutoLock guard(&m_StateLock);
        id = m_pSessionManager->CreateSession(m_strSrvAddrLink.c_str(), SESSIONTYPE_CONTROL, m_wServerAppId,
                                              &notify);
        if (id != 0) {
            // The id is stored under the same hold of the lock, so ProcessSessionEvent recognises
            // the session from its first event on.
            m_wControlSessionId = id;
            m_pSessionManager->SetUserData(id, m_dwTransferId, m_dwUserId);
        }
    }
    if (id == 0) {
        FileMPLogPrint("Create control session failed,transferid = %u,addr = %s.\n", m_dwTransferId,
                       m_strSrvAddrLink.c_str());
        Fail(FILEMP_ERROR_INTERNAL);
        return false;
    }
    return true;
}

// Gives PopMsg its timeout: the worker's normal wait, or less when an armed retry falls due
// sooner. A due retry is disarmed under the lock and posted once.
uint32_t CFileTransfer::CheckRetry() {
    uint32_t index = kFileNoIndex;
    uint32_t wait = m_Settings.workerWaitMs;
    {
        WBASELIB::WAutoLock guard(&m_RetryLock);
        if (!m_bRetryArmed) return wait;
        const uint32_t now = WBASELIB::GetTickCount();
        // The signed difference keeps the test right when the tick counter wraps. With now
        // 0xFFFFFFF0 and due 0x10, now - due is -32, so the retry is not due and the wait is at
        // most 32 ms; at now 0x14 the difference is 4 and it is due. This holds for spans below
        // 2^31 ms.
        if (int32_t(now - m_dwRetryDue) < 0) return std::min(wait, m_dwRetryDue - now);
        m_bRetryArmed = false;
        index = m_dwRetryIndex;
    }
    PostFileMsg(&m_MsgAllocator, &m_MsgQueue, FILEMP_MSG_RETRY, index, 0, reinterpret_cast<uint64_t>(this));
    return wait;
}

uint32_t CFileTransfer::ThreadProcEx() {
    if (!CreateSession()) {
        // An override of CreateSession may return false without recording an error; the client
        // still has to learn that the transfer is over.
        if (GetErrorCode() == 0) Fail(FILEMP_ERROR_INTERNAL);
        return 0xFFFFFFFFu;
    }
    uint32_t tick = WBASELIB::GetTickCount();
    while (!m_bStop) {
        // Null comes back from a timeout or a wake-up. Both simply start another round, in which
        // the stop flag and the retry time are looked at again.
        CMsgMpNode* node = m_MsgQueue.PopMsg(CheckRetry());
        if (node) {
            // Stop may have been requested during the wait. The node then has to be freed here,
            // since it will not reach handleMsg, which otherwise frees it.
            if (m_bStop) {
                m_MsgAllocator.Free(node);
                break;
            }
            if (!m_pPoster) m_pPoster = new MsgToUIThread(this);
            m_pPoster->sendMsgToMainThread(node);
        }
        const uint32_t now = WBASELIB::GetTickCount();
        // Unsigned subtraction gives the elapsed time even across a wrap of the counter: 0x10 -
        // 0xFFFFFFF0 is 32.
        if (now - tick >= m_Settings.progressIntervalMs) {
            bool tickDue;
            {
                WBASELIB::WAutoLock guard(&m_StateLock);
                tickDue = m_dwErrorCode == 0 && m_dwTotalSize != 0 && !m_SubFiles.empty();
            }
            if (tickDue) {
                Notify(FILEMP_EVENT_PROGRESS, 0);
                // The clock moves on only when an event was sent. If the interval has passed
                // before the list and total size are known, the first progress event therefore
                // goes out on the first round after they are.
                tick = now;
            }
        }
    }
    return 0;
}

void CFileTransfer::ArmRetry(uint32_t index) {
    {
        WBASELIB::WAutoLock guard(&m_RetryLock);
        m_bRetryArmed = true;
        m_dwRetryIndex = index;
        // The sum may wrap past zero; CheckRetry compares by difference, so that does no harm.
        m_dwRetryDue = WBASELIB::GetTickCount() + m_Settings.notReadyRetryMs;
    }
    m_MsgQueue.PushMsg(nullptr);  // the worker takes up the new time at once
}

// --- main thread -------------------------------------------------------------------------

void CFileTransfer::handleMsg(void* message) {
    auto* node = static_cast<CMsgMpNode*>(message);
    if (!node) return;
    // These three locals carry everything the client calls need out of the locked block.
    std::vector<PendingNotify> raised;
    WBASE_NOTIFY notify;
    uint32_t transferId;
    {
        WBASELIB::WAutoLock guard(&m_StateLock);
        m_bHandling = true;
        switch (node->msgId) {
            case FILEMP_MSG_FOCUS:
                InternalTransferSubFile(uint32_t(node->wParam));
                break;
            case FILEMP_MSG_TASK:
                if (node->wParam == 1)
                    OnFileTaskFailed(uint32_t(node->lParam));
                else if (node->wParam == 0)
                    OnFileTaskComplete(uint32_t(node->lParam));
                break;
            case FILEMP_MSG_SESSION: {
                const uint16_t sessionId = uint16_t(node->lParam);
                // Clearing the id must come before the fetch. An event arriving after the last
                // GetEvent would otherwise find its session still listed, post nothing and lie
                // unseen. The price is at worst an extra message that finds no events.
                ForgetSessionMsg(sessionId);
                while (SESSION_EVENT* event = m_pSessionManager->GetEvent(sessionId)) {
                    ProcessSessionEvent(*event);
                    m_pSessionManager->FreeEvent(sessionId, event);
                }
                break;
            }
            case FILEMP_MSG_CHANNEL:
                HandleChannelReport(node->wParam, uint32_t(node->lParam));
                break;
            case FILEMP_MSG_RETRY:
                OnRetryDue(uint32_t(node->wParam));
                break;
            default:
                break;
        }
        // Handling a channel's end may end another (a spare session that is gone).
        for (size_t i = 0; i < m_ChannelReports.size(); ++i) {
            // Copied, and reached by index, because handling a report can append to
            // m_ChannelReports and move its storage; appended reports are picked up by the same
            // loop.
            const ChannelReport report = m_ChannelReports[i];
            HandleChannelReport(report.what, report.fileId);
        }
        m_ChannelReports.clear();
        m_bHandling = false;
        // Taken in the same locked block that ends the handling, so an event raised later by
        // another thread is not mixed into this batch. The node is freed here as well, before any
        // client call, because the allocator may be gone after one.
        raised.swap(m_PendingNotifies);
        notify = m_Notify;
        transferId = m_dwTransferId;
        m_MsgAllocator.Free(node);
    }
    for (const PendingNotify& p : raised) CallClient(notify, transferId, p.event, p.index);
}

void CFileTransfer::ProcessSessionEvent(const SESSION_EVENT& event) {
    const uint16_t sid = event.sessionId;
    if (event.type == SESSION_EVENT_DATA) {
        // The processor parses the data and calls back into this object's reader methods, such as
        // OnSeek or OnFileData, with the session id.
        m_MsgProcessor.ProcessMsg(uint32_t(event.userData1), uint32_t(event.userData2), event.data,
                                  event.dataLen, sid);
        return;
    }
    using ChannelHandler = int8_t (CFileChannel::*)(uint16_t);
    using OwnHandler = int8_t (CFileTransfer::*)(uint16_t);
    // Each session event goes to the channel on that session and to the transfer itself.
    struct Route {
        uint32_t type;
        ChannelHandler channel;
        OwnHandler own;
    };
    static const Route kRoutes[] = {
        {SESSION_EVENT_CREATED, &CFileChannel::OnSessionCreated, &CFileTransfer::OnSessionCreated},
        {SESSION_EVENT_CREATEFAILED, &CFileChannel::OnSessionCreateFailed,
         &CFileTransfer::OnSessionCreateFailed},
        {SESSION_EVENT_CLOSED, &CFileChannel::OnSessionClosed, &CFileTransfer::OnSessionClosed},
        {SESSION_EVENT_RECONNECTING, &CFileChannel::OnSessionReconnecting,
         &CFileTransfer::OnSessionReconnecting},
        {SESSION_EVENT_RECONNECTED, &CFileChannel::OnSessionReconnected,
         &CFileTransfer::OnSessionReconnected},
        {SESSION_EVENT_WRITABLE, &CFileChannel::OnSend, &CFileTransfer::OnSend},
    };
    const Route* route = nullptr;
    for (const Route& r : kRoutes)
        if (r.type == uint32_t(event.type)) route = &r;
    // Event types without a row in the table are ignored, even on a session nobody owns.
    if (!route) return;
    const ChannelHandler channelHandler = route->channel;
    const OwnHandler ownHandler = route->own;
    bool matched = false;
    // Session id 0 means "none" and is never matched; without the test it would match an unset
    // control session.
    if (sid && sid == m_wControlSessionId) {
        matched = true;
        (this->*ownHandler)(sid);
    }
    // The handlers run while the map is being walked, so they must not erase the channel in hand.
    // Stored channel reports keep OnChannelFinished and OnChannelError out of this loop.
    for (auto& c : m_Channels) {
        if (sid && c.second->GetSessionId() == sid) {
            matched = true;
            (c.second.get()->*channelHandler)(sid);
        }
    }
    if (matched) return;
    for (uint16_t& spare : m_wSpareSessions) {
        if (sid && spare == sid) {
            // An idle session that went away leaves its slot; anything else leaves it alone.
            if (event.type == SESSION_EVENT_CREATEFAILED || event.type == SESSION_EVENT_CLOSED) {
                spare = 0;
                m_pSessionManager->CloseSession(sid);
            }
            return;
        }
    }
    // The session belongs neither to the transfer, nor to a channel, nor to a spare slot, so
    // nothing else here would close it.
    m_pSessionManager->CloseSession(sid);
}

// --- channels ----------------------------------------------------------------------------

bool CFileTransfer::InitChannel(CFileChannel* channel, uint32_t fileId, uint32_t channelKey, uint32_t size,
                                const wchar_t* path, int8_t openExisting) {
    // On false the caller still owns the channel; on success the map does. Refusing an id already
    // in the map also ensures that the reset at the end does not destroy a channel in use.
    if (!channel || !path) return false;
    // File id 0 stands for "no channel" in the list, and one id names one channel.
    if (fileId == 0 || m_Channels.count(fileId)) {
        FileMPLogPrint("Channel refused,transferid = %u,fileid = %u.\n", m_dwTransferId, fileId);
        return false;
    }
    uint16_t sid = 0;
    bool fromSpare = false;
    for (uint16_t& spare : m_wSpareSessions) {
        if (spare) {
            sid = spare;
            // The slot is emptied at once, so two channels cannot get the same session.
            spare = 0;
            fromSpare = true;
            break;
        }
    }
    if (!sid) {
        WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&CFileTransfer::SessionNotify, FILEMP_MSG_SESSION,
                                                           reinterpret_cast<uint64_t>(this));
        sid = m_pSessionManager->CreateSession(m_strSrvAddrLink.c_str(), SESSIONTYPE_CONTROL, m_wServerAppId,
                                               &notify);
        if (!sid) {
            FileMPLogPrint("Create data session failed,transferid = %u,fileid = %u.\n", m_dwTransferId,
                           fileId);
            return false;
        }
        m_pSessionManager->SetUserData(sid, fileId, 0);
    }
    channel->Init(m_pMemoryAllocator, m_pSessionManager, &m_MsgProcessor);
    const WBASE_NOTIFY channelNotify = WBASELIB::MakeFunctionNotify(
        &CFileTransfer::SessionNotify, FILEMP_MSG_CHANNEL, reinterpret_cast<uint64_t>(this));
    if (!channel->Open(fileId, channelKey, size, path, openExisting, int8_t(m_bKeepDataSessions), sid,
                       channelNotify)) {
        // The session was taken out of its slot or newly made, and no channel in the map holds it
        // now, so it must be put back or closed here.
        channel->Close();
        KeepSpareOrClose(sid);
        return false;
    }
    // A new session reports its creation later through the queue; a spare is up already.
    if (fromSpare) channel->OnSessionCreated(sid);
    m_Channels[fileId].reset(channel);
    return true;
}

// With slots {7, 0}, session 9 gives {7, 9}; a further session 11 finds no free slot and is
// closed.
void CFileTransfer::KeepSpareOrClose(uint16_t sid) {
    for (uint16_t& spare : m_wSpareSessions) {
        if (!spare) {
            spare = sid;
            return;
        }
    }
    m_pSessionManager->CloseSession(sid);
}

void CFileTransfer::SetTempDirectory(const wchar_t* folder) {
    m_strTempDirectory = folder ? folder : L"";
}

SubFileItem* CFileTransfer::FindByFileId(uint32_t fileId) {
    // Id 0 finds nothing, although sub-files without a channel may carry it. The pointer leads
    // into the vector and lasts as long as the list is unchanged.
    for (SubFileItem& s : m_SubFiles)
        if (fileId && s.dwFileId == fileId) return &s;
    return nullptr;
}

CFileChannel* CFileTransfer::FindChannel(uint32_t fileId) {
    auto it = m_Channels.find(fileId);
    return it == m_Channels.end() ? nullptr : it->second.get();
}

void CFileTransfer::CloseChannel(uint32_t fileId) {
    auto it = m_Channels.find(fileId);
    if (it == m_Channels.end()) return;
    CFileChannel* channel = it->second.get();
    // The session id and the keep flag are read before Close. The erase then destroys the channel,
    // so the pointer must not be used after it. An unknown id does nothing.
    const uint16_t sid = channel->GetSessionId();
    if (channel->KeepsSession() && sid) KeepSpareOrClose(sid);
    channel->Close();
    m_Channels.erase(it);
}

// This and the next three methods pass a data message to its channel by file id. A message
// arriving after its channel was closed finds none and returns 0.
int8_t CFileTransfer::OnSendOK(uint32_t fileId, uint16_t sessionId) {
    CFileChannel* c = FindChannel(fileId);
    return c ? c->OnSendOK(sessionId) : 0;
}

int8_t CFileTransfer::OnRecvOK(uint32_t fileId, uint16_t sessionId) {
    CFileChannel* c = FindChannel(fileId);
    return c ? c->OnRecvOK(sessionId) : 0;
}

int8_t CFileTransfer::OnSeek(uint32_t fileId, uint32_t offset, uint16_t sessionId) {
    CFileChannel* c = FindChannel(fileId);
    return c ? c->OnSeek(offset, sessionId) : 0;
}

int8_t CFileTransfer::OnFileData(uint32_t fileId, uint32_t offset, uint8_t* data, uint32_t length,
                                 uint16_t sessionId) {
    CFileChannel* c = FindChannel(fileId);
    return c ? c->OnFileData(offset, data, length, sessionId) : 0;
}

// --- the ends an upload and a download share ----------------------------------------------

bool CFileTransfer::TakeLoginReply(uint16_t result, const wchar_t* url) {
    // Any non-zero result is a refusal and is translated into a local error code; the URL is then
    // not looked at.
    if (result != 0) {
        Fail(FileResultToError(result));
        return false;
    }
    // A null or empty URL keeps the text set by Start and raises no event.
    if (url && url[0]) {
        m_strURL = url;
        Notify(FILEMP_EVENT_URL, 0);
    }
    return true;
}

// The index is ignored: one failed file task ends the whole transfer.
int8_t CFileTransfer::OnFileTaskFailed(uint32_t) {
    Fail(FILEMP_ERROR_READ);
    return 1;
}

int8_t CFileTransfer::OnBye(uint32_t, uint32_t, uint16_t sessionId) {
    // Messages from data sessions can reach this method too, and a Bye on one of those must not
    // fail the transfer.
    if (sessionId != m_wControlSessionId) return 0;
    if (!m_bDone) Fail(FILEMP_ERROR_CLOSED);
    return 1;
}

int8_t CFileTransfer::OnSessionClosed(uint16_t sessionId) {
    if (sessionId != m_wControlSessionId) return 0;
    if (!m_bDone) Fail(FILEMP_ERROR_CLOSED);
    return 1;
}

int8_t CFileTransfer::OnSessionCreateFailed(uint16_t sessionId) {
    if (sessionId != m_wControlSessionId) return 0;
    // Unlike a close, this is reported without looking at m_bDone.
    Fail(FILEMP_ERROR_SESSION);
    return 1;
}

// --- what the upload and the download give bodies to -------------------------------------

int8_t CFileTransfer::OnSessionCreated(uint16_t) {
    // This and the following defaults do nothing. The dispatch code ignores their return values,
    // so 0 has no effect on the message being handled.
    return 0;
}
int8_t CFileTransfer::OnSessionReconnected(uint16_t) {
    return 0;
}
int8_t CFileTransfer::OnSessionReconnecting(uint16_t) {
    return 0;
}
int8_t CFileTransfer::OnSend(uint16_t) {
    return 0;
}
int8_t CFileTransfer::OnChannelFinished(uint32_t) {
    return 0;
}
int8_t CFileTransfer::OnChannelError(uint32_t) {
    return 0;
}
int8_t CFileTransfer::OnFileTaskComplete(uint32_t) {
    return 0;
}
int8_t CFileTransfer::InternalTransferSubFile(uint32_t) {
    return 0;
}
int8_t CFileTransfer::OnRetryDue(uint32_t) {
    return 0;
}
