/*
 * Client of a shared document library: it logs in over a control session, sends folder and file
 * commands, and runs uploads and downloads through an IFileMP2 component. Session and transfer
 * events enter at SessionNotify, are queued by Post, and travel through the worker thread and the
 * messenger to handleMsg, which acts on them. A transfer takes two steps: a request goes over the
 * control session, and the bytes start to move when the reply arrives. The transfer records are
 * shared under m_FileListLock. Initialize has to come before Login, and Logout takes everything
 * down again.
 */
#include "file/filemanager/FileManager.h"

#include "keystone/framework/ComponentInstance.h"

#include <jpeglib.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

#include "file/filemp/IFileMP2.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "platform/Paths.h"

namespace {

// The longest the worker sleeps before it looks at IsStopping again.
constexpr uint32_t kWorkerWaitMs = 1000;
// Pictures larger than this are not opened for their size.
constexpr int64_t kMaxPictureBytes = 10000000;
// Local paths are examined as UTF-8 of at most this many bytes.
constexpr size_t kMaxLocalPathBytes = 511;
// The download folder's UTF-8 text is at most this long.
constexpr size_t kMaxDocumentsBytes = 255;

// One UTF-8 byte never yields more than one wide character, so the byte count plus a terminator is
// enough room. A failed conversion gives an empty text.
std::wstring Utf8ToWide(const std::string& text) {
    std::vector<wchar_t> out(text.size() + 1, 0);
    if (WBASELIB::ConvertUtf8ToUnicode(text.c_str(), out.data(), int(out.size())) == 0) return std::wstring();
    out.back() = 0;
    return std::wstring(out.data());
}

// UTF-8 needs at most 4 bytes for a character: 10 characters get a buffer of 41 bytes. A failed
// conversion gives an empty text, which StartSendFile refuses as a path.
std::string WideToUtf8(const std::wstring& text) {
    std::vector<char> out(text.size() * 4 + 1, 0);
    if (WBASELIB::ConvertUnicodeToUtf8(text.c_str(), out.data(), int(out.size())) == 0) return std::string();
    // Guarantees an end to the text whatever the converter wrote.
    out.back() = 0;
    return std::string(out.data());
}

// Copies at most `capacity` - 1 characters and terminates.
void CopyWide(wchar_t* out, size_t capacity, const std::wstring& text) {
    // The capacity must be at least 1, since 0 - 1 would wrap to a huge number. With capacity 16 a
    // text of 20 characters keeps its first 15.
    const size_t n = std::min(text.size(), capacity - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = 0;
}

// The library knows only the jpeg_error_mgr; JpegErrorExit casts that pointer back to this type,
// so mgr must stay the first member.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// The library's standard handler ends the process, and a replacement must not return. This one
// jumps back into ReadJpegSize. The jump runs no destructors, so no object that needs one may live
// between the setjmp and the library calls.
void JpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Keeps the library's messages off the standard error stream.
void JpegSilent(j_common_ptr) {}

// The pixel size from the JPEG header; false when the file is not a JPEG picture.
bool ReadJpegSize(const std::string& path, uint16_t& width, uint16_t& height) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.mgr);
    // The two handlers are replaced after jpeg_std_error, which fills in the whole table and would
    // overwrite them.
    error.mgr.error_exit = JpegErrorExit;
    error.mgr.output_message = JpegSilent;
    bool ok = false;
    // setjmp returns 0 on the direct path. After an error the jump makes it return 1, the block is
    // skipped with ok still false, and both paths meet at the clean-up below.
    if (setjmp(error.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        // Reads only as far as the header; no pixels are decoded.
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
            // The JPEG format stores both sides in 16 bits, so the narrowing loses nothing.
            width = uint16_t(info.image_width);
            height = uint16_t(info.image_height);
            ok = true;
        }
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return ok;
}

bool IsAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < 0 || c > 0x7F) return false;
    return true;
}

bool IsEmpty(const wchar_t* text) {
    return text[0] == 0;
}

// A command's answer: a request that did not reach the session layer (not framed, refused,
// the session gone or its window full) is a failure, as is a call without a session.
HRESULT Sent(HRESULT written) {
    return SUCCEEDED(written) ? S_OK : E_FAIL;
}

}  // namespace

CFileManager::CFileManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("FileManager", outer, factory) {}

CFileManager::~CFileManager() {
    // Comes first because it still needs both interfaces: it stops the transfers and closes the
    // session.
    Logout();
    if (m_pFileMP) m_pFileMP->Release();
    if (m_pSessionManager) m_pSessionManager->Release();
}

FRAMEWORKSDK::INonDelegatingUnknown* CFileManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                  HRESULT* result) {
    return FRAMEWORKSDK::CreateComponentInstance<CFileManager>(outer, factory, result);
}

