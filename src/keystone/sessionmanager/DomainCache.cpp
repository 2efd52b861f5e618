/*
 * Resolves host names to IPv4 addresses and remembers each success for a limited time. GetDomainIP
 * answers from the list while an entry is fresh, otherwise it calls the resolver and updates the
 * list. The lock guards the list, the resolver and the cache time, but is not held during a
 * lookup.
 */
#include "keystone/sessionmanager/DomainCache.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/SessionLog.h"

namespace SESSIONMGR {

namespace {
constexpr uint32_t kUnresolved = 0xFFFFFFFFu;
constexpr uint32_t kDefaultCacheMs = 300000;
}  // namespace

CDomainCache::CDomainCache() : m_Resolver(&CDomainCache::SystemResolve), m_nCacheMs(kDefaultCacheMs) {}

bool CDomainCache::SystemResolve(const char* name, uint32_t& ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
    bool found = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            // The address stays in network byte order.
            ip = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(list);
    return found;
}

void CDomainCache::SetResolver(Resolver resolver) {
    WBASELIB::WAutoLock guard(&m_Lock);
    m_Resolver = resolver ? std::move(resolver) : Resolver(&CDomainCache::SystemResolve);
}

void CDomainCache::SetCacheMs(uint32_t ms) {
    WBASELIB::WAutoLock guard(&m_Lock);
    // Ages are compared at lookup, so this also applies to entries already stored; 0 makes every
    // call resolve again.
    m_nCacheMs = ms;
}

uint32_t CDomainCache::GetDomainIP(const char* name) {
    if (!name) return 0;
    Resolver resolver;
    bool known = false;
    {
        WBASELIB::WAutoLock guard(&m_Lock);
        const uint32_t now = WBASELIB::GetTickCount();
        for (const Entry& e : m_Entries) {
            if (e.name != name) continue;
            // With 300000 ms, an entry aged 299999 is still used and one aged 300000 is resolved
            // again.
            if (now - e.tick < m_nCacheMs) return e.ip;
            known = true;
            break;
        }
        // A copy lets a slow lookup run unlocked, even if SetResolver is called meanwhile.
        resolver = m_Resolver;
    }
    uint32_t ip = 0;
    const bool ok = resolver(name, ip);
    WBASELIB::WAutoLock guard(&m_Lock);
    const uint32_t now = WBASELIB::GetTickCount();
    // Searched again because other threads may have changed the list during the lookup.
    auto it = m_Entries.begin();
    while (it != m_Entries.end() && it->name != name) ++it;
    if (ok) {
        if (it != m_Entries.end()) {
            it->ip = ip;
            it->tick = now;
        } else {
            m_Entries.push_back({name, ip, now});
        }
        SESSION_LOG("Resolve Domain: %s,IP: %u.\n", name, ip);
        return ip;
    }
    // Failures are not cached: the expired address is dropped and the next call tries again.
    if (it != m_Entries.end()) m_Entries.erase(it);
    if (known) SESSION_LOG("Resolve Domain Failed: %u.\n", kUnresolved);
    return kUnresolved;
}

}  // namespace SESSIONMGR
