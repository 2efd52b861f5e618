// The session manager's shared state, handed to every session, connector, reconnector and
// the server selector: the framework services, the packet writer, the server selector, the
// settings and the pools of session events and thread messages.
//
// Threads: the manager creates it, calls Init and Release on its own thread while no session
// runs. The accessors, AllocEvent and FreeEvent may be used from any thread in between (the
// pools lock internally; the writer and selector say how they may be used).
#pragma once

#include <cstdint>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/MsgWriter.h"
#include "keystone/sessionmanager/PacketBuffers.h"
#include "keystone/sessionmanager/ServerSelector.h"
#include "keystone/sessionmanager/SessionSettings.h"

class IWNetwork;
class IMemoryAllocator;
class ITimerAllocator;

namespace SESSIONMGR {

class CGlobalConfig {
public:
    // Records of the pools are made this many at a time.
    static constexpr uint32_t kPoolBatch = 10;

    CGlobalConfig();
    ~CGlobalConfig();
    CGlobalConfig(const CGlobalConfig&) = delete;
    CGlobalConfig& operator=(const CGlobalConfig&) = delete;

    // Takes IWNetwork, IMemoryAllocator and ITimerAllocator from the factory, in this order,
    // and answers the first failing code (what was taken stays until Release); then sets up
    // the writer and the selector; 0. 0x80004003 for a null factory.
    HRESULT Init(IComponentFactory* factory);
    // Releases selector and writer, frees both pools' storage and gives the interfaces back.
    void Release();

    // Replaces the settings; call before Init (the selector takes them in Init).
    void SetSettings(const SessionSettings& settings) { m_Settings = settings; }
    const SessionSettings& GetSettings() const { return m_Settings; }

    IWNetwork* GetNetwork() const { return m_pNetwork; }
    IMemoryAllocator* GetMemoryAllocator() const { return m_pMemoryAllocator; }
    ITimerAllocator* GetTimerAllocator() const { return m_pTimerAllocator; }
    CMsgWriter* GetMsgWriter() { return &m_MsgWriter; }
    CServerSelector* GetServerSelector() { return &m_ServerSelector; }
    WBASELIB::WElementAllocator<WBASE_MSG>* GetMsgAllocator() { return &m_MsgAllocator; }
    // Views of received packets that lie whole in the socket layer's buffers.
    CPacketViewPool* GetPacketViews() { return &m_PacketViews; }

    // A zeroed event record from the pool, null when none could be made.
    SESSION_EVENT2* AllocEvent();
    // Releases the record's buffer and network event (by its transport) and returns it to
    // the pool; null is ignored.
    void FreeEvent(SESSION_EVENT2* event);

private:
    IWNetwork* m_pNetwork = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    ITimerAllocator* m_pTimerAllocator = nullptr;
    SessionSettings m_Settings;
    CMsgWriter m_MsgWriter;
    CServerSelector m_ServerSelector;
    WBASELIB::WElementAllocator<SESSION_EVENT2> m_EventAllocator;
    WBASELIB::WElementAllocator<WBASE_MSG> m_MsgAllocator;
    CPacketViewPool m_PacketViews;
};

}  // namespace SESSIONMGR
