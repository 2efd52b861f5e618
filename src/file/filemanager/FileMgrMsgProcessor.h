// The document server's protocol: one XML command "cmd" per session payload, framed by the
// conference framer in its compressing mode. Writers build and send the requests (8700-8713);
// ProcessMsg reads a reply (8800-8813) and hands it to the reader. Writers may run on any
// thread; ProcessMsg runs on the main thread. The processor lock guards the framer's buffers
// and is released before the reader is called.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/filemanager/IFileMgrMsgReader.h"
#include "framing/XmlMsgIOPack.h"
#include "interfaces/IFileManager.h"

class ISessionManager2;

// Command ids.
enum : uint16_t {
    FILEMGR_LOGIN_REQ = 8700,
    FILEMGR_LOGOUT_REQ = 8701,
    FILEMGR_SENDFILE_REQ = 8702,
    FILEMGR_ADDFILE_REQ = 8703,
    FILEMGR_REFRESH_REQ = 8704,
    FILEMGR_DELFILE_REQ = 8705,
    FILEMGR_ADDDIR_REQ = 8707,
    FILEMGR_DELDIR_REQ = 8709,
    FILEMGR_RENAME_REQ = 8711,
    FILEMGR_MOVE_REQ = 8712,
    FILEMGR_RECVFILE_REQ = 8713,

    FILEMGR_LOGIN_REP = 8800,
    FILEMGR_LOGOUT_REP = 8801,
    FILEMGR_SENDFILE_REP = 8802,
    FILEMGR_ADDFILE_REP = 8803,
    FILEMGR_FILE_LIST = 8804,
    FILEMGR_DELFILE_REP = 8805,
    FILEMGR_FILE_DELETED = 8806,
    FILEMGR_ADDDIR_REP = 8807,
    FILEMGR_DIR_LIST = 8808,
    FILEMGR_DELDIR_REP = 8809,
    FILEMGR_DIR_DELETED = 8810,
    FILEMGR_RENAME_REP = 8811,
    FILEMGR_MOVE_REP = 8812,
    FILEMGR_RECVFILE_REP = 8813,
};

// Server results that are not plain failures.
constexpr uint16_t kFileMgrResultNothingToSend = 8200;

// File error codes the document library reports itself.
enum : uint32_t {
    FILEMGR_ERROR_NONE = 0,
    FILEMGR_ERROR_UNKNOWN = 1,
    FILEMGR_ERROR_CONNECT = 2,
    FILEMGR_ERROR_CLOSED = 3,
    FILEMGR_ERROR_TOO_LARGE = 7,
    FILEMGR_ERROR_DENIED = 8,
    FILEMGR_ERROR_SERVER = 9,
    FILEMGR_ERROR_LOGIN_REFUSED = 10,
    FILEMGR_ERROR_NO_USER = 11,
    FILEMGR_ERROR_TRANSFER = 12,
    FILEMGR_ERROR_NOT_FOUND = 13,
};

// The longest prefix of `text` (`length` bytes) of at most `limit` bytes that ends at a UTF-8
// character boundary.
size_t FileMgrUtf8Prefix(const char* text, size_t length, size_t limit);
// `text` copied into `out` (`capacity` bytes) cut at a character boundary, terminated.
void FileMgrCopyUtf8(char* out, size_t capacity, const char* text);

class CFileMgrMsgProcessor {
public:
    CFileMgrMsgProcessor() = default;
    CFileMgrMsgProcessor(const CFileMgrMsgProcessor&) = delete;
    CFileMgrMsgProcessor& operator=(const CFileMgrMsgProcessor&) = delete;

    // False for a null argument or when the framer cannot be set up; called at each login.
    bool Init(ISessionManager2* sessionManager, IFileMgrMsgReader* reader);
    // Frees the framer's buffers; writers send nothing and ProcessMsg reads nothing until Init.
    void Release();

    // Reads one received payload and calls the reader; the reader's last result, false when
    // nothing was delivered. Bad packets are dropped silently.
    bool ProcessMsg(const uint8_t* data, uint32_t length);

    // Each writer answers S_OK once the session layer took the command, E_FAIL when it could
    // not be framed (before Init, or a text above 65535 bytes), or the session layer's refusal.
    // A null text leaves its field out; the two passwords are always written (empty for null).
    HRESULT WriteLoginReq(const char* roomNodeId, uint32_t roomId, uint8_t loginNameType,
                          const char* userNodeId, const wchar_t* userName, const char* userPassword,
                          const char* roomPassword, uint16_t session);
    HRESULT WriteLogoutReq(uint16_t session);
    HRESULT WriteSendFileReq(const _GUID& id, uint8_t saveInServer, uint16_t session);
    HRESULT WriteAddFileReq(const WFILELISTITEM& item, uint16_t session);
    HRESULT WriteRefreshReq(uint16_t session);
    HRESULT WriteDelFileReq(const _GUID& id, uint16_t session);
    HRESULT WriteAddDirReq(const WFILELISTITEM& item, uint16_t session);
    HRESULT WriteDelDirReq(const _GUID& id, uint16_t session);
    HRESULT WriteRenameReq(const _GUID& id, const wchar_t* name, uint16_t session);
    HRESULT WriteMoveReq(const _GUID& id, const _GUID& parent, uint16_t session);
    HRESULT WriteRecvFileReq(const _GUID& id, uint32_t checkCode, uint16_t appId, const char* addrLink,
                             uint16_t session);

    // The file error code of a server result (0 for 0).
    static uint32_t ProtocolErrorToLocalError(uint16_t result);

private:
    HRESULT Send(TiXmlElement& command, uint16_t session);
    HRESULT WriteItem(uint16_t id, const WFILELISTITEM& item, uint16_t session);

    CXmlMsgIOPack m_pack;
    ISessionManager2* m_sessionManager = nullptr;
    IFileMgrMsgReader* m_reader = nullptr;
};
