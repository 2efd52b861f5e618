// One file transfer: the machinery an upload (CFileSender) and a download (CFileReceiver)
// share. It holds the transfer's identity and sub-file list, opens the control session, opens
// one data channel per sub-file in motion, keeps up to two idle data sessions for reuse, and
// runs a worker thread that creates the control session and hands every queued message to the
// main thread, where all protocol work of the transfer happens.
//
// Threads: the component creates, starts, stops and destroys it (any thread, under the
// component lock) and queries it from any thread. The worker thread runs ThreadProcEx; the
// session manager's threads, the channels and the file-task thread call SessionNotify (or the
// queue); everything else runs on the main thread in handleMsg. The state that queries read
// (list, counters, channels, URL, error code) changes only under the state lock, which
// handleMsg holds while it works; notifications raised meanwhile are delivered after the lock
// is given back, so a client's notification function never runs under it.
//
// What the queue may not lose: a session has at most one message in the queue, which fetches
// all its events, so a busy data session cannot fill the queue and crowd out the others; and a
// channel's end, which the channel reports on the main thread, is handled right after the
// message in whose handling it happened, never queued behind anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file/filemp/FileChannel.h"
#include "file/filemp/FileMPSettings.h"
#include "file/filemp/FileMsgProcessor.h"
#include "file/filemp/FileMsgQueue.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WThread.h"

class IMemoryAllocator;
class ISessionManager;
struct SESSION_EVENT;
struct WSUBFILEITEM;

constexpr uint32_t kFileNoIndex = 0xFFFFFFFFu;
// Idle data sessions a transfer keeps for its next channels.
constexpr int kFileSpareSessions = 2;