HRESULT CFileManager::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IFileManager) return GetComponentInterface(static_cast<IFileManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// --- login and the control session -------------------------------------------------------

HRESULT CFileManager::Initialize(IUnknown* sessionManager, const wchar_t* uploadTempFolder,
                                 const wchar_t* /*downloadTempFolder*/) {
    if (!sessionManager) return E_POINTER;
    // A missing folder and an empty one are kept apart, because OnSendFileRep passes a null
    // pointer on when none was given.
    m_bHasUploadTemp = uploadTempFolder != nullptr;
    m_strUploadTemp = uploadTempFolder ? uploadTempFolder : L"";
    // Downloads wait in the user's Documents folder, whatever the caller names.
    std::string documents = platform::documentsDir();
    documents.resize(FileMgrUtf8Prefix(documents.data(), documents.size(), kMaxDocumentsBytes));
    m_strDownloadTemp = Utf8ToWide(documents);

    HRESULT hr = FRAMEWORKSDK::ReplaceInterface(sessionManager, IID_ISessionManager2, &m_pSessionManager);
    if (FAILED(hr)) return hr;

    IComponentFactory* factory = GetComponentFactory();
    void* out = nullptr;
    hr = factory ? factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, &out) : E_FAIL;
    // Success without an object counts as a failure too.
    if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;
    // Lets Initialize run a second time without leaking the earlier component.
    if (m_pFileMP) m_pFileMP->Release();
    m_pFileMP = static_cast<IFileMP2*>(static_cast<IUnknown*>(out));
    return m_pFileMP->Initialize(sessionManager);
}

// S_OK means only that a session is being set up. The outcome reaches the listener later through
// OnLoginResult: the created event triggers SendLogin, and the server's reply ends in OnLoginRep.
HRESULT CFileManager::Login(uint16_t appId, const char* addrLink, const char* roomNodeId, uint32_t roomId,
                            uint32_t loginNameType, const char* userNodeId, const wchar_t* userName,
                            const char* userPassword, const char* roomPassword, IFileListNotify* notify) {
    if (!m_pSessionManager) return E_UNEXPECTED;
    if (!addrLink || !roomNodeId || !userNodeId || !userName) return E_POINTER;
    // Logout leaves this flag set; unless it is cleared before the session exists, Post would drop
    // every event of the new login.
    m_bQueueStopped = false;
    SetThreadName("DocLibrary");
    if (!IsStarted()) StartThread();

    // The login data is copied because SendLogin needs it only once the session is up, after this
    // call has returned. A null password leaves the stored one as it is.
    m_wAppId = appId;
    m_strAddrLink = addrLink;
    m_strRoomNodeId = roomNodeId;
    m_dwRoomId = roomId;
    m_dwLoginNameType = loginNameType;
    m_strUserNodeId = userNodeId;
    m_strUserName = userName;
    if (userPassword) m_strUserPassword = userPassword;
    if (roomPassword) m_strRoomPassword = roomPassword;
    m_pNotify = notify;

    // Must be ready before the session is created, as replies are handed to it and come back
    // through this object's On... methods.
    m_MsgProcessor.Init(m_pSessionManager, this);

    WBASE_NOTIFY sessionNotify = WBASELIB::MakeFunctionNotify(
        &CFileManager::SessionNotify, FILEMGR_MSG_SESSION, reinterpret_cast<uint64_t>(this));
    const uint16_t sid =
        m_pSessionManager->CreateSession(addrLink, SESSIONTYPE_CONTROL, appId, &sessionNotify);
    m_wSessionId = sid;
    return sid ? S_OK : E_FAIL;
}

// The order matters: first the worker stops, then the queue is emptied, then transfers and session
// end, and the messenger goes last. The listener is forgotten without a final call.
HRESULT CFileManager::Logout() {
    if (IsStarted()) {
        // The quit message wakes the worker at once instead of after its wait of up to a second.
        // If no node is to be had, the loop's own stop test has to end it.
        if (CMsgMpNode* quit = m_NodePool.Alloc()) {
            *quit = CMsgMpNode{FILEMGR_MSG_QUIT, 0, 0, 0, reinterpret_cast<uint64_t>(this)};
            if (!m_NodeQueue.PushMsg(quit)) m_NodePool.Free(quit);
        }
        StopThread();
    }
    // From here on Post drops new events, so the loop below can empty the queue for good.
    m_bQueueStopped = true;
    while (CMsgMpNode* node = m_NodeQueue.PopMsg(0)) m_NodePool.Free(node);
    Clear();
    // Taking the id and setting it to 0 in one step ensures that only one caller closes the
    // session.
    const uint16_t sid = m_wSessionId.exchange(0);
    if (sid && m_pSessionManager) {
        // Has to be written while the session is still open.
        m_MsgProcessor.WriteLogoutReq(sid);
        m_pSessionManager->CloseSession(sid);
    }
    m_MsgProcessor.Release();
    m_pNotify = nullptr;
    // The messenger is moved out under the lock but destroyed after it is released, so its
    // destructor never runs with the lock held.
    std::unique_ptr<MsgToUIThread> messenger;
    {
        WBASELIB::WAutoLock guard(&m_MessengerLock);
        messenger = std::move(m_pMessenger);
    }
    messenger.reset();
    return S_OK;
}

