/*
 * Turns an address text into sorted candidates in two steps: ParseServerAddr builds the list, then
 * SortServer fills in round-trip times and orders it. SortServer takes what it can from
 * m_PingCache and hands the rest to Collect through m_Candidates. Collect sends pings, waits on
 * the selector's own message queue and passes replies to AddMeasurement until no candidate is
 * unmeasured, time is up or the caller stops it. The results go to the caller's items and into the
 * cache. m_Lock is held for the whole sort, so m_Candidates, m_pStop and m_nUdpSock serve one
 * collection at a time.
 */
#include "keystone/sessionmanager/ServerSelector.h"

#include <algorithm>

#include <arpa/inet.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <string>

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/MsgWriter.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace SESSIONMGR {

namespace {

// SessionPings sent to every candidate at the start of a collection.
constexpr int kSessionPingCopies = 3;
// Datagrams taken from the collection socket per message; it holds far fewer.
constexpr int kPingRepliesPerMessage = 500;
// inet_addr returns this for text that is not a dotted address; the broadcast address gives the
// same value and so goes to the resolver too.
constexpr uint32_t kInvalidAddress = 0xFFFFFFFFu;

// A missing network or a failed query counts as no proxy, so host names are then resolved locally.
bool ProxyConfigured(IWNetwork* network) {
    if (!network) return false;
    WNET_PROXY proxy{};
    if (network->GetProxy(&proxy) != WNET_OK) return false;
    return proxy.type != WNET_PROXY_NONE;
}

// The decimal port after the second colon, as atoi reads it; 0 when it is not a port.
uint16_t ParsePort(const std::string& text) {
    // strtol sets errno on overflow but does not clear it, so an old error has to be removed
    // first. Trailing text is accepted: "8000x" gives 8000. 70000 is refused, since the cast below
    // would turn it into 4464.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || v <= 0 || v > 65535) return 0;
    return uint16_t(v);
}

}  // namespace

CServerSelector::CServerSelector() = default;

CServerSelector::~CServerSelector() {
    StopThread();
}

bool CServerSelector::Init(IWNetwork* network, CMsgWriter* writer,
                           WBASELIB::WElementAllocator<WBASE_MSG>* allocator) {
    if (!network || !writer || !allocator) return false;
    WBASELIB::WAutoLock guard(&m_Lock);
    m_pNetwork = network;
    m_pWriter = writer;
    return true;
}

// Waits for m_Lock, so a running sort finishes before its pointers are cleared. A later SortServer
// finds no network and returns with its items unchanged.
void CServerSelector::Release() {
    WBASELIB::WAutoLock guard(&m_Lock);
    ClearMsgQueue();
    m_PingCache.clear();
    m_pNetwork = nullptr;
    m_pWriter = nullptr;
}

void CServerSelector::SetSettings(const SessionSettings& settings) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Settings = settings;
    m_DomainCache.SetCacheMs(settings.domainCacheMs);
}

// Takes no lock, as the value is atomic: a running sort keeps the address it has already read, and
// the next sort uses the new one.
void CServerSelector::SetPreferAddr(uint32_t ip) {
    m_dwPreferAddr = ip;
    SESSION_LOG("SetPreferAddr : %s.\n", SessionIpToText(ip).text);
}

