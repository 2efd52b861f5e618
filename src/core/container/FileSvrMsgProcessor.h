// The data container's link to the room's document library: the list callback given to the
// library at the file-server login. It keeps the login state, applies each reported change to
// the container's room file list and tells the user interface's listeners.
//
// Created and destroyed with the container on the main thread. The container, the listeners
// and the login state are touched only there: a report that arrives on another thread is
// copied and carried to the main thread, where it runs in arrival order.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/container/ConfObject.h"
#include "core/container/IFileSvrMsgProcessor.h"
#include "interfaces/IFileManager.h"

class MsgToUIThread;

class CFileSvrMsgProcessor : public IFileSvrMsgProcessor, public CConfObject, public IFileListNotify {
public:
    CFileSvrMsgProcessor();
    ~CFileSvrMsgProcessor() override;
    CFileSvrMsgProcessor(const CFileSvrMsgProcessor&) = delete;
    CFileSvrMsgProcessor& operator=(const CFileSvrMsgProcessor&) = delete;

    // IFileSvrMsgProcessor
    void AddNotify(IFileManagerActionNotify* notify) override;
    bool IsFileSvrLogined() override;
    void ClearNotify() override;

    // The container clears the flag when it logs out of the file server.
    void SetBeLogined(bool logined);
    // The container whose room file list follows the library (null: only the listeners hear).
    void SetContainer(IConfDataContainer* container) { m_pConfDataContainer = container; }

    // IFileListNotify: each returns 0. A rename or move changes the container's list only when
    // the server accepted it (result 0); the listeners hear of every reply.
    int OnAddFile(const WFILELISTITEM* item) override;
    int OnDelFile(const _GUID* id) override;
    int OnAddDir(const WFILELISTITEM* item) override;
    int OnDelDir(const _GUID* id) override;
    int OnRenameRep(const _GUID& id, const wchar_t* name, uint16_t result) override;
    int OnLoginResult(uint32_t userId, uint8_t right, int8_t enableSaveFile, uint32_t error) override;
    int OnMoveFileRep(const _GUID& id, const _GUID& target, uint16_t result) override;

private:
    // One report copied for the main thread.
    struct Report {
        enum Kind { AddFile, DelFile, RenameRep, MoveFileRep, LoginResult } kind;
        WFILELISTITEM item;
        _GUID id;
        _GUID target;
        std::wstring name;
        bool hasName;
        uint16_t result;
        uint32_t error;
    };
    class Relay;

    bool OnOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }
    // Queues a copy for the main thread.
    void Defer(Report report);
    void RunDeferred();
    void Apply(const Report& report);

    std::list<IFileManagerActionNotify*> m_lstNotify;
    bool m_bLogined = false;
    const std::thread::id m_ownerThread;
    std::mutex m_deferredLock;
    std::deque<Report> m_deferred;
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<MsgToUIThread> m_bridge;
};