int CFileManager::SessionNotify(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra,
                                uint64_t user) {
    // The user value is the object pointer that was handed over with the notification. Messages
    // other than the two known kinds are answered with 0; 1 says that the message was taken, not
    // that it has been handled.
    if (!user || (msgId != FILEMGR_MSG_SESSION && msgId != FILEMGR_MSG_TRANSFER)) return 0;
    reinterpret_cast<CFileManager*>(user)->Post(msgId, wParam, lParam, extra);
    return 1;
}

// Does no work on the reporting thread beyond queueing. When the pool has no node left the event
// is dropped.
void CFileManager::Post(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra) {
    if (m_bQueueStopped) return;
    CMsgMpNode* node = m_NodePool.Alloc();
    if (!node) return;
    *node = CMsgMpNode{msgId, wParam, lParam, extra, reinterpret_cast<uint64_t>(this)};
    // A queued node belongs to the queue; one that was refused has to go back to the pool here.
    if (!m_NodeQueue.PushMsg(node)) m_NodePool.Free(node);
}

// Only passes messages on, in the order they were queued; the handling itself happens in
// handleMsg. The loop ends on a quit message or on the stop flag, whichever it sees first.
uint32_t CFileManager::ThreadProcEx() {
    while (!IsStopping()) {
        CMsgMpNode* node = m_NodeQueue.PopMsg(kWorkerWaitMs);
        if (!node) continue;
        if (node->msgId == FILEMGR_MSG_QUIT) {
            m_NodePool.Free(node);
            break;
        }
        // Logout takes the messenger away under the same lock, so it cannot disappear between the
        // test and the use.
        WBASELIB::WAutoLock guard(&m_MessengerLock);
        if (!m_pMessenger) m_pMessenger.reset(new MsgToUIThread(this));
        // Ownership of the node moves along with the message; handleMsg returns it to the pool.
        m_pMessenger->sendMsgToMainThread(node);
    }
    return 0;
}

void CFileManager::handleMsg(void* message) {
    auto* node = static_cast<CMsgMpNode*>(message);
    if (!node) return;
    if (node->msgId == FILEMGR_MSG_TRANSFER) {
        // Transfer messages carry the event in wParam and the component's transfer id in lParam,
        // the same layout Notify uses towards the caller.
        ProcessFileMPNotify_NoWin(uint32_t(node->wParam), uint32_t(node->lParam), node->extra);
    } else if (node->msgId == FILEMGR_MSG_SESSION && m_pSessionManager) {
        // The low 16 bits of lParam hold the session id: 0x10005 means session 5.
        const uint16_t sid = uint16_t(node->lParam & 0xFFFF);
        // While this is set, CloseControlSession only asks for the close, because the event in
        // hand must first be given back to its session.
        m_bInSessionEvent = true;
        // Fetches events until none is left, so one message can serve several of them.
        while (SESSION_EVENT* e = m_pSessionManager->GetEvent(sid)) {
            ProcessSessionEvent(e->type, sid, e->data, e->dataLen);
            m_pSessionManager->FreeEvent(sid, e);
            // The session's remaining events are not fetched once it is closed, hence the break.
            // The local sid is used because m_wSessionId is already 0.
            if (m_bCloseAfterEvent) {
                m_bCloseAfterEvent = false;
                m_pSessionManager->CloseSession(sid);
                break;
            }
        }
        m_bInSessionEvent = false;
    }
    m_NodePool.Free(node);
}

void CFileManager::ProcessSessionEvent(uint32_t type, uint16_t sessionId, const uint8_t* data,
                                       uint32_t length) {
    // Late events of an earlier session are ignored, and so is everything after
    // CloseControlSession has set the id to 0.
    if (sessionId == 0 || sessionId != m_wSessionId) return;
    switch (type) {
        case SESSION_EVENT_CREATED:
            SendLogin();
            break;
        case SESSION_EVENT_CREATEFAILED:
            ReportSessionEnd(FILEMGR_ERROR_CONNECT);
            break;
        case SESSION_EVENT_CLOSED:
            ReportSessionEnd(FILEMGR_ERROR_CLOSED);
            break;
        case SESSION_EVENT_DATA:
            if (data) m_MsgProcessor.ProcessMsg(data, length);
            break;
        default:
            break;
    }
}

void CFileManager::SendLogin() {
    const uint16_t sid = m_wSessionId;
    if (!sid) return;
    // The stored type is 32 bits wide, but only its low 8 bits are sent.
    const HRESULT hr = m_MsgProcessor.WriteLoginReq(
        m_strRoomNodeId.c_str(), m_dwRoomId, uint8_t(m_dwLoginNameType), m_strUserNodeId.c_str(),
        m_strUserName.c_str(), m_strUserPassword.c_str(), m_strRoomPassword.c_str(), sid);
    // No reply can come: the listener hears of the end instead of waiting for ever.
    if (FAILED(hr)) ReportSessionEnd(FILEMGR_ERROR_UNKNOWN);
}

