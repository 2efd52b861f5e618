/*
 * Opens and closes listening sockets and keeps their settings so that a lost listen can be made
 * again. AddListen makes the socket through CreateSocket and files an item in m_Items. When a
 * socket is reported lost, TakeFailedSocket takes it out and moves an emptied item to
 * m_FailedItems, from which CheckAbnormalListenSock remakes server listens. GetAddrLink turns the
 * active items into text, filling in configured addresses for items bound to any address. Init
 * must come first, since without a network no socket is made or closed; m_Lock guards both lists.
 */
#include "keystone/sessionmanager/ListenManager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "keystone/baselib/WIPHelper.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/IIPConfig.h"
#include "keystone/sessionmanager/ServerAddrItem.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {
// Room for the configured address list read from IIPConfig.
constexpr uint32_t kIpListSize = 256;

void SetUdpParam(IWNetwork* network, uint32_t sock, int id, uint32_t value) {
    int length = sizeof value;
    network->UDP_SetParam(sock, id, &value, &length);
}
}  // namespace

CListenManager::~CListenManager() {
    Release();
}

// Only the raw pointers are kept, with no reference taken, so both objects must stay alive until
// Release.
bool CListenManager::Init(IWNetwork* network, IComponentFactory* factory) {
    if (!network || !factory) return false;
    WBASELIB::WAutoLock guard(&m_Lock);
    m_pNetwork = network;
    m_pFactory = factory;
    m_nIdCounter = 1;
    return true;
}

void CListenManager::Release() {
    std::vector<ListenItem> items;
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        // Swapping the list out lets the sockets be closed without the lock held. Failed items own
        // no sockets, since an item moves there only when its last one is gone, so clearing them
        // is enough.
        items.swap(m_Items);
        m_FailedItems.clear();
    }
    for (const ListenItem& item : items) DestroySockets(item);
    // The pointers go last because DestroySocket does nothing once m_pNetwork is null.
    WBASELIB::WAutoLock guard(&m_Lock);
    m_pNetwork = nullptr;
    m_pFactory = nullptr;
}

uint32_t CListenManager::CreateSocket(uint32_t ip, uint16_t port, uint16_t type, WBASE_NOTIFY& notify,
                                      signed char serverListen) {
    if (!m_pNetwork) return 0;
    if (type == SERVER_ADDR_UDP) {
        const uint32_t sock = m_pNetwork->UDP_Create(ip, port, &notify, 0);
        if (!sock) return 0;
        // Limits are set on each UDP socket after creation; server listens get 2097152, four times
        // the 524288 of client listens. TCP listens get no parameters here.
        SetUdpParam(m_pNetwork, sock, WNET_PARAM_SEND_LIMIT,
                    serverListen ? kServerUdpSendLimit : kClientUdpSendLimit);
        SetUdpParam(m_pNetwork, sock, WNET_PARAM_RECV_LIMIT, kUdpRecvLimit);
        SetUdpParam(m_pNetwork, sock, WNET_PARAM_SYS_SEND_BUF, kUdpSystemBuffer);
        SetUdpParam(m_pNetwork, sock, WNET_PARAM_SYS_RECV_BUF, kUdpSystemBuffer);
        SESSION_LOG("Listen UDP IP %s,Port %d.\n", SessionIpToText(ip).text, int(port));
        return sock;
    }
    const uint32_t sock = m_pNetwork->TCP_AddListen(ip, port, &notify);
    if (sock) SESSION_LOG("Listen TCP IP %s,Port %d.\n", SessionIpToText(ip).text, int(port));
    return sock;
}

uint32_t CListenManager::AddListen(uint32_t ip, uint16_t port, uint16_t type, WBASE_NOTIFY& notify,
                                   signed char serverListen) {
    const uint32_t sock = CreateSocket(ip, port, type, notify, serverListen);
    if (!sock) {
        if (ip == 0 && serverListen)
            SESSION_LOG(type == SERVER_ADDR_UDP ? "Failed To Listen UDP IP 127.0.0.1,Port %d.\n"
                                                : "Failed To Listen TCP IP 127.0.0.1,Port %d.\n",
                        int(port));
        return 0;
    }
    ListenItem item;
    item.ip = ip;
    item.port = port;
    item.type = type;
    item.sockets.push_back(sock);
    item.serverListen = serverListen;
    item.notify = notify;
    WBASELIB::WAutoLock guard(&m_Lock);
    // Incremented before use: Init sets 1, so the first id is 2, and 0 is left to mean failure.
    item.id = ++m_nIdCounter;
    m_Items.push_back(item);
    return item.id;
}

