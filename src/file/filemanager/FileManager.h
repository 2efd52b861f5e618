// The document-library component "FileManager": logs into the room's document server over one
// control session, tells its listener of the library's files and folders, sends the folder
// and file commands, and moves documents through the file-transfer component.
//
// Threads: callers use IFileManager from the main thread. The session layer and the
// file-transfer component notify on their own threads through SessionNotify, which only
// queues a node; the component's worker thread hands the nodes to the main thread, where
// every reply, listener call and transfer notification runs, in queued order. The transfer
// list has a recursive lock, so a listener may call back into the component from inside a
// notification (StopFile included).
#pragma once

#include <atomic>
#include "keystone/framework/ComponentInstance.h"
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "file/filemanager/FileMgrMsgProcessor.h"
#include "file/filemanager/IFileMgrMsgReader.h"
#include "interfaces/IFileManager.h"
#include "keystone/baselib/MsgMpNode.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WMsgQueue.h"
#include "keystone/baselib/WThread.h"
#include "keystone/framework/FrameUnknown.h"

class IFileMP2;
class ISessionManager2;

// Hand-over messages (CMsgMpNode::msgId).
enum : uint32_t {
    FILEMGR_MSG_QUIT = 199,
    FILEMGR_MSG_SESSION = 200,   // wParam: event; lParam: session id
    FILEMGR_MSG_TRANSFER = 201,  // wParam: transfer event; lParam: transfer component id; extra
};

// Events of a transfer that the component adds to the file-transfer component's.
enum : uint32_t {
    FILEMGR_EVENT_FAILED = 4097,
    FILEMGR_EVENT_DONE = 4098,
    FILEMGR_EVENT_ACCEPTED = 4112,  // upload accepted; GetFileSrvInfo answers
};

// Nodes the hand-over queue holds before it drops notifications, and the pool's refill.
constexpr uint32_t kFileMgrQueueCapacity = 1000;
constexpr uint32_t kFileMgrNodeBatch = 10;

// One transfer of the transfer list.
struct FileItem {
    uint32_t id = 0;
    uint32_t transferId = 0;  // the file-transfer component's; 0 until it runs
    uint8_t upload = 0;
    uint32_t errorCode = 0;
    uint8_t saveInServer = 0;
    WFILELISTITEM entry{};
    WBASE_NOTIFY notify{};
    std::wstring localPath;
    std::wstring mainFileName;
    uint16_t subFileCount = 0;
    int8_t skipExisting = 0;
    std::wstring saveAsName;
    bool hasSaveAsName = false;
    uint32_t pendingIndex = 0xFFFFFFFFu;
    uint32_t pendingWindow = 0;
    int8_t pendingOnlyFocused = 0;
};

