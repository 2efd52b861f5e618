// The core's callback interface: one operation per received conference message, then the
// session and component events that the event sink dispatches on the main thread. Every
// operation has an empty body, so an action overrides only what it handles.
#pragma once

#include <cstdint>

#include "core/protocol/IConfMsgReadCallback.h"
#include "keystone/baselib/WGuid.h"

struct WFILELISTITEM;

class IConfEventCallback : public IConfMsgReadCallback {
public:
    // Session events of the sessions the actions create.
    virtual void OnSessionReconnecting(uint16_t /*session*/) {}
    virtual void OnSessionReconnected(uint16_t /*session*/) {}
    virtual void OnSessionCreateFailed(uint16_t /*session*/) {}
    virtual void OnSessionClosed(uint16_t /*session*/) {}
    virtual void OnSessionCreated(uint16_t /*session*/) {}
    virtual void OnTimer(uint32_t /*id*/) {}
    // 0 logged in, 4097 failed.
    virtual void OnAVMPLoginResult(int /*result*/) {}
    virtual void OnCMNotify(uint64_t /*wParam*/, int64_t /*lParam*/) {}
    // 0 logged in, otherwise the document library's error code.
    virtual void OnFileServerLoginResult(int /*result*/) {}
    // The document library's list changes; the pointers live only for the call.
    virtual void OnAddFile(const WFILELISTITEM* /*item*/) {}
    virtual void OnDelFile(const _GUID* /*id*/) {}
    virtual void OnAddDir(const WFILELISTITEM* /*item*/) {}
    virtual void OnDelDir(const _GUID* /*id*/) {}
    virtual void OnRenameRep(const _GUID& /*id*/, const wchar_t* /*name*/, uint16_t /*result*/) {}
    virtual void OnMoveFileRep(const _GUID& /*id*/, const _GUID& /*target*/, uint16_t /*result*/) {}
    virtual void OnUpdateNotify(uint32_t /*value*/) {}
    virtual void OnRegNotify(uint32_t /*value*/) {}
    virtual void OnLoginNotify(uint32_t /*value*/) {}
    virtual void OnAddMeetingNotify(uint32_t /*value*/) {}
    virtual void OnMeetingLstNotify(uint32_t /*value*/) {}
    virtual void OnDelMeetingNotify(uint32_t /*value*/) {}
    // The sharing host's notification: 1 logged in, 2 refused or not created, 3 closed, 4 its
    // worker ended.
    virtual void OnVncHostNotify(uint32_t /*code*/) {}

protected:
    ~IConfEventCallback() = default;
};
