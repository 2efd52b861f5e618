// A data channel moves the bytes of one sub-file over one data session: the send channel
// (upload) reads the local file and writes FileData chunks from the offset the server asks
// for; the receive channel (download) asks for the bytes and writes them to the local file.
// A channel reports its end through its notification record as (201, 1 failed or 3 finished,
// file id), which the transfer queues for the main thread.
//
// Created, driven and destroyed by its transfer on the main thread; nothing here is called
// from another thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "keystone/baselib/WNotify.h"

class CFileMsgProcessor;
class IMemoryAllocator;
class ISessionManager;
class IWBuffer;

// Channel states.
enum : uint32_t {
    FILECHANNEL_CLOSED = 0,
    FILECHANNEL_OPENED = 1,     // waiting for the data session
    FILECHANNEL_SENDSTART = 2,  // send: SendStart due
    FILECHANNEL_RECVSTART = 3,  // receive: RecvStart due
    FILECHANNEL_STARTED = 4,    // send: waiting for FileSeek; receive: FileSeek due
    FILECHANNEL_SENDING = 5,    // send: writing FileData
    FILECHANNEL_RECEIVING = 6,  // receive: taking FileData
    FILECHANNEL_SENDOK = 7,     // send: SendOK due
    FILECHANNEL_RECVOK = 8,     // receive: RecvOK due
    FILECHANNEL_DONE = 9,
    FILECHANNEL_FAILED = 10,  // the channel error code tells why
};

// What a channel reports (the notification's second argument).
enum : uint64_t {
    FILECHANNEL_REPORT_FAILED = 1,
    FILECHANNEL_REPORT_FINISHED = 3,
};

class CFileChannel {
public:
    CFileChannel() = default;
    virtual ~CFileChannel();
    CFileChannel(const CFileChannel&) = delete;
    CFileChannel& operator=(const CFileChannel&) = delete;

    // Borrows the transfer's buffer pool, session manager and message processor.
    virtual bool Init(IMemoryAllocator* pool, ISessionManager* sessionManager, CFileMsgProcessor* processor);
    // Keeps the values; state 1. `path` is the local file (any length: a path the platform
    // cannot take fails when the file is opened).
    virtual bool Open(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path,
                      int8_t openExisting, int8_t keepSession, uint16_t sessionId,
                      const WBASE_NOTIFY& notify) = 0;
    virtual void Close() = 0;
    // Messages of its data session; each returns non-zero when it was for this channel.
    virtual int8_t OnSeek(uint32_t offset, uint16_t sessionId);
    virtual int8_t OnSendOK(uint16_t sessionId);
    virtual int8_t OnRecvOK(uint16_t sessionId);
    virtual int8_t OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t sessionId);
    // Events of its data session.
    virtual int8_t OnSend(uint16_t sessionId);
    virtual int8_t OnSessionCreated(uint16_t sessionId);
    virtual int8_t OnSessionCreateFailed(uint16_t sessionId);
    virtual int8_t OnSessionReconnecting(uint16_t sessionId);
    virtual int8_t OnSessionReconnected(uint16_t sessionId);
    virtual int8_t OnSessionClosed(uint16_t sessionId);

    uint32_t GetFileId() const { return m_dwFileId; }
    uint32_t GetState() const { return m_dwState; }
    uint32_t GetPosition() const { return m_dwPosition; }
    uint32_t GetSize() const { return m_dwSize; }
    uint32_t GetErrorCode() const { return m_dwErrorCode; }
    uint16_t GetSessionId() const { return m_wSessionId; }
    bool KeepsSession() const { return m_bKeepSession != 0; }

protected:
    // Opens the local file once ("rb" to send, "wb+" to receive); true when one is open.
    bool OpenFile();
    void CloseFile();
    // Stores the values of Open.
    void Keep(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path, int8_t openExisting,
              int8_t keepSession, uint16_t sessionId, const WBASE_NOTIFY& notify);
    // Closes the data session unless it is kept, and forgets everything Open kept.
    void Forget();
    // State 10 with `error`, reported as failed.
    void Fail(uint32_t error);
    // State 9, reported as finished.
    void Finish();
    void Report(uint64_t what);

    ISessionManager* m_pSessionManager = nullptr;
    IMemoryAllocator* m_pPool = nullptr;
    CFileMsgProcessor* m_pProcessor = nullptr;
    uint32_t m_dwFileId = 0;
    uint32_t m_dwChannelKey = 0;
    uint32_t m_dwState = FILECHANNEL_CLOSED;
    uint32_t m_dwPosition = 0;  // bytes read from or written to the local file
    uint32_t m_dwSize = 0;
    std::wstring m_strPath;
    uint8_t m_bOpenExisting = 0;
    FILE* m_pFile = nullptr;
    WBASE_NOTIFY m_Notify{};
    uint8_t m_bKeepSession = 0;
    uint16_t m_wSessionId = 0;
    uint32_t m_dwErrorCode = 0;
};

class CFileSendChannel final : public CFileChannel {
public:
    ~CFileSendChannel() override;
    // Needs a path and openExisting 1.
    bool Open(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path, int8_t openExisting,
              int8_t keepSession, uint16_t sessionId, const WBASE_NOTIFY& notify) override;
    void Close() override;
    int8_t OnSeek(uint32_t offset, uint16_t sessionId) override;
    int8_t OnRecvOK(uint16_t sessionId) override;
    int8_t OnSend(uint16_t sessionId) override;
    int8_t OnSessionCreated(uint16_t sessionId) override;
    int8_t OnSessionCreateFailed(uint16_t sessionId) override;
    int8_t OnSessionReconnecting(uint16_t sessionId) override;
    int8_t OnSessionReconnected(uint16_t sessionId) override;
    int8_t OnSessionClosed(uint16_t sessionId) override;

    // A chunk the session refused (0x8000000A) is held here and sent again, with its offset,
    // on the next writable event.
    bool HoldsChunk() const;

private:
    void StateRun();
    void SendFileData();
    // Reads the next chunk at the position into the buffer: its length, or -1 on a read error.
    int64_t ReadChunk(uint32_t& offset);

    IWBuffer* m_pBuffer = nullptr;  // kFileChunkBytes once allocated
    uint8_t m_bPaused = 1;
};

class CFileRecvChannel final : public CFileChannel {
public:
    ~CFileRecvChannel() override;
    // Needs a path with a "/" and openExisting 0; creates the path's folder.
    bool Open(uint32_t fileId, uint32_t channelKey, uint32_t size, const wchar_t* path, int8_t openExisting,
              int8_t keepSession, uint16_t sessionId, const WBASE_NOTIFY& notify) override;
    void Close() override;
    int8_t OnSendOK(uint16_t sessionId) override;
    int8_t OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t sessionId) override;
    int8_t OnSend(uint16_t sessionId) override;
    int8_t OnSessionCreated(uint16_t sessionId) override;
    int8_t OnSessionCreateFailed(uint16_t sessionId) override;
    int8_t OnSessionClosed(uint16_t sessionId) override;

private:
    void StateRun();
};
