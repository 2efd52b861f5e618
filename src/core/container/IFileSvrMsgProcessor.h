// The user interface's view of the core's link to the room's document library: whether the
// file-server login succeeded, and the listeners that hear of every change to the library.
// Main thread only.
#pragma once

#include <cstdint>

#include "keystone/baselib/WGuid.h"

struct WFILELISTITEM;

// A listener of the document library, called on the main thread after the core has applied
// the change to the room's file list. Pointers live only for the call.
class IFileManagerActionNotify {
public:
    virtual void OnAddFile(const WFILELISTITEM* item) = 0;
    virtual void OnDelFile(const _GUID* id) = 0;
    virtual void OnAddDir(const WFILELISTITEM* item) = 0;
    virtual void OnDelDir(const _GUID* id) = 0;
    virtual void OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) = 0;
    virtual void OnLoginResult(uint32_t userId, uint8_t right, int8_t enableSaveFile, uint32_t error) = 0;
    virtual void OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) = 0;

protected:
    ~IFileManagerActionNotify() = default;
};

class IFileSvrMsgProcessor {
public:
    // Appends `notify` unless it is null or already registered; not owned.
    virtual void AddNotify(IFileManagerActionNotify* notify) = 0;
    virtual bool IsFileSvrLogined() = 0;
    virtual void ClearNotify() = 0;

    virtual ~IFileSvrMsgProcessor() = default;
};