void CFileManager::CloseControlSession() {
    // Setting the id to 0 first makes later commands fail with E_FAIL at once, and makes a second
    // call here do nothing.
    const uint16_t sid = m_wSessionId.exchange(0);
    if (!sid || !m_pSessionManager) return;
    // The event being handled is freed first; the session goes right after it.
    if (m_bInSessionEvent)
        m_bCloseAfterEvent = true;
    else
        m_pSessionManager->CloseSession(sid);
}

void CFileManager::ReportSessionEnd(uint32_t code) {
    // The session is given up before the listener is told, so a command sent from the callback
    // fails instead of going out on a dying session. The listener gets the user id and rights of
    // the last successful login along with the code.
    CloseControlSession();
    if (m_pNotify) m_pNotify->OnLoginResult(m_dwUserId, m_bRight, m_bEnableSaveFile, code);
}

bool CFileManager::OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, int8_t enableSaveFile) {
    if (result == 0) {
        if (m_pNotify) m_pNotify->OnLoginResult(userId, right, enableSaveFile, 0);
        m_dwUserId = userId;
        m_bRight = right;
        m_bEnableSaveFile = enableSaveFile;
        return true;
    }
    // A refused login ends the session as well; the listener receives the server's result
    // translated to a local code.
    const uint32_t code = ProtocolErrorToLocalError(result);
    CloseControlSession();
    if (m_pNotify) m_pNotify->OnLoginResult(userId, right, enableSaveFile, code);
    return true;
}

// --- folder and file commands -----------------------------------------------------------

HRESULT CFileManager::AddDir(_GUID* id, const _GUID& parent, const wchar_t* name) {
    // Missing arguments are ignored with S_OK and nothing is sent.
    if (!id || !name) return S_OK;
    // The id is read once and used from the copy, because another thread may reset it between the
    // test and the write. The other commands do the same.
    const uint16_t sid = m_wSessionId;
    if (!sid) return E_FAIL;
    // Zeroed, so the fields not set below are sent as 0 or empty.
    WFILELISTITEM item{};
    item.Guid = *id;
    item.GuidParent = parent;
    // The field holds 64 characters with the terminator, so a longer name is cut to 63.
    CopyWide(item.FileDisplayName, 64, name);
    item.CreatorID = m_dwUserId;
    item.FileType = 0;
    item.ServerAppID = m_wAppId;
    // S_OK says only that the request went out; a new folder shows up for the listener through
    // OnAddDir.
    return Sent(m_MsgProcessor.WriteAddDirReq(item, sid));
}

HRESULT CFileManager::DeleteDir(_GUID* id) {
    if (!id) return S_OK;
    const uint16_t sid = m_wSessionId;
    if (!sid) return E_FAIL;
    return Sent(m_MsgProcessor.WriteDelDirReq(*id, sid));
}

HRESULT CFileManager::DeleteFile(_GUID* id) {
    if (!id) return E_POINTER;
    const uint16_t sid = m_wSessionId;
    if (!sid) return E_FAIL;
    {
        WBASELIB::WAutoLock guard(&m_FileListLock);
        // A transfer of the same file is stopped and its record dropped without notice to the
        // caller. The block ends before the request is written, so the list is not locked during
        // the write.
        if (FileItem* item = FindByGuid(*id)) {
            if (item->transferId && m_pFileMP) m_pFileMP->StopFile(item->transferId);
            Remove(item);
        }
    }
    return Sent(m_MsgProcessor.WriteDelFileReq(*id, sid));
}

HRESULT CFileManager::Rename(_GUID* id, const wchar_t* name) {
    if (!id) return E_POINTER;
    const uint16_t sid = m_wSessionId;
    if (!sid) return E_FAIL;
    return Sent(m_MsgProcessor.WriteRenameReq(*id, name, sid));
}

HRESULT CFileManager::MoveFile(_GUID* id, _GUID* parent) {
    if (!id || !parent) return E_POINTER;
    const uint16_t sid = m_wSessionId;
    if (!sid) return E_FAIL;
    return Sent(m_MsgProcessor.WriteMoveReq(*id, *parent, sid));
}

HRESULT CFileManager::Refresh() {
    const uint16_t sid = m_wSessionId;
    if (!sid) return E_FAIL;
    return Sent(m_MsgProcessor.WriteRefreshReq(sid));
}

int CFileManager::EnableSaveFileInServer() {
    // As granted by the last successful login; StartSendFile2 refuses to work while it is 0.
    return m_bEnableSaveFile;
}

