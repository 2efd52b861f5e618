/*
 * Opens sockets for a connecting thread and passes it network events that arrived elsewhere. A
 * handed-over event travels as a thread message carrying raw pointers, so whoever takes the
 * message out must free both. One lock covers the open flag, the posting and the final drain, so
 * no event can be queued after the drain has started.
 */
#include "keystone/sessionmanager/SessionAckHandOver.h"

#include <cstdint>
#include <random>

#include "keystone/baselib/WTime.h"
#include "keystone/framework/Unknown.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {
// Local UDP ports of a media candidate: 10000 plus a random offset below this, plus the try.
constexpr uint32_t kUdpPortBase = 10000;
constexpr uint32_t kUdpPortSpread = 10000;
}  // namespace

uint32_t CSessionAckHandOver::OpenSocket(CGlobalConfig* config, const ServerAddrItem& item, uint16_t localSessionId,
                                         uint32_t sharedUdpSock, bool& shared) {
    IWNetwork* network = config->GetNetwork();
    shared = false;
    WBASE_NOTIFY notify{};
    if (item.addrType == SERVER_ADDR_TCP) {
        GetThreadMsgNotify(notify, kMsgTcpEvent);
        const uint32_t sock = network->TCP_Connect(item.ip, item.port, 0, &notify, 0);
        if (sock) network->TCP_SetUserData(sock, localSessionId);
        return sock;
    }
    if (item.addrType != SERVER_ADDR_UDP) return 0;
    if (sharedUdpSock) {
        // No notify is registered on a shared socket, so its events do not come to this thread by
        // themselves; SessionAcks seen there arrive through PostSessionAck.
        shared = true;
        return sharedUdpSock;
    }
    GetThreadMsgNotify(notify, kMsgUdpEvent);
    std::minstd_rand random(WBASELIB::GetTickCount());
    const uint32_t offset = uint32_t(random()) % kUdpPortSpread;
    const uint32_t tries = config->GetSettings().connectUdpPortTries;
    for (uint32_t i = 0; i < tries; ++i) {
        // Each try moves one port up from the random start: offset 1234 gives 11234, then 11235,
        // so a refused port costs one try.
        const uint32_t sock = network->UDP_Create(0, uint16_t(kUdpPortBase + offset + i), &notify, 0);
        if (sock) return sock;
    }
    return 0;
}


bool CSessionAckHandOver::PostSessionAck(WNET_EVENT* event, IUnknown* holder) {
    if (!event) return false;
    // Held across both the check and the post; otherwise CloseHandOver could finish in between and
    // leave the event in a queue nobody drains.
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
    // The bound ends the drain after at most kThreadQueueCapacity + 1 messages; those of other
    // kinds carry no handed-over event and are passed over.
    for (uint32_t i = 0; i <= WBASELIB::kThreadQueueCapacity && PeekMessage(&msg); ++i)
        if (msg.msgId == kMsgSessionAck) FreeHandedEvent(msg);
}

void CSessionAckHandOver::FreeHandedEvent(const WBASE_MSG& msg) {
    auto* event = reinterpret_cast<WNET_EVENT*>(uintptr_t(msg.wParam));
    auto* holder = reinterpret_cast<IUnknown*>(intptr_t(msg.lParam));
    // The event goes back through the socket it names, using the network stored by OpenHandOver,
    // which therefore has to run first.
    if (event && m_pHandOverNetwork) m_pHandOverNetwork->UDP_FreeMsg(event->sockId, event);
    if (holder) holder->Release();
}

}  // namespace SESSIONMGR