class CFileTransfer : public CFileControlMsgReader,
                      public CFileDataMsgReader,
                      public WBASELIB::WThread,
                      public MsgHandler {
public:
    CFileTransfer();
    ~CFileTransfer() override;

    // Queries, from any thread (under the state lock).
    // Copies the URL when the buffer is given and the URL's length is below `capacity`.
    virtual bool GetFileUrl(wchar_t* buffer, uint32_t capacity);
    virtual uint32_t GetSubFileCount();
    // 0x80004003 for a null record, 0x80070057 for an index not below the count.
    virtual HRESULT GetSubFileInfo(uint32_t index, WSUBFILEITEM* out);
    // Queues the focus change for the main thread; nothing while the worker does not run.
    virtual HRESULT TransferSubFile(uint32_t index, uint32_t window, int8_t onlyFocused);
    virtual uint32_t GetErrorCode();
    // Total size, and completed bytes plus the position of every open channel.
    virtual void GetProgress(uint32_t* total, uint32_t* done);
    // Stops the worker, closes the channels and sessions (Bye on the control session) and
    // drops every message not yet handled; no message of the transfer is handled afterwards.
    virtual void Stop();
    // 0x80004003 without an address link or folder, or before a successful Init.
    virtual HRESULT Start(const _GUID& fileGuid, uint32_t transferId, uint32_t userId, uint32_t checkCode,
                          uint16_t serverAppId, const char* serverAddrLink, const wchar_t* folder,
                          const WBASE_NOTIFY& notify);
    // Borrows both for the transfer's life; false when either is null.
    virtual bool Init(ISessionManager* sessionManager, IMemoryAllocator* pool);

    // Main thread: one message of the queue.
    void handleMsg(void* message) override;

    // The mode-5 function given to the session manager and to the channels; `user` is the
    // transfer. Non-zero when the message was queued.
    static int SessionNotify(uint32_t message, uint64_t first, int64_t second, uint32_t reserved,
                             uint64_t user);

    bool GetSubFile(uint32_t index, SubFileItem*& out);
    // Where packed copies are made or received (in a folder of this transfer's own below it);
    // set before Start.
    void SetTempDirectory(const wchar_t* folder);

protected:
    // Worker thread: requests the control session; false (error 12) when none can be had.
    virtual bool CreateSession();
    uint32_t ThreadProcEx() override;
    virtual void ProcessSessionEvent(const SESSION_EVENT& event);
    // Calls the client's mode-5 function as (message id, event, transfer id, index, user).
    virtual void Notify(int event, uint16_t subFileIndex);
    // Opens a data channel for `fileId` on a spare or a new data session; the channel is
    // entered in the map (and owned) on success only.
    virtual bool InitChannel(CFileChannel* channel, uint32_t fileId, uint32_t channelKey, uint32_t size,
                             const wchar_t* path, int8_t openExisting);
    virtual int8_t OnSessionCreated(uint16_t sessionId);
    virtual int8_t OnSessionClosed(uint16_t sessionId);
    virtual int8_t OnSessionCreateFailed(uint16_t sessionId);
    virtual int8_t OnSessionReconnected(uint16_t sessionId);
    virtual int8_t OnSessionReconnecting(uint16_t sessionId);
    virtual int8_t OnSend(uint16_t sessionId);
    virtual int8_t OnChannelFinished(uint32_t fileId);
    virtual int8_t OnChannelError(uint32_t fileId);
    virtual int8_t OnFileTaskComplete(uint32_t index);
    // A login reply: a refusal ends the transfer with its local error (false); a URL is kept
    // and reported.
    bool TakeLoginReply(uint16_t result, const wchar_t* url);
    // A file task failed (error 5); Bye or the loss of the control session before the end
    // (error 3); no control session (error 12).
    virtual int8_t OnFileTaskFailed(uint32_t index);
    int8_t OnBye(uint32_t userData2, uint32_t userData1, uint16_t sessionId) override;
    int8_t OnSendOK(uint32_t fileId, uint16_t sessionId) override;
    int8_t OnRecvOK(uint32_t fileId, uint16_t sessionId) override;
    int8_t OnSeek(uint32_t fileId, uint32_t offset, uint16_t sessionId) override;
    int8_t OnFileData(uint32_t fileId, uint32_t offset, uint8_t* data, uint32_t length,
                      uint16_t sessionId) override;
    virtual int8_t InternalTransferSubFile(uint32_t index);
    // The "not ready" retry of a download, due on the worker's clock.
    virtual int8_t OnRetryDue(uint32_t index);

    // Closes and destroys the channel of `fileId`; its kept session becomes a spare (or is
    // closed when both slots are taken).
    void CloseChannel(uint32_t fileId);
    CFileChannel* FindChannel(uint32_t fileId);
    // The sub-file a channel carries; null for none.
    SubFileItem* FindByFileId(uint32_t fileId);
    // An idle data session takes a free spare slot, or is closed when both are taken.
    void KeepSpareOrClose(uint16_t sid);
    // Ends the transfer's progress: the error code and event 4097, once.
    void Fail(uint32_t error);
    // Main thread: asks the worker to post FILEMP_MSG_RETRY for `index` after the retry time;
    // replaces an earlier request. Stop cancels it.
    void ArmRetry(uint32_t index);
    bool StopRequested() const { return m_bStop.load(); }

    CFileMsgProcessor m_MsgProcessor;
    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    WBASE_NOTIFY m_Notify{};
    std::map<uint32_t, std::unique_ptr<CFileChannel>> m_Channels;
    bool m_bLoggedIn = false;
    // Every sub-file is through: a close or Bye afterwards is no failure.
    uint8_t m_bDone = 0;
    std::atomic<bool> m_bStop{true};
    _GUID m_FileGuid{};
    uint32_t m_dwUserId = 0;
    uint32_t m_dwTransferId = 0;
    uint32_t m_dwCheckCode = 0;
    uint16_t m_wServerAppId = 4;
    uint16_t m_wControlSessionId = 0;
    uint32_t m_dwTotalSize = 0;
    uint32_t m_dwCompletedSize = 0;
    uint32_t m_dwErrorCode = 0;
    std::wstring m_strURL;
    std::wstring m_strFilePath;  // the transfer's folder, ending in "/"
    std::string m_strSrvAddrLink;
    std::wstring m_strTempDirectory;  // given by the caller
    std::wstring m_strTempFilePath;   // this transfer's folder of packed copies, ending in "/"
    uint32_t m_dwSubFileCount = 0;
    uint32_t m_dwFocusIndex = kFileNoIndex;
    uint32_t m_dwWindow = 2;
    uint8_t m_bOnlyFocused = 0;
    std::vector<SubFileItem> m_SubFiles;
    uint8_t m_bKeepDataSessions = 1;
    uint16_t m_wSpareSessions[kFileSpareSessions] = {0, 0};
    FileMPSettings m_Settings;
    FileMsgAllocator m_MsgAllocator{kFileMsgNodeBatch};
    FileMsgQueue m_MsgQueue;

    // Guards everything above that queries read; see the header comment.
    WBASELIB::WLock m_StateLock;

private:
    struct PendingNotify {
        int event;
        uint16_t index;
    };
    struct ChannelReport {
        uint64_t what;
        uint32_t fileId;
    };
    // Any thread: queues a session's "events waiting" message unless one is queued already.
    bool PostSessionMsg(uint64_t event, uint16_t sessionId);
    // Main thread, before the session's events are fetched: the next event queues a message.
    void ForgetSessionMsg(uint16_t sessionId);
    // A channel's end (FILECHANNEL_REPORT_*): kept for the end of the message being handled.
    bool TakeChannelReport(uint64_t what, uint32_t fileId);
    void HandleChannelReport(uint64_t what, uint32_t fileId);
    // Worker: posts the retry when it is due; the time to wait until then (at most the
    // worker's wait).
    uint32_t CheckRetry();

    bool m_bInited = false;
    bool m_bStopped = false;
    // Created by the worker on first use, destroyed by Stop.
    MsgToUIThread* m_pPoster = nullptr;
    // Under the state lock: handleMsg is at work, and what it raised.
    bool m_bHandling = false;
    std::vector<PendingNotify> m_PendingNotifies;
    std::vector<ChannelReport> m_ChannelReports;
    // Sessions with a message in the queue (or on its way to the main thread).
    WBASELIB::WLock m_SessionMsgLock;
    std::vector<uint16_t> m_QueuedSessions;
    // Under the retry lock, which the worker takes instead of the state lock so that a long
    // handleMsg never holds up the queue: the armed retry.
    WBASELIB::WLock m_RetryLock;
    bool m_bRetryArmed = false;
    uint32_t m_dwRetryIndex = kFileNoIndex;
    uint32_t m_dwRetryDue = 0;
};