uint32_t CListenManager::AddUdpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify,
                                      signed char serverListen) {
    return AddListen(ip, port, SERVER_ADDR_UDP, notify, serverListen);
}

uint32_t CListenManager::AddTcpListen(uint32_t ip, uint16_t port, WBASE_NOTIFY& notify,
                                      signed char serverListen) {
    return AddListen(ip, port, SERVER_ADDR_TCP, notify, serverListen);
}

void CListenManager::DestroySocket(uint16_t type, uint32_t socket) {
    if (!m_pNetwork) return;
    if (type == SERVER_ADDR_UDP)
        m_pNetwork->UDP_Close(socket);
    else
        m_pNetwork->TCP_RemoveListen(socket);
}

void CListenManager::DestroySockets(const ListenItem& item) {
    for (uint32_t sock : item.sockets) DestroySocket(item.type, sock);
}

// Closes the socket after leaving the lock. An item waiting on the failed list is dropped as well,
// so it will not be made again, but only an active match counts as found; an id on the failed list
// alone answers E_INVALIDARG.
HRESULT CListenManager::RemoveUdpListen(uint32_t id) {
    ListenItem removed;
    bool found = false;
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        auto match = [id](const ListenItem& i) { return i.type == SERVER_ADDR_UDP && i.id == id; };
        auto it = std::find_if(m_Items.begin(), m_Items.end(), match);
        if (it != m_Items.end()) {
            removed = *it;
            m_Items.erase(it);
            found = true;
        }
        m_FailedItems.erase(std::remove_if(m_FailedItems.begin(), m_FailedItems.end(), match),
                            m_FailedItems.end());
    }
    if (!found) return E_INVALIDARG;
    DestroySockets(removed);
    return S_OK;
}

// Unlike the UDP variant, an unknown id also answers S_OK. Matching items are copied before the
// erase so that their sockets can be closed outside the lock.
HRESULT CListenManager::RemoveTcpListen(uint32_t id) {
    std::vector<ListenItem> removed;
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        auto match = [id](const ListenItem& i) { return i.type == SERVER_ADDR_TCP && i.id == id; };
        for (const ListenItem& i : m_Items)
            if (match(i)) removed.push_back(i);
        m_Items.erase(std::remove_if(m_Items.begin(), m_Items.end(), match), m_Items.end());
        m_FailedItems.erase(std::remove_if(m_FailedItems.begin(), m_FailedItems.end(), match),
                            m_FailedItems.end());
    }
    for (const ListenItem& i : removed) DestroySockets(i);
    return S_OK;
}

uint32_t CListenManager::GetUdpListenSock(uint32_t id, signed char& serverListen) {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (const ListenItem& i : m_Items) {
        if (i.type != SERVER_ADDR_UDP || i.id != id) continue;
        serverListen = i.serverListen;
        return i.sockets.size() == 1 ? i.sockets.front() : 0;
    }
    return 0;
}

bool CListenManager::TakeFailedSocket(uint16_t type, uint32_t socket, signed char& serverListen) {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
        if (it->type != type) continue;
        auto s = std::find(it->sockets.begin(), it->sockets.end(), socket);
        if (s == it->sockets.end()) continue;
        serverListen = it->serverListen;
        it->sockets.erase(s);
        // The item is copied to the failed list before the erase invalidates the iterator.
        // Address, port, type, flag and notify travel with it, which is what AddListen needs to
        // make it again. An item with sockets left stays active.
        if (it->sockets.empty()) {
            m_FailedItems.push_back(*it);
            m_Items.erase(it);
        }
        return true;
    }
    return false;
}

bool CListenManager::OnUdpSockClosed(uint32_t socket, signed char& serverListen) {
    // Preset because TakeFailedSocket writes the flag only when it finds the item.
    serverListen = 1;
    const bool found = TakeFailedSocket(SERVER_ADDR_UDP, socket, serverListen);
    DestroySocket(SERVER_ADDR_UDP, socket);
    return found;
}

void CListenManager::OnTcpListenFail(uint32_t socket) {
    signed char serverListen = 1;
    TakeFailedSocket(SERVER_ADDR_TCP, socket, serverListen);
    DestroySocket(SERVER_ADDR_TCP, socket);
}