bool CFileManager::OnAddFile(const WFILELISTITEM& item) {
    if (m_pNotify) m_pNotify->OnAddFile(&item);
    return true;
}
bool CFileManager::OnDelFile(const _GUID& id) {
    if (m_pNotify) m_pNotify->OnDelFile(&id);
    return true;
}
bool CFileManager::OnAddDir(const WFILELISTITEM& item) {
    if (m_pNotify) m_pNotify->OnAddDir(&item);
    return true;
}
bool CFileManager::OnDelDir(const _GUID& id) {
    if (m_pNotify) m_pNotify->OnDelDir(&id);
    return true;
}
bool CFileManager::OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) {
    if (m_pNotify) m_pNotify->OnRenameRep(id, name, result);
    return true;
}
bool CFileManager::OnMoveFileRep(const _GUID& id, const _GUID& parent, uint16_t result) {
    if (m_pNotify) m_pNotify->OnMoveFileRep(id, parent, result);
    return true;
}
// This reply and the two after it are accepted but not passed on; the listener hears of the
// changes themselves through OnDelFile, OnAddDir and OnDelDir.
bool CFileManager::OnDelFileRep(const _GUID&, uint16_t) {
    return true;
}
bool CFileManager::OnAddDirRep(const _GUID&, uint16_t) {
    return true;
}
bool CFileManager::OnDelDirRep(const _GUID&, uint16_t) {
    return true;
}

// --- transfers --------------------------------------------------------------------------

void CFileManager::Notify(const FileItem& item, uint32_t event, uint32_t extra) {
    // Copied first: the listener may stop (and so free) the record.
    const WBASE_NOTIFY notify = item.notify;
    const uint32_t id = item.id;
    // Only function notifications are served; other modes and an empty target are passed over
    // silently.
    if (notify.mode != WBASELIB::kNotifyFunction || !notify.target) return;
    // The caller gets the id that StartSendFile or StartRecvFile returned, not the component's
    // transfer id. Callers of Notify hold m_FileListLock, and the function may call StopFile, so
    // the lock must let one thread enter again.
    reinterpret_cast<WBASE_NOTIFY_FUNC>(notify.target)(notify.msgId, event, id, extra, notify.user);
}

// The component's events come back through SessionNotify under their own message id, so they take
// the same queue as session events.
WBASE_NOTIFY CFileManager::TransferNotify() {
    return WBASELIB::MakeFunctionNotify(&CFileManager::SessionNotify, FILEMGR_MSG_TRANSFER,
                                        reinterpret_cast<uint64_t>(this));
}

uint32_t CFileManager::Append(std::unique_ptr<FileItem> item) {
    // StartSendFile and StartRecvFile already hold this lock when they get here, so it is taken
    // twice by one thread.
    WBASELIB::WAutoLock guard(&m_FileListLock);
    // This id is the caller's handle from the start; the record's transferId comes from the
    // component and is 0 until the transfer begins.
    item->id = m_dwNextTransferId++;
    const uint32_t id = item->id;
    m_FileList.push_back(std::move(item));
    return id;
}

// Takes no lock itself: the caller holds m_FileListLock for as long as it uses the pointer, which
// dies with the record. If several records match, the one added first is returned.
template <class Match>
FileItem* CFileManager::Find(Match match) {
    for (auto& item : m_FileList)
        if (match(*item)) return item.get();
    return nullptr;
}

FileItem* CFileManager::FindById(uint32_t id) {
    return Find([id](const FileItem& item) { return item.id == id; });
}

FileItem* CFileManager::FindByGuid(const _GUID& id) {
    return Find([&id](const FileItem& item) { return item.entry.Guid == id; });
}

FileItem* CFileManager::FindByTransfer(uint32_t transferId) {
    // 0 marks a transfer that has not begun; without this test an event with id 0 would hit the
    // first waiting record.
    if (!transferId) return nullptr;
    return Find([transferId](const FileItem& item) { return item.transferId == transferId; });
}

// Frees the record, so no pointer to it may be used afterwards. Needs the lock held; a null
// pointer matches nothing.
void CFileManager::Remove(FileItem* item) {
    m_FileList.remove_if([item](const std::unique_ptr<FileItem>& p) { return p.get() == item; });
}

void CFileManager::Clear() {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    // Running transfers are stopped before their records go. Their callers get no event.
    for (auto& item : m_FileList)
        if (item->transferId && m_pFileMP) m_pFileMP->StopFile(item->transferId);
    m_FileList.clear();
}

// Fills in the picture size, name and extension from the path, but only where the entry has none,
// so details given to StartSendFile2 win. Folders and paths without a slash are refused.
bool CFileManager::ReadMainFileInfo(FileItem& item, const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    WFILELISTITEM& e = item.entry;
    // Skipped when either side is already known or the file is above the size limit. A file that
    // is not a JPEG keeps the size 0 by 0.
    if (stat(path.c_str(), &st) == 0 && st.st_size <= kMaxPictureBytes && !e.FileWidth && !e.FileHeight) {
        uint16_t w = 0, h = 0;
        if (!ReadJpegSize(path, w, h)) w = h = 0;
        e.FileWidth = w;
        e.FileHeight = h;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::wstring name = Utf8ToWide(path.substr(slash + 1));
    // The last dot divides the name: "/tmp/plan.v2.jpg" gives name "plan.v2" and extension "JPG".
    // Without a dot the extension field stays as it was.
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) {
        std::wstring ext = name.substr(dot + 1);
        name.resize(dot);
        // Only plain ASCII extensions are put in upper case; for others the result would depend on
        // the process locale.
        if (IsAscii(ext))
            for (wchar_t& c : ext) c = wchar_t(std::towupper(wint_t(c)));
        // Names longer than the record's fields are cut to them.
        if (IsEmpty(e.FileExName)) CopyWide(e.FileExName, 16, ext);
    }
    if (IsEmpty(e.FileName)) CopyWide(e.FileName, 64, name);
    return true;
}

