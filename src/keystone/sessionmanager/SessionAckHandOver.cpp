#include "keystone/sessionmanager/SessionAckHandOver.h"

#include <cstdint>

#include "keystone/framework/Unknown.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

bool CSessionAckHandOver::PostSessionAck(WNET_EVENT* event, IUnknown* holder) {
    if (!event) return false;
    WBASELIB::WAutoLock guard(&m_HandOverLock);
    if (!m_bHandOverOpen) return false;
    return PostThreadMessage(this, kMsgSessionAck, uint64_t(reinterpret_cast<uintptr_t>(event)),
                             int64_t(reinterpret_cast<intptr_t>(holder)));
}

void CSessionAckHandOver::OpenHandOver(IWNetwork* network) {
    WBASELIB::WAutoLock guard(&m_HandOverLock);
    m_pHandOverNetwork = network;
    m_bHandOverOpen = true;
}

void CSessionAckHandOver::CloseHandOver() {
    WBASELIB::WAutoLock guard(&m_HandOverLock);
    m_bHandOverOpen = false;
    WBASE_MSG msg;
    for (uint32_t i = 0; i <= WBASELIB::kThreadQueueCapacity && PeekMessage(&msg); ++i)
        if (msg.msgId == kMsgSessionAck) FreeHandedEvent(msg);
}

void CSessionAckHandOver::FreeHandedEvent(const WBASE_MSG& msg) {
    auto* event = reinterpret_cast<WNET_EVENT*>(uintptr_t(msg.wParam));
    auto* holder = reinterpret_cast<IUnknown*>(intptr_t(msg.lParam));
    if (event && m_pHandOverNetwork) m_pHandOverNetwork->UDP_FreeMsg(event->sockId, event);
    if (holder) holder->Release();
}

}  // namespace SESSIONMGR
