// The session manager's listening items: TCP listening sockets and bound UDP sockets, each
// under a small id. Server listens accept sessions and are made again after a failure; client
// listens are local UDP ports that media sessions share. The sockets' events go to the notify
// the manager passes in (its working threads).
//
// Threads: the manager calls Init and Release on its own thread; add, remove and look-up come
// from client threads, failure reports from the working threads, re-creation from the
// manager thread. One lock guards the item lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/ResultCodes.h"

class IWNetwork;
class IComponentFactory;

namespace SESSIONMGR {

class CListenManager {
public:
    // Socket-layer limits given to every UDP listen.
    static constexpr uint32_t kServerUdpSendLimit = 2097152;
    static constexpr uint32_t kClientUdpSendLimit = 524288;
    static constexpr uint32_t kUdpRecvLimit = 1048576;
    static constexpr uint32_t kUdpSystemBuffer = 65536;
    // Interface addresses read for the address-list text.
    static constexpr uint32_t kMaxInterfaceAddrs = 32;

    struct ListenItem {
        uint32_t ip = 0;  // network order; 0 = any address
        uint16_t port = 0;
        uint16_t type = 0;  // 1 TCP, 2 UDP
        std::vector<uint32_t> sockets;
        uint32_t id = 0;
        signed char serverListen = 0;
        WBASE_NOTIFY notify{};
    };

    CListenManager() = default;
    ~CListenManager();
    CListenManager(const CListenManager&) = delete;
    CListenManager& operator=(const CListenManager&) = delete;

    // True when both are given; the id counter starts again.
    bool Init(IWNetwork* network, IComponentFactory* factory);
    // Gives back every active item's sockets and forgets every item.
    void Release();

    // The new item's id (the first is 2), 0 when the socket cannot be made.
    uint32_t AddUdpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, signed char serverListen);
    uint32_t AddTcpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify, signed char serverListen);
    // 0, or 0x80070057 when no active UDP item has the id.
    HRESULT RemoveUdpListen(uint32_t id);
    // 0.
    HRESULT RemoveTcpListen(uint32_t id);
    // The socket of the active UDP item `id` when it has exactly one, else 0; the item's
    // server-listen flag goes to `serverListen` whenever the item is found.
    uint32_t GetUdpListenSock(uint32_t id, signed char& serverListen);
    // Whether `socket` belonged to a UDP item; `serverListen` is 1 unless the item says
    // otherwise. The socket is given back either way.
    bool OnUdpSockClosed(uint32_t socket, signed char& serverListen);
    void OnTcpListenFail(uint32_t socket);
    // Makes the failed server listens again, each under a new id.
    void CheckAbnormalListenSock();
    // The local ends of the active items as an address list ("TCP:10.1.1.5:8000;..."); on
    // entry `*length` is the capacity of `out` (terminating zero included), on return the
    // text length. 0x80004003 for null pointers.
    HRESULT GetAddrLink(char* out, uint32_t* length, signed char withTcp, signed char withUdp);

private:
    uint32_t CreateSocket(uint32_t ip, uint16_t port, uint16_t type, WBASE_NOTIFY& notify,
                          signed char serverListen);
    uint32_t AddListen(uint32_t ip, uint16_t port, uint16_t type, WBASE_NOTIFY& notify,
                       signed char serverListen);
    void DestroySockets(const ListenItem& item);
    void DestroySocket(uint16_t type, uint32_t socket);
    // Moves `socket` out of the active item of `type` that holds it; the item goes to the
    // failed list when it has none left. The item's flag goes to `serverListen`.
    bool TakeFailedSocket(uint16_t type, uint32_t socket, signed char& serverListen);
    std::vector<std::string> ConfiguredAddrs();

    IWNetwork* m_pNetwork = nullptr;
    IComponentFactory* m_pFactory = nullptr;
    WBASELIB::WLock m_Lock;
    uint32_t m_nIdCounter = 1;
    std::vector<ListenItem> m_Items;
    std::vector<ListenItem> m_FailedItems;
    std::vector<std::string> m_InterfaceAddrs;
};

}  // namespace SESSIONMGR
