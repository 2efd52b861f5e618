// The file-transfer component "FileMP": uploads and downloads of stored documents between the
// client and a file server, each addressed by the transfer id its start operation hands out.
// Its one client is the document library. Results are 32-bit codes (0 success).
//
// Progress, completion and failure reach the client through the WBASE_NOTIFY record given
// at start: a mode-5 record is called as fn(record's message id, event, transfer id,
// sub-file index, record's user value). Events come from the main thread and from the
// transfer's worker thread; the function must hand them on (queue them) rather than call
// back into the component, which may be stopping the transfer on another thread.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

inline constexpr _GUID IID_IFileMP2 = {
    0x9BCA0C14, 0xFCFC, 0x414F, {0x9E, 0xDC, 0xDF, 0xEC, 0x82, 0x33, 0xE8, 0x90}};
inline constexpr _GUID CLSID_FileMP2 = {
    0x32EB6143, 0xFE08, 0x4321, {0xB1, 0x1F, 0x05, 0xB8, 0xEE, 0x9D, 0xB1, 0x8A}};

// Events of a transfer (the second argument of the notification).
enum : uint32_t {
    FILEMP_EVENT_FAILED = 4097,        // GetErrorCode tells why
    FILEMP_EVENT_COMPLETE = 4098,      // every sub-file is complete; once
    FILEMP_EVENT_SUBFILE_DONE = 4099,  // one sub-file is complete; the fourth argument is its index
    FILEMP_EVENT_URL = 4100,           // GetFileUrl answers the server's URL
    FILEMP_EVENT_PROGRESS = 4101,      // at most once a second while all goes well
};

// Local error codes of GetErrorCode (0 none). They share the small-number space of the
// document library's failure codes, each with its own causes.
enum : uint32_t {
    FILEMP_ERROR_NONE = 0,
    FILEMP_ERROR_REFUSED = 1,     // a server result without a code of its own
    FILEMP_ERROR_SESSION = 2,     // a session could not be created
    FILEMP_ERROR_CLOSED = 3,      // a session closed, the server said Bye, or sending failed
    FILEMP_ERROR_LOCAL_FILE = 4,  // nothing to upload, a local file could not be opened, or a
                                  // name or size that cannot be taken
    FILEMP_ERROR_READ = 5,        // reading a local file, or packing or unpacking, failed
    FILEMP_ERROR_WRITE = 6,       // writing a received file failed
    FILEMP_ERROR_SERVER_8198 = 7,
    FILEMP_ERROR_SERVER_4103 = 8,
    FILEMP_ERROR_SERVER_4099 = 9,
    FILEMP_ERROR_SERVER_4102 = 10,
    FILEMP_ERROR_SERVER_4101 = 11,
    FILEMP_ERROR_INTERNAL = 12,  // an internal step failed; also server results 4100, 4104,
                                 // 8194 to 8197
    FILEMP_ERROR_SERVER_8193 = 13,
};

// One sub-file as GetSubFileInfo reports it.
struct WSUBFILEITEM {
    wchar_t wszSubFilePath[256];  // the transfer's folder and the sub-file's name
    uint32_t dwSize;              // bytes; the compressed size once known when it travels packed
    uint32_t dwTransferred;       // bytes done; dwSize when complete
    uint8_t bMainFile;
};

// Any thread may call every operation; the component lock serialises them.
class IFileMP2 : public IUnknown {
public:
    // Keeps the session manager (queried for ISessionManager) and the factory's buffer pool.
    virtual HRESULT Initialize(IUnknown* sessionManager) = 0;
    // `localPath` names one file or a folder; `mainFileName` and `tempDirectory` may be null.
    // The new transfer id, or 0 when the upload could not start (the id is used up either way).
    virtual uint32_t StartSendFile(_GUID* fileGuid, uint32_t userId, uint32_t checkCode, uint16_t serverAppId,
                                   const char* serverAddrLink, uint8_t compress, const wchar_t* localPath,
                                   const wchar_t* mainFileName, WBASE_NOTIFY* notify,
                                   wchar_t* tempDirectory) = 0;
    // `saveAsName` applies when the file has exactly one sub-file; `skipExisting` 1 takes a local
    // file of at least the sub-file's size as complete.
    virtual uint32_t StartRecvFile(_GUID* fileGuid, uint32_t userId, uint32_t checkCode, uint16_t serverAppId,
                                   const char* serverAddrLink, const wchar_t* saveFolder,
                                   const wchar_t* saveAsName, int8_t skipExisting, WBASE_NOTIFY* notify,
                                   wchar_t* tempDirectory) = 0;
    virtual uint32_t GetSubFileCount(uint32_t transferId) = 0;
    virtual HRESULT GetSubFileInfo(uint32_t transferId, uint32_t index, WSUBFILEITEM* out) = 0;
    // Prefers `index`, then `window` neighbours on each side; with `onlyFocused` 1 nothing else
    // moves while no sub-file is focused. Applied later on the main thread.
    virtual HRESULT TransferSubFile(uint32_t transferId, uint32_t index, uint32_t window,
                                    int8_t onlyFocused) = 0;
    // Stops and destroys the transfer; 0 also for an unknown id.
    virtual HRESULT StopFile(uint32_t transferId) = 0;
    virtual HRESULT GetProgress(uint32_t transferId, uint32_t* totalBytes, uint32_t* doneBytes) = 0;
    // 0x8007000E for a null buffer or a URL whose length is not below `capacity`.
    virtual HRESULT GetFileUrl(uint32_t transferId, wchar_t* buffer, uint32_t capacity) = 0;
    virtual uint32_t GetErrorCode(uint32_t transferId) = 0;

protected:
    ~IFileMP2() = default;
};
