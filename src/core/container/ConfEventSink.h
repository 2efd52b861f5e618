// The one place where the conference core hears the session layer and the framework
// components. It hands out their notify records, copies each report into a pooled node on the
// reporting thread, carries the node to the main thread and there dispatches it by message id
// to the data container or to the current event callback (the running action).
//
// Created and destroyed by the application on the main thread; it outlives every component
// holding one of its notify records. OnMsgCallback may be called from any thread; every other
// operation runs on the main thread (OnLoginResult dispatches on its caller's thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/container/IConfEventCallback.h"
#include "interfaces/IFileManager.h"
#include "keystone/baselib/MsgToUIThread.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"

class IConfDataContainer;
class CConfMsgProcessor;

// One report on its way to the main thread.
struct HandlerMsg {
    uint32_t msgId;
    uint64_t wParam;
    int64_t lParam;
    uint64_t extra;            // the producer's fourth value: the sharing host's code
    HandlerMsg* nextInFlight;  // the queue to the main thread
};

// Message ids of the sink's notify records and of its own reports.
enum : uint32_t {
    CONF_MSG_TIMER = 198,
    CONF_MSG_SESSION = 200,
    CONF_MSG_AVMP = 203,
    CONF_MSG_WB = 204,
    CONF_MSG_WEB = 205,
    CONF_MSG_VNCHOST = 206,
    CONF_MSG_VNCVIEW = 207,
    CONF_MSG_FILESERVER_LOGIN = 208,
    CONF_MSG_UPDATE = 209,
    CONF_MSG_CM = 210,
    CONF_MSG_REG = 211,
    CONF_MSG_LOGIN = 212,
    CONF_MSG_ADDMEETING = 213,
    CONF_MSG_MEETINGLST = 214,
    CONF_MSG_DELMEETING = 215,
    CONF_MSG_DEVICECHANGE = 537,
};

class CConfEventSink : public IFileListNotify, public MsgHandler {
public:
    // Nodes made at a time whenever more reports are in flight than free nodes exist.
    static constexpr uint32_t kNodeBatch = 10;

    CConfEventSink();
    virtual ~CConfEventSink();
    CConfEventSink(const CConfEventSink&) = delete;
    CConfEventSink& operator=(const CConfEventSink&) = delete;

    // IFileListNotify, for a document library that is given the sink itself: the container's
    // file list changes (a rename or move only when accepted), then the current callback hears.
    int OnAddFile(const WFILELISTITEM* item) override;
    int OnDelFile(const _GUID* id) override;
    int OnAddDir(const WFILELISTITEM* item) override;
    int OnDelDir(const _GUID* id) override;
    int OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) override;
    int OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) override;
    // Dispatches 208 (error) at once, on the calling thread.
    int OnLoginResult(uint32_t userId, uint8_t right, int8_t enableSaveFile, uint32_t error) override;

    // MsgHandler: a wake-up on the main thread; dispatches the queued reports in the order
    // they were taken and gives each node back to the pool. A null message does nothing.
    void handleMsg(void* message) override;
    // The dispatch table; true when the id is one the sink handles. `extra` is the producer's
    // fourth value, which only the sharing host's notification (206) carries its code in.
    virtual bool OnMessage(uint32_t msgId, uint64_t wParam, int64_t lParam, uint64_t extra = 0);

    void SetContainer(IConfDataContainer* container) { m_pContainer = container; }
    // The processor that resends a session's blocked messages when it is writable again and
    // drops them when it closes; set by the container.
    void SetMsgProcessor(CConfMsgProcessor* processor) { m_pMsgProcessor = processor; }
    void SetEventCallback(IConfEventCallback* callback) { m_pEventCallback = callback; }
    void SetMainRoomEventCallback(IConfEventCallback* callback) { m_pMainRoomEventCallback = callback; }
    IConfEventCallback* GetEventCallBack() { return m_pEventCallback; }
    // A callback may be registered under one id more than once.
    void RegEventCallback(uint32_t msgId, IConfEventCallback* callback);
    // Removes the first registration of `callback` under `msgId`, if any.
    void UnRegEventCallback(uint32_t msgId, IConfEventCallback* callback);

    // Mode-5 records calling OnMsgCallback with the sink as user value.
    void GetSessionNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_SESSION); }
    void GetAVMPNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_AVMP); }
    void GetWBNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_WB); }
    void GetWebNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_WEB); }
    void GetVNCHostNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_VNCHOST); }
    void GetVNCViewNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_VNCVIEW); }
    void GetUpdateNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_UPDATE); }
    void GetCMNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_CM); }
    void GetRegNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_REG); }
    void GetLoginNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_LOGIN); }
    void GetAddMeetingNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_ADDMEETING); }
    void GetMeetingLstNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_MEETINGLST); }
    void GetDelMeetingNotify(WBASE_NOTIFY& notify) { MakeNotify(notify, CONF_MSG_DELMEETING); }

    // The mode-5 target, from any thread: 1 when the report was taken, 0 for a null user
    // value (or when no node could be had).
    static int OnMsgCallback(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra, uint64_t user);

    // Drains the queued events of session lParam; -1 (nothing drained) without a container or
    // a current callback, else 0.
    int OnSessionNotify(uint64_t wParam, int64_t lParam);
    // Calls the callbacks registered under the id; always 1.
    int EventRouting(uint32_t msgId, uint64_t wParam, int64_t lParam);

    // Nodes the pool has made, free or in flight.
    uint32_t GetPoolNodeCount() { return m_pool.GetTotal(); }

private:
    void MakeNotify(WBASE_NOTIFY& notify, uint32_t msgId);
    int TakeReport(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t extra);
    HandlerMsg* PopInFlight();

    IConfEventCallback* m_pMainRoomEventCallback = nullptr;
    IConfEventCallback* m_pEventCallback = nullptr;
    IConfDataContainer* m_pContainer = nullptr;
    CConfMsgProcessor* m_pMsgProcessor = nullptr;
    std::multimap<uint32_t, IConfEventCallback*> m_mapEventCallbacks;
    std::unique_ptr<MsgToUIThread> m_bridge;
    WBASELIB::WElementAllocator<HandlerMsg> m_pool{kNodeBatch};

    // Reports taken and not yet dispatched, oldest first. A wake-up is queued for the main
    // thread only when none is waiting, so a burst of reports costs one hand-off; the queue
    // itself lives in the pooled nodes and needs no memory of its own.
    WBASELIB::WLock m_flightLock;
    HandlerMsg* m_flightHead = nullptr;
    HandlerMsg* m_flightTail = nullptr;
    bool m_wakePending = false;
};