// Bad items are skipped one by one instead of failing the list. From "udp:host:8000;TCP:host" with
// accept 3 the first item is used if the name resolves, because the protocol is compared in upper
// case; the second is dropped for want of a port.
bool CServerSelector::ParseServerAddr(const char* text, std::vector<ServerAddrItem>& items, uint32_t accept) {
    items.clear();
    if (!text) return false;
    const std::string all(text);
    size_t begin = 0;
    // For the last item end is the text's size, so begin becomes size + 1 and the loop ends. A
    // closing ';' leaves begin equal to the size, which gives one empty item that is skipped.
    while (begin <= all.size()) {
        size_t end = all.find(';', begin);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(begin, end - begin);
        begin = end + 1;
        if (item.empty()) continue;

        const size_t first = item.find(':');
        if (first == std::string::npos) continue;
        std::string proto = item.substr(0, first);
        for (char& c : proto) c = char(std::toupper(static_cast<unsigned char>(c)));
        uint16_t type = 0;
        if (proto == "UDP" && (accept & SERVER_ADDR_UDP))
            type = SERVER_ADDR_UDP;
        else if (proto == "TCP" && (accept & SERVER_ADDR_TCP))
            type = SERVER_ADDR_TCP;
        else if (proto == "HTTP" && (accept & SERVER_ADDR_HTTP))
            type = SERVER_ADDR_HTTP;
        else
            continue;

        const size_t second = item.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string host = item.substr(first + 1, second - first - 1);
        uint32_t ip = inet_addr(host.c_str());
        uint8_t domain = 0;
        // Address 0 names no server (a connect to it reaches this machine), as for names.
        if (ip == 0) continue;
        if (ip == kInvalidAddress) {
            // Behind a proxy only the first item may need the local resolver; the proxy
            // resolves the rest.
            if (ProxyConfigured(m_pNetwork) && !items.empty()) continue;
            ip = m_DomainCache.GetDomainIP(host.c_str());
            if (ip == kInvalidAddress || ip == 0) continue;
            domain = 1;
        }
        const uint16_t port = ParsePort(item.substr(second + 1));
        if (port == 0) continue;

        ServerAddrItem a;
        a.ip = ip;
        a.port = port;
        a.addrType = type;
        a.domain = domain;
        bool merged = false;
        // A server listed twice keeps one entry at its first position. If either mention was a
        // host name the entry counts as named, which favours it in IsBefore.
        for (ServerAddrItem& existing : items) {
            if (existing.SameServer(a)) {
                existing.domain |= domain;
                merged = true;
                break;
            }
        }
        if (!merged) items.push_back(a);
    }
    return !items.empty();
}

// Each test decides only when those above it tie, so ping matters only between candidates that are
// equally preferred, equally reachable and both or neither UDP.
bool CServerSelector::IsBefore(const ServerAddrItem& a, const ServerAddrItem& b, uint16_t order) {
    if (a.preferred != b.preferred) return a.preferred > b.preferred;
    if (a.bAbleConnected != b.bAbleConnected) return a.bAbleConnected > b.bAbleConnected;
    const bool aUdp = a.addrType == SERVER_ADDR_UDP;
    const bool bUdp = b.addrType == SERVER_ADDR_UDP;
    if (aUdp != bUdp) return order == kSortUdpFirst ? aUdp : bUdp;
    if (a.domain == b.domain) return a.ping < b.ping;
    // A named server at 90 ms goes before a literal one at 50 ms, because 90 < 100; at 100 ms
    // neither goes before the other. The products are 64-bit, so doubling a large ping cannot
    // wrap.
    if (a.domain) return uint64_t(a.ping) < 2 * uint64_t(b.ping);
    return 2 * uint64_t(a.ping) < uint64_t(b.ping);
}

// An item moves left while it goes before its neighbour and stops at a tie, so equal items keep
// the order they had in the list.
void CServerSelector::SortItems(std::vector<ServerAddrItem>& items, uint16_t order) {
    for (size_t i = 1; i < items.size(); ++i) {
        ServerAddrItem moving = items[i];
        size_t j = i;
        while (j > 0 && IsBefore(moving, items[j - 1], order)) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = moving;
    }
}

