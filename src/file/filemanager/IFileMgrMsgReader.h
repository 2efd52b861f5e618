// The receiver of the document server's replies, as the message processor reads them. No
// reference counting; every reference is valid only during the call. Each returns whether it
// took the reply.
#pragma once

#include <cstdint>

#include "interfaces/IFileManager.h"

class IFileMgrMsgReader {
public:
    virtual bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, int8_t enableSaveFile) = 0;
    // `addrLink` is null when the reply names no file server address.
    virtual bool OnSendFileRep(const _GUID& id, uint16_t result, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;
    virtual bool OnAddFileRep(const _GUID& id, uint16_t result) = 0;
    virtual bool OnAddFile(const WFILELISTITEM& item) = 0;
    virtual bool OnDelFileRep(const _GUID& id, uint16_t result) = 0;
    virtual bool OnDelFile(const _GUID& id) = 0;
    virtual bool OnAddDir(const WFILELISTITEM& item) = 0;
    virtual bool OnDelDir(const _GUID& id) = 0;
    virtual bool OnAddDirRep(const _GUID& id, uint16_t result) = 0;
    virtual bool OnDelDirRep(const _GUID& id, uint16_t result) = 0;
    virtual bool OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) = 0;
    virtual bool OnMoveFileRep(const _GUID& id, const _GUID& parent, uint16_t result) = 0;
    virtual bool OnRecvFileRep(const _GUID& id, uint16_t result, uint32_t checkCode, uint16_t appId,
                               const char* addrLink) = 0;

protected:
    ~IFileMgrMsgReader() = default;
};
