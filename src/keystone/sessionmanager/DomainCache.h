// Host names of address lists resolved to IPv4 addresses, each answer reused for a while
// (five minutes by default). Any thread may ask; the cache's lock is never held while a
// name is being resolved, so a slow resolver holds up only the thread that asked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "keystone/baselib/WLock.h"

namespace SESSIONMGR {

class CDomainCache {
public:
    // Resolves `name` to its first IPv4 address (network order); false when it cannot.
    using Resolver = std::function<bool(const char* name, uint32_t& ip)>;

    CDomainCache();

    // The address of `name` (network order): 0 for null, 0xFFFFFFFF when it cannot be resolved.
    uint32_t GetDomainIP(const char* name);

    // Replaces the resolver (tests); an empty one restores the system resolver.
    void SetResolver(Resolver resolver);
    void SetCacheMs(uint32_t ms);

    // getaddrinfo for IPv4 only.
    static bool SystemResolve(const char* name, uint32_t& ip);

private:
    struct Entry {
        std::string name;
        uint32_t ip;
        uint32_t tick;
    };

    WBASELIB::WLock m_Lock;
    std::vector<Entry> m_Entries;
    Resolver m_Resolver;
    uint32_t m_nCacheMs;
};

}  // namespace SESSIONMGR