void CServerSelector::SortServer(std::vector<ServerAddrItem>& items, uint16_t order, void* /*reserved*/,
                                 const std::atomic<signed char>& stop,
                                 WBASELIB::WMsgQueue<WBASE_MSG>* /*queue*/) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (!m_pNetwork || items.empty()) return;

    uint32_t now = WBASELIB::GetTickCount();
    for (auto it = m_PingCache.begin(); it != m_PingCache.end();) {
        // The unsigned difference stays right when the tick counter wraps. Expired entries go
        // before the lookup below, so it cannot find an outdated round trip.
        if (now - it->time >= m_Settings.pingCacheMs) {
            SESSION_LOG(
                "Ping cache value timeout,IP %s,Port = %d,AddrType = %d,Value = %d,CurTime = %u,LastPingTme "
                "= %u.\n",
                SessionIpToText(it->ip).text, int(it->port), int(it->addrType), int(it->ping), now, it->time);
            it = m_PingCache.erase(it);
        } else {
            ++it;
        }
    }

    m_Candidates.clear();
    bool anyNew = false;
    const uint32_t prefer = m_dwPreferAddr.load();
    for (ServerAddrItem& item : items) {
        item.ping = kPingNotMeasured;
        item.bAbleConnected = 1;
        item.count = item.total = 0;
        item.preferred = (prefer != 0 && item.ip == prefer) ? 1 : 0;
        const ServerAddrItem* exact = nullptr;
        const ServerAddrItem* lastSameIp = nullptr;
        uint8_t sameIpDomain = 0;
        // An exact match ends the search and also brings the reachable flag. Otherwise the scan
        // runs on: the last entry with this ip gives the ping, and the domain flags of such
        // entries are merged. The pointers stay valid because m_PingCache is not changed inside
        // the loop.
        for (const ServerAddrItem& cached : m_PingCache) {
            if (cached.SameServer(item)) {
                exact = &cached;
                break;
            }
            if (cached.ip == item.ip) {
                lastSameIp = &cached;
                sameIpDomain |= cached.domain;
            }
        }
        if (exact) {
            item.ping = exact->ping;
            item.bAbleConnected = exact->bAbleConnected;
            item.domain |= exact->domain;
        } else if (lastSameIp) {
            // Measured under another port or transport: the round trip is the host's.
            item.ping = lastSameIp->ping;
            item.domain |= sameIpDomain;
            anyNew = true;
        } else {
            anyNew = true;
            m_Candidates.push_back(item);
        }
    }

    if (!m_Candidates.empty()) {
        // The collection runs on the caller's thread: the selector's queue is its mailbox, so
        // no thread is started and joined per sort.
        m_pStop = &stop;
        Collect();
        m_pStop = nullptr;
        // A round trip belongs to the host, so it goes to the items with the same ip whatever
        // their port. A candidate that gave no answer keeps 60000 and is cached with it, so it is
        // not pinged again until that entry expires.
        for (const ServerAddrItem& c : m_Candidates) {
            for (ServerAddrItem& item : items)
                if (item.ip == c.ip) item.ping = c.ping;
            SESSION_LOG("Ping IP %s,Value = %d.\n", SessionIpToText(c.ip).text, int(c.ping));
        }
    }

    if (anyNew) {
        now = WBASELIB::GetTickCount();
        for (const ServerAddrItem& item : items) {
            bool cached = false;
            for (const ServerAddrItem& c : m_PingCache)
                if (c.SameServer(item)) cached = true;
            if (cached) continue;
            ServerAddrItem entry = item;
            entry.time = now;
            m_PingCache.push_back(entry);
            SESSION_LOG(
                "Add Server AddrItem IP %s,Port = %d,AddrType= %d,Ping Value = %d,Prefer = %d,Domain = %d.\n",
                SessionIpToText(item.ip).text, int(item.port), int(item.addrType), int(item.ping),
                int(item.preferred), int(item.domain));
        }
    }

    SortItems(items, order);
}

// Does nothing when the server is not cached. SortServer reads the flag back on an exact match, so
// the report affects sorting until the entry expires or a new report comes.
void CServerSelector::UpdateAbleConnected(ServerAddrItem& item) {
    WBASELIB::WAutoLock guard(&m_Lock);
    for (ServerAddrItem& c : m_PingCache) {
        if (!c.SameServer(item) || c.bAbleConnected == item.bAbleConnected) continue;
        c.bAbleConnected = item.bAbleConnected;
        SESSION_LOG("UpdateAbleConnected IP %s,bAbleConnected = %d,Ping Value = %d.\n",
                    SessionIpToText(c.ip).text, int(c.bAbleConnected), int(c.ping));
        return;
    }
}

// Ping and SessionPing results go into one running mean: 20 ms and 31 ms give 51 / 2 = 25.
// Candidates that differ only in port get the value together.
bool CServerSelector::AddMeasurement(uint32_t ip, uint32_t value) {
    bool matched = false;
    for (ServerAddrItem& c : m_Candidates) {
        if (c.ip != ip) continue;
        ++c.count;
        c.total += value;
        c.ping = c.total / c.count;
        matched = true;
    }
    return matched;
}

// One result per candidate is enough to end a collection; the other SessionPing copies are not
// waited for.
bool CServerSelector::AllMeasured() const {
    for (const ServerAddrItem& c : m_Candidates)
        if (c.ping == kPingNotMeasured) return false;
    return true;
}

// The message carries only the ip, so the average is fetched here. `measured` is left alone when
// the query fails or no candidate has this ip.
void CServerSelector::HandlePingResult(uint32_t ip, bool& measured) {
    uint32_t average = 0;
    if (m_pNetwork->GetPingResult(ip, nullptr, nullptr, &average) == WNET_OK && AddMeasurement(ip, average))
        measured = true;
}