uint32_t CFileManager::StartSendFile(_GUID* id, const wchar_t* localPath, const wchar_t* mainFileName,
                                     WBASE_NOTIFY* notify) {
    // 0 stands for failure throughout the upload calls.
    if (!id || !m_wSessionId) return 0;
    std::unique_ptr<FileItem> item(new FileItem);
    item->entry.Guid = *id;
    return StartSendFile(std::move(item), localPath, mainFileName, notify);
}

uint32_t CFileManager::StartSendFile2(WFILELISTITEM* entry, const wchar_t* localPath,
                                      const wchar_t* mainFileName, WBASE_NOTIFY* notify) {
    // Storing in the library needs the right that came with the login, besides a session.
    if (!entry || !m_wSessionId || !m_bEnableSaveFile) return 0;
    std::unique_ptr<FileItem> item(new FileItem);
    item->entry = *entry;
    item->saveInServer = 1;
    // Kept apart from the entry: when the upload ends, a count given by the caller takes
    // precedence over the component's own.
    item->subFileCount = entry->SubFileCount;
    return StartSendFile(std::move(item), localPath, mainFileName, notify);
}

// Checks the path, completes the entry, files the record and asks the server for permission. No
// byte moves yet; OnSendFileRep starts the transfer when the answer is there.
uint32_t CFileManager::StartSendFile(std::unique_ptr<FileItem> item, const wchar_t* localPath,
                                     const wchar_t* mainFileName, WBASE_NOTIFY* notify) {
    if (!localPath || !notify || !*localPath) return 0;
    item->entry.CreatorID = m_dwUserId;
    item->upload = 1;
    item->localPath = localPath;
    if (mainFileName) item->mainFileName = mainFileName;
    item->notify = *notify;

    // A longer path is refused rather than cut: a cut path names another file.
    const std::string path = WideToUtf8(localPath);
    // A path of 511 bytes passes, one of 512 is refused.
    if (path.empty() || path.size() > kMaxLocalPathBytes) return 0;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    // An empty file fails this test, is no folder either, and so ends in the refusal below.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (!ReadMainFileInfo(*item, path)) return 0;
    } else if (S_ISDIR(st.st_mode)) {
        if (!mainFileName || !*mainFileName) return 0;
        // For a folder the main file supplies the name and size: "/tmp/deck" with "a.jpg" is
        // examined as "/tmp/deck/a.jpg". The transfer itself still gets the folder as its path.
        std::string main = path;
        if (main.back() != '/') main += '/';
        main += WideToUtf8(mainFileName);
        if (!ReadMainFileInfo(*item, main)) return 0;
    } else {
        return 0;
    }
    if (IsEmpty(item->entry.FileDisplayName)) CopyWide(item->entry.FileDisplayName, 64, item->entry.FileName);
    // This value means that no sub file has been asked for; TransferSubFile may set a real index
    // before the transfer begins.
    item->pendingIndex = 0xFFFFFFFFu;

    // Held until the request is written, and the record is added before that, so a quick reply
    // finds the record in place.
    WBASELIB::WAutoLock guard(&m_FileListLock);
    // Copied out because the record is moved into the list two lines further on.
    const _GUID guid = item->entry.Guid;
    const uint8_t saveInServer = item->saveInServer;
    const uint32_t id = Append(std::move(item));
    if (FAILED(m_MsgProcessor.WriteSendFileReq(guid, saveInServer, m_wSessionId))) {
        // Nothing would ever answer it.
        Remove(FindById(id));
        return 0;
    }
    return id;
}

// Runs with the lock held, right after the component was asked to start. Id 0 means that it did
// not, which the caller learns as a failed event.
void CFileManager::StartedTransfer(FileItem& item) {
    if (item.transferId == 0) {
        item.errorCode = FILEMGR_ERROR_TRANSFER;
        Notify(item, FILEMGR_EVENT_FAILED, 0);
        return;
    }
    if (item.pendingIndex != 0xFFFFFFFFu) {
        const uint32_t index = item.pendingIndex;
        // Reset before the call, so the stored request is carried out once.
        item.pendingIndex = 0xFFFFFFFFu;
        m_pFileMP->TransferSubFile(item.transferId, index, item.pendingWindow, item.pendingOnlyFocused);
    }
}

