/*
 * Builds the shared services in dependency order and takes them down in reverse. Init fetches the
 * three framework interfaces, then sizes the event pool and hands network, allocator and message
 * pool to the writer and selector. Release undoes this and also runs from the destructor. Event
 * records cycle between AllocEvent and FreeEvent, so outstanding ones must come back before
 * Release clears the pool and the network pointer.
 */
#include "keystone/sessionmanager/GlobalConfig.h"

#include <cstring>

#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

CGlobalConfig::CGlobalConfig() : m_EventAllocator(kPoolBatch), m_MsgAllocator(kPoolBatch) {}

CGlobalConfig::~CGlobalConfig() {
    Release();
}

HRESULT CGlobalConfig::Init(IComponentFactory* factory) {
    if (!factory) return E_POINTER;
    HRESULT hr = factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_pNetwork));
    if (FAILED(hr)) {
        // Release calls through a non-null pointer, so a failed query must leave null here.
        m_pNetwork = nullptr;
        return hr;
    }
    hr = factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_pMemoryAllocator));
    if (FAILED(hr)) {
        m_pMemoryAllocator = nullptr;
        return hr;
    }
    hr = factory->QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&m_pTimerAllocator));
    if (FAILED(hr)) {
        m_pTimerAllocator = nullptr;
        return hr;
    }
    m_EventAllocator.SetLimit(m_Settings.eventPoolLimit);
    m_MsgWriter.Init(m_pNetwork, m_pMemoryAllocator);
    m_ServerSelector.SetSettings(m_Settings);
    m_ServerSelector.Init(m_pNetwork, &m_MsgWriter, &m_MsgAllocator);
    return S_OK;
}

void CGlobalConfig::Release() {
    // The selector goes first because it was given pointers to the writer, the message pool and
    // the network.
    m_ServerSelector.Release();
    m_MsgWriter.Release();
    m_EventAllocator.Clear();
    m_MsgAllocator.Clear();
    m_PacketViews.Clear();
    if (m_pTimerAllocator) m_pTimerAllocator->Release();
    if (m_pMemoryAllocator) m_pMemoryAllocator->Release();
    if (m_pNetwork) m_pNetwork->Release();
    // Nulls make a second Release, such as the destructor's, skip the interfaces.
    m_pTimerAllocator = nullptr;
    m_pMemoryAllocator = nullptr;
    m_pNetwork = nullptr;
}

SESSION_EVENT2* CGlobalConfig::AllocEvent() {
    SESSION_EVENT2* event = m_EventAllocator.Alloc();
    // Pool records are reused, and FreeEvent takes a non-null buffer or netEvent as something to
    // release.
    if (event) std::memset(static_cast<void*>(event), 0, sizeof *event);
    return event;
}

void CGlobalConfig::FreeEvent(SESSION_EVENT2* event) {
    if (!event) return;
    if (event->buffer) event->buffer->Release();
    if (event->netEvent && m_pNetwork) {
        if (event->transport == 1)
            m_pNetwork->TCP_FreeMsg(event->sockId, event->netEvent);
        else
            m_pNetwork->UDP_FreeMsg(event->sockId, event->netEvent);
    }
    event->buffer = nullptr;
    event->netEvent = nullptr;
    m_EventAllocator.Free(event);
}

}  // namespace SESSIONMGR