void CServerSelector::HandleSessionPingRep(uint32_t start, bool& measured) {
    for (int i = 0; i < kPingRepliesPerMessage; ++i) {
        WNET_EVENT* event = m_pNetwork->UDP_PopupMsg(m_nUdpSock, 0);
        if (!event) return;
        SessionPingFields f;
        if (event->event == WNET_EVENT_UDP_RECV && ParseSessionPing(event->data, event->dataLen, f) &&
            f.packetType == SESSION_PACKET_PINGREP) {
            const uint32_t now = WBASELIB::GetTickCount();
            // With start 1000 and now 1040, a reply carrying tick 1010 counts as 30 ms. Tick 900
            // gives 140, more than the 40 ms passed, and is ignored; a tick later than now wraps
            // to a huge value and is ignored too.
            const uint32_t value = now - f.tick;
            // A reply answers a ping of this collection: its tick lies between the start and now.
            if (value <= now - start) {
                SESSION_LOG("Session Ping IP %s,Rep IP %s,Value = %d.\n", SessionIpToText(f.address).text,
                            SessionIpToText(event->remoteIp).text, int(value));
                if (AddMeasurement(f.address, value)) measured = true;
            }
        }
        m_pNetwork->UDP_FreeMsg(m_nUdpSock, event);
    }
}

void CServerSelector::Collect() {
    // Answers of an earlier collection that came after it ended are not this one's.
    ClearMsgQueue();
    const uint32_t start = WBASELIB::GetTickCount();
    WBASE_NOTIFY udpNotify{};
    GetThreadMsgNotify(udpNotify, kMsgTcpEvent);
    m_nUdpSock = 0;
    // Takes the first port that can be opened, going up from pingFirstPort. If none opens, the
    // socket stays 0 and the collection relies on Ping alone.
    for (uint32_t i = 0; i < m_Settings.pingPortCount && !m_nUdpSock; ++i)
        m_nUdpSock = m_pNetwork->UDP_Create(0, uint16_t(m_Settings.pingFirstPort + i), &udpNotify, 0);

    WBASE_NOTIFY pingNotify{};
    GetThreadMsgNotify(pingNotify, kMsgPingResult);
    for (const ServerAddrItem& c : m_Candidates) m_pNetwork->Ping(c.ip, &pingNotify);
    if (m_nUdpSock) {
        for (const ServerAddrItem& c : m_Candidates)
            for (int k = 0; k < kSessionPingCopies; ++k)
                m_pWriter->WriteSessionPing(m_nUdpSock, c.ip, c.port);
    }

    bool complete = false;
    // Waits are cut into slices so that a stop of the caller ends the collection promptly.
    const uint32_t slice = std::min<uint32_t>(m_Settings.selectorWaitMs, kStopSliceMs);
    while (!complete && !m_pStop->load()) {
        WBASE_MSG msg;
        const uint32_t wait = WaitForThreadMsg(slice, &msg);
        if (wait == WBASELIB::kThreadWaitStopped) break;
        bool have = wait == WBASELIB::kThreadWaitMessage;
        // Messages already queued are handled without waiting; the deadline is looked at after
        // them.
        while (have) {
            bool measured = false;
            if (msg.msgId == WBASELIB::kThreadMsgStop) break;
            if (msg.msgId == kMsgPingResult)
                HandlePingResult(uint32_t(msg.lParam), measured);
            else if (msg.msgId == kMsgTcpEvent && m_nUdpSock && uint32_t(msg.lParam) == m_nUdpSock)
                HandleSessionPingRep(start, measured);
            if (measured && AllMeasured()) {
                complete = true;
                break;
            }
            have = PeekMessage(&msg);
        }
        if (WBASELIB::GetTickCount() - start >= m_Settings.selectorCollectMs) break;
    }

    // The ping service keeps waiters until a reply comes; this thread must not be one later.
    for (const ServerAddrItem& c : m_Candidates) m_pNetwork->RemovePing(c.ip, &pingNotify);
    if (m_nUdpSock) m_pNetwork->UDP_Close(m_nUdpSock);
    m_nUdpSock = 0;
    ClearMsgQueue();
}

}  // namespace SESSIONMGR