class CFileManager final : public IFileManager,
                           public IFileMgrMsgReader,
                           public FRAMEWORKSDK::CFrameUnknown,
                           public WBASELIB::WThread,
                           public MsgHandler {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    // IFileManager
    HRESULT Initialize(IUnknown* sessionManager, const wchar_t* uploadTempFolder,
                       const wchar_t* downloadTempFolder) override;
    HRESULT Login(uint16_t appId, const char* addrLink, const char* roomNodeId, uint32_t roomId,
                  uint32_t loginNameType, const char* userNodeId, const wchar_t* userName,
                  const char* userPassword, const char* roomPassword, IFileListNotify* notify) override;
    HRESULT Logout() override;
    HRESULT AddDir(_GUID* id, const _GUID& parent, const wchar_t* name) override;
    HRESULT DeleteDir(_GUID* id) override;
    HRESULT DeleteFile(_GUID* id) override;
    HRESULT Rename(_GUID* id, const wchar_t* name) override;
    HRESULT MoveFile(_GUID* id, _GUID* parent) override;
    uint32_t StartSendFile(_GUID* id, const wchar_t* localPath, const wchar_t* mainFileName,
                           WBASE_NOTIFY* notify) override;
    uint32_t StartSendFile2(WFILELISTITEM* item, const wchar_t* localPath, const wchar_t* mainFileName,
                            WBASE_NOTIFY* notify) override;
    HRESULT GetFileSrvInfo(uint32_t transferId, uint32_t* checkCode, uint16_t* appId, char* addrLink,
                           uint32_t size) override;
    uint32_t StartRecvFile(_GUID* id, uint32_t checkCode, uint16_t appId, const char* addrLink,
                           const wchar_t* saveFolder, const wchar_t* saveAsName, int8_t skipExisting,
                           WBASE_NOTIFY* notify) override;
    uint32_t GetSubFileCount(uint32_t transferId) override;
    HRESULT GetSubFileInfo(uint32_t transferId, uint32_t index, WSUBFILEITEM* info) override;
    HRESULT TransferSubFile(uint32_t transferId, uint32_t index, uint32_t window,
                            int8_t onlyFocused) override;
    HRESULT StopFile(uint32_t transferId) override;
    HRESULT GetProgress(uint32_t transferId, uint32_t* total, uint32_t* done) override;
    HRESULT GetFileUrl(uint32_t transferId, wchar_t* url, uint32_t capacity) override;
    uint32_t GetErrorCode(uint32_t transferId) override;
    int EnableSaveFileInServer() override;
    HRESULT Refresh() override;

    // IFileMgrMsgReader (main thread)
    bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, int8_t enableSaveFile) override;
    bool OnSendFileRep(const _GUID& id, uint16_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;
    bool OnAddFileRep(const _GUID& id, uint16_t result) override;
    bool OnAddFile(const WFILELISTITEM& item) override;
    bool OnDelFileRep(const _GUID& id, uint16_t result) override;
    bool OnDelFile(const _GUID& id) override;
    bool OnAddDir(const WFILELISTITEM& item) override;
    bool OnDelDir(const _GUID& id) override;
    bool OnAddDirRep(const _GUID& id, uint16_t result) override;
    bool OnDelDirRep(const _GUID& id, uint16_t result) override;
    bool OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) override;
    bool OnMoveFileRep(const _GUID& id, const _GUID& parent, uint16_t result) override;
    bool OnRecvFileRep(const _GUID& id, uint16_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override;

    // The hand-over callback of the session layer (message id 200) and of the file-transfer
    // component (201); `user` is the component. Any thread.
    static int SessionNotify(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra, uint64_t user);
    // The file error code of a server result.
    static uint32_t ProtocolErrorToLocalError(uint16_t result) {
        return CFileMgrMsgProcessor::ProtocolErrorToLocalError(result);
    }

    // Fills the entry's picture size, extension and name from the file at `path` (Algorithms
    // of the upload start); false for a folder or a path without "/".
    static bool ReadMainFileInfo(FileItem& item, const std::string& path);

    ~CFileManager() override;
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

protected:
    uint32_t ThreadProcEx() override;
    void handleMsg(void* message) override;

private:
    CFileManager(IUnknown* outer, IComponentFactory* factory);
    template <class T>
    friend FRAMEWORKSDK::INonDelegatingUnknown* FRAMEWORKSDK::CreateComponentInstance(IUnknown*,
                                                                                      IComponentFactory*,
                                                                                      HRESULT*);

    void Post(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra);
    void ProcessSessionEvent(uint32_t type, uint16_t sessionId, const uint8_t* data, uint32_t length);
    void ProcessFileMPNotify_NoWin(uint32_t event, uint32_t transferId, uint32_t extra);
    void SendLogin();
    // Ends the control session, or asks for that once the event being handled is freed.
    void CloseControlSession();
    void ReportSessionEnd(uint32_t code);

    uint32_t StartSendFile(std::unique_ptr<FileItem> item, const wchar_t* localPath,
                           const wchar_t* mainFileName, WBASE_NOTIFY* notify);
    uint32_t Append(std::unique_ptr<FileItem> item);
    // The first record that `match` accepts; under the list lock.
    template <class Match>
    FileItem* Find(Match match);
    FileItem* FindById(uint32_t id);
    FileItem* FindByGuid(const _GUID& id);
    FileItem* FindByTransfer(uint32_t transferId);
    void Remove(FileItem* item);
    void Clear();
    static void Notify(const FileItem& item, uint32_t event, uint32_t extra);
    WBASE_NOTIFY TransferNotify();
    void StartedTransfer(FileItem& item);

    ISessionManager2* m_pSessionManager = nullptr;
    IFileMP2* m_pFileMP = nullptr;
    IFileListNotify* m_pNotify = nullptr;
    CFileMgrMsgProcessor m_MsgProcessor;
    uint32_t m_dwNextTransferId = 1;
    std::atomic<uint16_t> m_wSessionId{0};
    int8_t m_bEnableSaveFile = 0;

    std::string m_strRoomNodeId;
    uint32_t m_dwRoomId = 0;
    uint32_t m_dwLoginNameType = 0;
    std::string m_strUserNodeId;
    std::wstring m_strUserName;
    // Kept in memory only, for the login request.
    std::string m_strUserPassword;
    std::string m_strRoomPassword;
    uint16_t m_wAppId = 0;
    std::string m_strAddrLink;
    uint32_t m_dwUserId = 0;
    uint8_t m_bRight = 0;

    bool m_bHasUploadTemp = false;
    std::wstring m_strUploadTemp;
    std::wstring m_strDownloadTemp;

    WBASELIB::WElementAllocator<CMsgMpNode> m_NodePool{kFileMgrNodeBatch};
    WBASELIB::WMsgQueue<CMsgMpNode> m_NodeQueue{kFileMgrQueueCapacity};
    std::atomic<bool> m_bQueueStopped{false};

    std::list<std::unique_ptr<FileItem>> m_FileList;
    WBASELIB::WLock m_FileListLock;

    WBASELIB::WLock m_MessengerLock;
    std::unique_ptr<MsgToUIThread> m_pMessenger;

    // Set while a session event is being handled: a close then waits for its FreeEvent.
    bool m_bInSessionEvent = false;
    bool m_bCloseAfterEvent = false;
};