// Walks the failed list with the lock held while AddListen appends to m_Items, which leaves the
// iterator over m_FailedItems valid. AddListen enters m_Lock again on this thread, so the lock has
// to be re-entrant. A listen that fails again stays for the next call.
void CListenManager::CheckAbnormalListenSock() {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (auto it = m_FailedItems.begin(); it != m_FailedItems.end();) {
        // Client listens are not remade; they remain here until a matching remove call or Release
        // drops them.
        if (!it->serverListen) {
            ++it;
            continue;
        }
        ListenItem item = *it;
        if (AddListen(item.ip, item.port, item.type, item.notify, item.serverListen)) {
            it = m_FailedItems.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::string> CListenManager::ConfiguredAddrs() {
    std::vector<std::string> addrs;
    IIPConfig* config = nullptr;
    const HRESULT hr =
        m_pFactory ? m_pFactory->QueryInterface(IID_IIPConfig, reinterpret_cast<void**>(&config)) : E_POINTER;
    if (FAILED(hr) || !config) {
        SESSION_LOG("Failed to query IIPConfig interface,hr = %08x.\n", unsigned(hr));
    } else {
        char text[kIpListSize] = {};
        const HRESULT got = config->GetIPList(text, sizeof text);
        config->Release();
        if (FAILED(got)) {
            SESSION_LOG("Failed to GetIPList,hr = %08x.\n", unsigned(got));
        } else {
            text[sizeof text - 1] = 0;
            const char* p = text;
            while (*p) {
                const char* end = std::strchr(p, ';');
                std::string piece(p, end ? size_t(end - p) : std::strlen(p));
                if (!piece.empty() &&
                    (inet_addr(piece.c_str()) != INADDR_NONE || piece.find('.') != std::string::npos))
                    addrs.push_back(piece);
                if (!end) break;
                p = end + 1;
            }
        }
    }
    if (addrs.empty()) {
        SESSION_LOG("Failed to GetAddrList,Add 127.0.0.1.\n");
        addrs.emplace_back("127.0.0.1");
    }
    return addrs;
}

HRESULT CListenManager::GetAddrLink(char* out, uint32_t* length, signed char withTcp, signed char withUdp) {
    if (!out || !length) return E_POINTER;
    const uint32_t capacity = *length;

    unsigned int list[kMaxInterfaceAddrs] = {};
    unsigned int count = kMaxInterfaceAddrs;
    std::vector<std::string> interfaces;
    if (!WBASELIB::GetPhysicalIPList(list, count, false)) {
        SESSION_LOG("Failed to GetPhysicalIPList.\n");
    } else {
        for (unsigned int i = 0; i < count && i < kMaxInterfaceAddrs; ++i)
            interfaces.emplace_back(SessionIpToText(list[i]).text);
    }
    std::vector<std::string> configured = ConfiguredAddrs();

    WBASELIB::WAutoLock guard(&m_Lock);
    m_InterfaceAddrs = interfaces;
    std::string text;
    // An entry goes in only while it leaves room for the terminating zero.
    auto append = [&](const char* proto, const std::string& addr, uint16_t port) {
        char entry[64];
        const int n = std::snprintf(entry, sizeof entry, "%s:%s:%d;", proto, addr.c_str(), int(port));
        if (n <= 0 || text.size() + uint32_t(n) >= capacity) return false;
        text.append(entry, size_t(n));
        return true;
    };
    uint16_t lastPort = 0;
    bool anyAddress = false;
    bool full = false;
    for (const ListenItem& item : m_Items) {
        if (full) break;
        if (item.type == SERVER_ADDR_TCP && !withTcp) continue;
        if (item.type == SERVER_ADDR_UDP && !withUdp) continue;
        const char* proto = item.type == SERVER_ADDR_TCP ? "TCP" : "UDP";
        if (item.ip != 0) {
            if (!append(proto, SessionIpToText(item.ip).text, item.port)) {
                full = true;
                break;
            }
            lastPort = item.port;
            continue;
        }
        // An any-address item becomes one entry per configured address. Its presence turns off the
        // last pass below, which would otherwise go through the same configured list again.
        anyAddress = true;
        for (const std::string& addr : configured) {
            if (!append(proto, addr, item.port)) {
                full = true;
                break;
            }
            lastPort = item.port;
        }
    }
    // Fixed-address items only: the configured addresses that are not this machine's own
    // (an outside address of the same listen) follow with the last item's port.
    if (!anyAddress && !full && lastPort != 0) {
        for (const std::string& addr : configured) {
            if (std::find(interfaces.begin(), interfaces.end(), addr) != interfaces.end()) continue;
            if (withTcp && !append("TCP", addr, lastPort)) break;
            if (withUdp && !append("UDP", addr, lastPort)) break;
        }
    }
    if (capacity > 0) {
        // append keeps the text shorter than capacity, which leaves a place for the zero. With
        // capacity 0 nothing is written and the length answered is 0.
        std::memcpy(out, text.data(), text.size());
        out[text.size()] = 0;
    }
    *length = uint32_t(text.size());
    return S_OK;
}

}  // namespace SESSIONMGR
