// Turns address lists into sorted server candidates. Parsing resolves host names through a
// small cache; sorting measures the candidates not measured within the last hour with ICMP
// ping and SessionPing, then orders them: preferred, reachable, transport by session kind,
// then ping (a named server wins against a literal address while its ping is below twice the
// other's). The measurements are collected on the sorting thread; the selector's message
// queue (a WThread that is never started) receives the replies.
//
// Threads: the session manager's shared state creates, initialises and releases the
// selector. ParseServerAddr, SortServer, UpdateAbleConnected and SetPreferAddr may be called
// from any thread (connectors, reconnectors, clients); one lock serialises sorting, the ping
// cache and reachability reports, so a second sorter waits up to one collection.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WMsgQueue.h"
#include "keystone/baselib/WSemaphore.h"
#include "keystone/baselib/WThread.h"
#include "keystone/sessionmanager/DomainCache.h"
#include "keystone/sessionmanager/ServerAddrItem.h"
#include "keystone/sessionmanager/SessionSettings.h"

class IWNetwork;

namespace SESSIONMGR {

class CMsgWriter;

// Sort orders: UDP candidates first (media sessions) or last (any other value).
constexpr uint16_t kSortUdpFirst = 2;
constexpr uint16_t kSortTcpFirst = 1;

class CServerSelector : public WBASELIB::WThread {
public:
    CServerSelector();
    ~CServerSelector() override;

    // True when all three are given; the message nodes come from the thread's own pool.
    bool Init(IWNetwork* network, CMsgWriter* writer, WBASELIB::WElementAllocator<WBASE_MSG>* allocator);
    // Empties the thread's queue and the ping cache and forgets network and writer.
    void Release();
    // Times and ports of collections and the name cache; set before the selector is used.
    void SetSettings(const SessionSettings& settings);

    // Items of `text` ("PROTO:host:port;..."), protocols limited by the `accept` bits
    // (1 TCP, 2 UDP, 4 HTTP). True when `items` is not empty afterwards.
    bool ParseServerAddr(const char* text, std::vector<ServerAddrItem>& items, uint32_t accept);
    // Measures what the cache does not know, fills ping, reachable, preferred and domain of
    // every item and sorts `items` (order kSortUdpFirst puts UDP first). A collection ends
    // early when `stop` becomes non-zero. `reserved` and `queue` are not used.
    void SortServer(std::vector<ServerAddrItem>& items, uint16_t order, void* reserved,
                    const std::atomic<signed char>& stop, WBASELIB::WMsgQueue<WBASE_MSG>* queue);
    // Records the item's reachable flag in the ping cache.
    void UpdateAbleConnected(ServerAddrItem& item);
    // 0 for none.
    void SetPreferAddr(uint32_t ip);
    uint32_t GetPreferAddr() const { return m_dwPreferAddr.load(); }

    CDomainCache& GetDomainCache() { return m_DomainCache; }

    // The order of candidates: true when `a` goes before `b`.
    static bool IsBefore(const ServerAddrItem& a, const ServerAddrItem& b, uint16_t order);
    // Sorts by IsBefore. The rule for mixed host-name and literal candidates is not a strict
    // order, so this is an insertion sort, which stays within the vector whatever the rule
    // answers (lists are short).
    static void SortItems(std::vector<ServerAddrItem>& items, uint16_t order);

private:
    // Longest single wait of a collection, so that a stop is seen promptly.
    static constexpr uint32_t kStopSliceMs = 50;

    // Adds one measurement to every candidate with `ip`; true when one matched.
    bool AddMeasurement(uint32_t ip, uint32_t value);
    bool AllMeasured() const;
    void HandlePingResult(uint32_t ip, bool& measured);
    void HandleSessionPingRep(uint32_t start, bool& measured);
    void Collect();

    IWNetwork* m_pNetwork = nullptr;
    CMsgWriter* m_pWriter = nullptr;
    WBASELIB::WLock m_Lock;
    std::atomic<uint32_t> m_dwPreferAddr{0};
    CDomainCache m_DomainCache;
    std::vector<ServerAddrItem> m_PingCache;
    SessionSettings m_Settings;

    // A collection, run by SortServer on the caller's thread (under m_Lock).
    std::vector<ServerAddrItem> m_Candidates;
    const std::atomic<signed char>* m_pStop = nullptr;
    uint32_t m_nUdpSock = 0;
};

}  // namespace SESSIONMGR