bool CFileManager::OnSendFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                                 const char* addrLink) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindByGuid(guid);
    // The transfer was stopped before the answer came, so there is nothing left to start.
    if (!item) return true;
    // "Nothing to send" is no error: the caller gets the accepted event and then done, without any
    // transfer. A failed record stays in the list, so that GetErrorCode can still be asked for the
    // reason.
    if (result != 0 && result != kFileMgrResultNothingToSend) {
        item->errorCode = ProtocolErrorToLocalError(result);
        Notify(*item, FILEMGR_EVENT_FAILED, 0);
        return true;
    }
    // The server's answer decides where the bytes go, so it replaces the values in the entry
    // before the transfer starts.
    item->entry.CheckCode = checkCode;
    item->entry.ServerAppID = appId;
    if (addrLink) FileMgrCopyUtf8(item->entry.ServerAddrLink, sizeof item->entry.ServerAddrLink, addrLink);
    const uint32_t id = item->id;
    Notify(*item, FILEMGR_EVENT_ACCEPTED, 0);
    // The listener may have stopped the transfer meanwhile.
    item = FindById(id);
    if (!item) return true;
    if (result == kFileMgrResultNothingToSend) {
        Notify(*item, FILEMGR_EVENT_DONE, 0);
        return true;
    }
    if (!m_pFileMP) {
        // Without the component the id stays 0, and StartedTransfer reports the failure.
        item->transferId = 0;
    } else {
        WBASE_NOTIFY notify = TransferNotify();
        // A null main file name tells a single file from a folder upload.
        item->transferId = m_pFileMP->StartSendFile(
            &item->entry.Guid, m_dwUserId, checkCode, appId, item->entry.ServerAddrLink, 0,
            item->localPath.c_str(), item->mainFileName.empty() ? nullptr : item->mainFileName.c_str(),
            &notify, m_bHasUploadTemp ? &m_strUploadTemp[0] : nullptr);
    }
    StartedTransfer(*item);
    return true;
}

// Translates the component's transfer id to the record and passes the event on under the caller's
// id. Events of stopped transfers find no record and are dropped.
void CFileManager::ProcessFileMPNotify_NoWin(uint32_t event, uint32_t transferId, uint32_t extra) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindByTransfer(transferId);
    if (!item) return;
    // The end of an upload meant for the library is held back: first its address, sub file count
    // and size are sent as an add-file request.
    if (event == FILEMGR_EVENT_DONE && item->upload && item->saveInServer) {
        // Registered in the library first; the caller hears of it with the add-file reply.
        WFILELISTITEM& e = item->entry;
        wchar_t url[256] = {};
        if (m_pFileMP->GetFileUrl(transferId, url, 256) == S_OK) CopyWide(e.FileUrl, 256, url);
        e.SubFileCount =
            item->subFileCount ? item->subFileCount : uint16_t(m_pFileMP->GetSubFileCount(transferId));
        uint32_t total = 0, done = 0;
        if (m_pFileMP->GetProgress(transferId, &total, &done) == S_OK) e.FileSize = total;
        const uint16_t sid = m_wSessionId;
        // Returning here without an event is intended: OnAddFileRep reports done or failed when
        // the library has answered.
        if (sid && SUCCEEDED(m_MsgProcessor.WriteAddFileReq(e, sid))) return;
        // The bytes are on the file server, but the library will never list them.
        item->errorCode = FILEMGR_ERROR_CLOSED;
        event = FILEMGR_EVENT_FAILED;
        extra = 0;
    }
    Notify(*item, event, extra);
}

// Last step of an upload into the library: only now does the caller hear whether it succeeded.
bool CFileManager::OnAddFileRep(const _GUID& guid, uint16_t result) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindByGuid(guid);
    if (!item) return true;
    if (result == 0) {
        Notify(*item, FILEMGR_EVENT_DONE, 0);
    } else {
        item->errorCode = ProtocolErrorToLocalError(result);
        Notify(*item, FILEMGR_EVENT_FAILED, 0);
    }
    return true;
}

uint32_t CFileManager::StartRecvFile(_GUID* id, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                     const wchar_t* saveFolder, const wchar_t* saveAsName,
                                     int8_t skipExisting, WBASE_NOTIFY* notify) {
    // Missing arguments and a missing component come back as error codes in the type of the id,
    // whereas no session or an unsent request gives 0; a caller has to tell both from a real id.
    if (!id || !addrLink || !saveFolder || !notify) return uint32_t(E_POINTER);
    if (!m_pFileMP) return uint32_t(E_UNEXPECTED);
    const uint16_t sid = m_wSessionId;
    if (!sid) return 0;
    std::unique_ptr<FileItem> item(new FileItem);
    item->entry.Guid = *id;
    // The values asked for stand until the reply names others.
    item->entry.CheckCode = checkCode;
    item->entry.ServerAppID = appId;
    FileMgrCopyUtf8(item->entry.ServerAddrLink, sizeof item->entry.ServerAddrLink, addrLink);
    item->notify = *notify;
    item->localPath = saveFolder;
    // A wstring cannot hold a null pointer, so the flag remembers whether a name was given;
    // OnRecvFileRep passes null on if not.
    item->hasSaveAsName = saveAsName != nullptr;
    if (saveAsName) item->saveAsName = saveAsName;
    item->skipExisting = skipExisting;
    // As for uploads, the lock spans adding the record and writing the request, so the reply
    // cannot overtake the record.
    WBASELIB::WAutoLock guard(&m_FileListLock);
    const uint32_t transfer = Append(std::move(item));
    if (FAILED(m_MsgProcessor.WriteRecvFileReq(*id, checkCode, appId, addrLink, sid))) {
        Remove(FindById(transfer));
        return 0;
    }
    return transfer;
}

