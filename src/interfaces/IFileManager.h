// The document-library component of a room: logs into the room's document server, reports
// the library's files and folders to a listener, sends the folder and file commands and moves
// documents through the file-transfer component. Results are 32-bit codes (0 success).
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

struct WSUBFILEITEM;

inline constexpr _GUID CLSID_FileManager2 = {
    0xB54ADC65, 0x1B1A, 0x4E08, {0x9A, 0x17, 0x18, 0x68, 0x9E, 0x6F, 0x15, 0xAD}};
inline constexpr _GUID IID_IFileManager = {
    0x4057514F, 0x9AB9, 0x4ED8, {0xB5, 0x93, 0xDF, 0xC8, 0x70, 0x98, 0x76, 0x97}};

// One entry of the library, a file or a folder. Wide texts are 32-bit characters and every
// text field holds its terminating zero. Copied whole as a plain block.
struct WFILELISTITEM {
    _GUID Guid;
    _GUID GuidParent;  // the folder that holds it
    wchar_t FileDisplayName[64];
    wchar_t FileName[64];    // without extension
    wchar_t FileExName[16];  // without the dot
    uint32_t FileSize;
    uint32_t CheckCode;
    uint32_t CreatorID;
    uint16_t FileType;  // 0 folder, 1 file
    uint16_t FileWidth;
    uint16_t FileHeight;
    uint16_t SubFileCount;
    wchar_t FileUrl[256];
    uint16_t ServerAppID;
    char ServerAddrLink[512];
    int64_t FileCreateTime;  // seconds since 1970-01-01 UTC
};
static_assert(sizeof(WFILELISTITEM) == 2176, "WFILELISTITEM is one block of 2176 bytes");

// The listener given to Login. Pointers are valid only during the call; each operation
// returns 0. Result and error 0 mean success.
class IFileListNotify {
public:
    virtual int OnAddFile(const WFILELISTITEM* item) = 0;
    virtual int OnDelFile(const _GUID* id) = 0;
    virtual int OnAddDir(const WFILELISTITEM* item) = 0;
    virtual int OnDelDir(const _GUID* id) = 0;
    virtual int OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) = 0;
    virtual int OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) = 0;
    // The login outcome, and the end of the control session.
    virtual int OnLoginResult(uint32_t userId, uint8_t right, int8_t enableSaveFile, uint32_t error) = 0;

protected:
    ~IFileListNotify() = default;
};

class IFileManager : public IUnknown {
public:
    // The temporary folders may be null.
    virtual HRESULT Initialize(IUnknown* sessionManager, const wchar_t* uploadTempFolder,
                               const wchar_t* downloadTempFolder) = 0;
    // 0 when the control session is being created; the outcome arrives through OnLoginResult.
    virtual HRESULT Login(uint16_t appId, const char* addrLink, const char* roomNodeId, uint32_t roomId,
                          uint32_t loginNameType, const char* userNodeId, const wchar_t* userName,
                          const char* userPassword, const char* roomPassword, IFileListNotify* notify) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT AddDir(_GUID* id, const _GUID& parent, const wchar_t* name) = 0;
    virtual HRESULT DeleteDir(_GUID* id) = 0;
    virtual HRESULT DeleteFile(_GUID* id) = 0;
    virtual HRESULT Rename(_GUID* id, const wchar_t* name) = 0;
    virtual HRESULT MoveFile(_GUID* id, _GUID* parent) = 0;
    // Transfers answer their id, 0 on failure.
    virtual uint32_t StartSendFile(_GUID* id, const wchar_t* localPath, const wchar_t* mainFileName,
                                   WBASE_NOTIFY* notify) = 0;
    virtual uint32_t StartSendFile2(WFILELISTITEM* item, const wchar_t* localPath,
                                    const wchar_t* mainFileName, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT GetFileSrvInfo(uint32_t transferId, uint32_t* checkCode, uint16_t* appId, char* addrLink,
                                   uint32_t size) = 0;
    virtual uint32_t StartRecvFile(_GUID* id, uint32_t checkCode, uint16_t appId, const char* addrLink,
                                   const wchar_t* saveFolder, const wchar_t* saveAsName, int8_t skipExisting,
                                   WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetSubFileCount(uint32_t transferId) = 0;
    virtual HRESULT GetSubFileInfo(uint32_t transferId, uint32_t index, WSUBFILEITEM* info) = 0;
    virtual HRESULT TransferSubFile(uint32_t transferId, uint32_t index, uint32_t window,
                                    int8_t onlyFocused) = 0;
    virtual HRESULT StopFile(uint32_t transferId) = 0;
    virtual HRESULT GetProgress(uint32_t transferId, uint32_t* total, uint32_t* done) = 0;
    virtual HRESULT GetFileUrl(uint32_t transferId, wchar_t* url, uint32_t capacity) = 0;
    // A file error code.
    virtual uint32_t GetErrorCode(uint32_t transferId) = 0;
    virtual int EnableSaveFileInServer() = 0;
    virtual HRESULT Refresh() = 0;

protected:
    ~IFileManager() = default;
};
