// The file-transfer messages: one message is the whole payload of one session data packet,
// little-endian, beginning with a 16-bit id. CFileMsgProcessor writes them through the
// session manager and reads received packets into the two reader interfaces of a transfer.
//
// Writers may be called from several threads at once: SendLoginReq, SendReq and FileData are
// built in one send buffer shared by the process under one lock, held until Send returns;
// the others are built on the caller's stack. ProcessMsg runs where the transfer handles its
// session events (the main thread).
#pragma once

#include <cstdint>
#include <string>

#include "keystone/baselib/WGuid.h"
#include "keystone/framework/ResultCodes.h"

class ISessionManager;

enum : uint16_t {
    FILEMSG_SENDLOGINREQ = 0x1400,
    FILEMSG_RECVLOGINREQ = 0x1401,
    FILEMSG_BYE = 0x1402,
    FILEMSG_SENDREQ = 0x1404,
    FILEMSG_RECVREQ = 0x1405,
    FILEMSG_SENDLOGINREP = 0x1410,
    FILEMSG_RECVLOGINREP = 0x1411,
    FILEMSG_SENDREP = 0x1414,
    FILEMSG_RECVREP = 0x1415,
    FILEMSG_SENDSTART = 0x1420,
    FILEMSG_RECVSTART = 0x1421,
    FILEMSG_FILESEEK = 0x1422,
    FILEMSG_SENDOK = 0x1423,
    FILEMSG_RECVOK = 0x1424,
    FILEMSG_FILEDATA = 0x1425,
};

// A chunk the client writes holds at most this many bytes.
constexpr uint32_t kFileChunkBytes = 0xC000;
// The shared send buffer: the largest message the client builds (FileData, 14 + a chunk).
constexpr uint32_t kFileSendBufferBytes = 65536;
// A text the client writes takes at most this many bytes, its zero included.
constexpr int kFileTextMaxBytes = 512;
// Wide characters of a name or URL as a reader keeps it, its zero included.
constexpr int kFileNameChars = 256;

// "Not ready, ask again" in RecvRep: no error.
constexpr uint16_t kFileResultNotReady = 8199;

// One sub-file of a transfer's list.
struct SubFileItem {
    uint32_t dwFileId = 0;       // file id of its open data channel, 0 when none
    uint32_t dwChannelKey = 0;   // channel key of the last accepted request
    uint32_t dwIndex = 0;        // position in the list
    uint32_t dwSize = 0;         // bytes (the compressed size when it travels compressed)
    uint32_t dwTransferred = 0;  // bytes done; dwSize when complete
    uint8_t bReady = 0;          // the compressed copy exists (upload with compression)
    uint8_t bCompressed = 0;     // travels as a gzip stream
    uint8_t bMainFile = 0;
    wchar_t wszFileName[kFileNameChars] = {};  // relative to the transfer's folder, "/" between levels
    // 1 when a received name could not be taken whole (an embedded zero, a text that is not
    // UTF-8 or longer than the field): such a name never becomes a path.
    uint8_t bBadName = 0;
    // Download: the server has described the sub-file, and it is complete (a described size
    // of 0 is complete once its channel finishes).
    uint8_t bDescribed = 0;
    uint8_t bComplete = 0;
    // Upload: the name on the local disk, relative to the folder; wszFileName is what SendReq
    // carries (lower case for a folder).
    std::wstring strLocalName;
};