// Starts the download once the server agrees. Unlike an upload it sends no accepted event. Here
// localPath is the folder to save in, not the source.
bool CFileManager::OnRecvFileRep(const _GUID& guid, uint16_t result, uint32_t checkCode, uint16_t appId,
                                 const char* addrLink) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindByGuid(guid);
    if (!item) return true;
    if (result != 0) {
        item->errorCode = ProtocolErrorToLocalError(result);
        Notify(*item, FILEMGR_EVENT_FAILED, 0);
        return true;
    }
    item->entry.CheckCode = checkCode;
    item->entry.ServerAppID = appId;
    // Without an address in the reply, the one given to StartRecvFile stays in use.
    if (addrLink) FileMgrCopyUtf8(item->entry.ServerAddrLink, sizeof item->entry.ServerAddrLink, addrLink);
    WBASE_NOTIFY notify = TransferNotify();
    item->transferId = m_pFileMP->StartRecvFile(&item->entry.Guid, m_dwUserId, checkCode, appId,
                                                item->entry.ServerAddrLink, item->localPath.c_str(),
                                                item->hasSaveAsName ? item->saveAsName.c_str() : nullptr,
                                                item->skipExisting, &notify, &m_strDownloadTemp[0]);
    StartedTransfer(*item);
    return true;
}

HRESULT CFileManager::GetFileSrvInfo(uint32_t transferId, uint32_t* checkCode, uint16_t* appId,
                                     char* addrLink, uint32_t size) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item) return E_FAIL;
    // Each output may be null if the caller does not want it.
    if (checkCode) *checkCode = item->entry.CheckCode;
    if (appId) *appId = item->entry.ServerAppID;
    const size_t n = strnlen(item->entry.ServerAddrLink, sizeof item->entry.ServerAddrLink);
    // The address is copied whole or not at all: 30 bytes need a size of at least 31. With less
    // room the buffer stays unchanged and the result is still S_OK.
    if (addrLink && n < size) std::memcpy(addrLink, item->entry.ServerAddrLink, n + 1);
    return S_OK;
}

uint32_t CFileManager::GetSubFileCount(uint32_t transferId) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item || !m_pFileMP) return 0;
    // Calls from outside name a transfer by the record's id, which is exchanged here for the
    // component's id. The queries below do the same.
    return m_pFileMP->GetSubFileCount(item->transferId);
}

HRESULT CFileManager::GetSubFileInfo(uint32_t transferId, uint32_t index, WSUBFILEITEM* info) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item || !m_pFileMP) return E_FAIL;
    return m_pFileMP->GetSubFileInfo(item->transferId, index, info);
}

HRESULT CFileManager::TransferSubFile(uint32_t transferId, uint32_t index, uint32_t window,
                                      int8_t onlyFocused) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item) return E_FAIL;
    if (item->transferId && m_pFileMP)
        return m_pFileMP->TransferSubFile(item->transferId, index, window, onlyFocused);
    // Before the transfer begins the request is stored, and StartedTransfer carries it out later.
    // E_FAIL for a known id therefore means "not yet". There is room for one request, so a newer
    // one replaces it.
    item->pendingIndex = index;
    item->pendingWindow = window;
    item->pendingOnlyFocused = onlyFocused;
    return E_FAIL;
}

// Also the way to let go of a finished or failed transfer: neither the done nor the failed event
// removes the record. No event is sent, and the id is unknown from then on.
HRESULT CFileManager::StopFile(uint32_t transferId) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item) return E_FAIL;
    if (item->transferId && m_pFileMP) m_pFileMP->StopFile(item->transferId);
    Remove(item);
    return S_OK;
}

HRESULT CFileManager::GetProgress(uint32_t transferId, uint32_t* total, uint32_t* done) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    // There is no progress before the server's reply has led to a started transfer; until then the
    // answer is E_FAIL.
    if (!item || !item->transferId || !m_pFileMP) return E_FAIL;
    return m_pFileMP->GetProgress(item->transferId, total, done);
}

HRESULT CFileManager::GetFileUrl(uint32_t transferId, wchar_t* url, uint32_t capacity) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item || !item->transferId || !m_pFileMP) return E_FAIL;
    return m_pFileMP->GetFileUrl(item->transferId, url, capacity);
}

// The component's own code comes first if it has one; otherwise the record's code tells of a
// refusal by the server or a transfer that did not start. An unknown id gives E_FAIL as an
// unsigned number.
uint32_t CFileManager::GetErrorCode(uint32_t transferId) {
    WBASELIB::WAutoLock guard(&m_FileListLock);
    FileItem* item = FindById(transferId);
    if (!item) return uint32_t(E_FAIL);
    if (item->transferId && m_pFileMP)
        if (const uint32_t code = m_pFileMP->GetErrorCode(item->transferId)) return code;
    return item->errorCode;
}