// Operations return non-zero when they handled the message; the base ignores everything.
// The control operations begin with the packet's two user values, the second one first.
class CFileControlMsgReader {
public:
    virtual ~CFileControlMsgReader() = default;
    virtual int8_t OnBye(uint32_t userData2, uint32_t userData1, uint16_t sessionId);
    virtual int8_t OnSendLoginRep(uint32_t userData2, uint32_t userData1, uint16_t result, wchar_t* url,
                                  uint16_t sessionId);
    virtual int8_t OnRecvLoginRep(uint32_t userData2, uint32_t userData1, uint32_t totalSize, uint16_t result,
                                  uint16_t subFileCount, wchar_t* url, uint16_t sessionId);
    virtual int8_t OnSendRep(uint32_t userData2, uint32_t userData1, uint32_t fileId, uint32_t channelKey,
                             uint16_t subFileIndex, uint16_t result, uint16_t sessionId);
    virtual int8_t OnRecvRep(uint32_t userData2, uint32_t userData1, uint32_t fileId, uint32_t channelKey,
                             SubFileItem& item, uint16_t result, uint16_t sessionId);
};

class CFileDataMsgReader {
public:
    virtual ~CFileDataMsgReader() = default;
    virtual int8_t OnSendOK(uint32_t fileId, uint16_t sessionId);
    virtual int8_t OnRecvOK(uint32_t fileId, uint16_t sessionId);
    virtual int8_t OnSeek(uint32_t fileId, uint32_t offset, uint16_t sessionId);
    // `data` points into the packet and is valid during the call only.
    virtual int8_t OnFileData(uint32_t fileId, uint32_t offset, uint8_t* data, uint32_t length,
                              uint16_t sessionId);
};

// The local error code (IFileMP2.h) of a server result: 0 for 0.
uint32_t FileResultToError(uint16_t result);

class CFileMsgProcessor {
public:
    // Keeps the three pointers (borrowed); false only without a session manager.
    bool Init(ISessionManager* sessionManager, CFileControlMsgReader* control, CFileDataMsgReader* data);

    // Each writer sends one message and returns Send's result unchanged: 0, 0x8000000A when the
    // session's window is full, or another failure.
    // A null name writes length 0; a longer text is cut to kFileTextMaxBytes.
    HRESULT WriteSendLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& fileGuid, uint32_t totalSize,
                              uint16_t subFileCount, const wchar_t* mainName, uint16_t sessionId);
    HRESULT WriteRecvLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& fileGuid, uint16_t sessionId);
    HRESULT WriteBye(uint16_t sessionId);
    HRESULT WriteSendReq(const SubFileItem& item, uint16_t sessionId);
    HRESULT WriteRecvReq(uint16_t subFileIndex, uint16_t sessionId);
    HRESULT WriteSendStart(uint32_t fileId, int8_t keepSession, uint32_t channelKey, uint16_t sessionId);
    HRESULT WriteRecvStart(uint32_t fileId, int8_t keepSession, uint32_t channelKey, uint16_t sessionId);
    HRESULT WriteFileSeek(uint32_t fileId, uint32_t offset, uint16_t sessionId);
    HRESULT WriteSendOK(uint32_t fileId, uint16_t sessionId);
    HRESULT WriteRecvOK(uint32_t fileId, uint16_t sessionId);
    // 0x80070057 without sending for null data, length 0, or a chunk the send buffer cannot hold.
    HRESULT WriteFileData(uint32_t fileId, uint32_t offset, const uint8_t* data, uint32_t length,
                          uint16_t sessionId);

    // Reads one received packet (`length` bytes, no terminator needed) and calls at most one
    // reader operation; its result, or 0 when nothing was called (unknown id, a length that
    // breaks the message's rule, no reader).
    int8_t ProcessMsg(uint32_t userData1, uint32_t userData2, const uint8_t* data, uint32_t length,
                      uint16_t sessionId);

private:
    HRESULT Send(uint16_t sessionId, const uint8_t* bytes, uint32_t length);
    HRESULT WriteStart(uint16_t id, uint32_t fileId, int8_t keepSession, uint32_t channelKey,
                       uint16_t sessionId);
    HRESULT WriteFileIdOnly(uint16_t id, uint32_t fileId, uint16_t sessionId);

    ISessionManager* m_pSessionManager = nullptr;
    CFileControlMsgReader* m_pControlReader = nullptr;
    CFileDataMsgReader* m_pDataReader = nullptr;
};
