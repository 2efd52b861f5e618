// One server candidate of an address list, as parsed, measured and sorted by the server
// selector. A plain value: vectors of it are copied freely between threads.
#pragma once

#include <cstdint>

namespace SESSIONMGR {

// Address types (and the accept bits of ParseServerAddr).
enum : uint16_t {
    SERVER_ADDR_TCP = 1,
    SERVER_ADDR_UDP = 2,
    SERVER_ADDR_HTTP = 4,
};

// The ping of a candidate nobody measured.
constexpr uint32_t kPingNotMeasured = 60000;

struct ServerAddrItem {
    uint32_t ip = 0;    // network order
    uint16_t port = 0;  // host order
    uint16_t addrType = 0;
    uint32_t count = 0;                // measurements received in the current collection
    uint32_t total = 0;                // their sum in ms
    uint32_t ping = kPingNotMeasured;  // round-trip time in ms
    uint8_t bAbleConnected = 1;        // cleared when a connection attempt heard nothing
    uint8_t preferred = 0;             // ip equals the preferred address
    uint8_t domain = 0;                // the address came from resolving a host name
    uint32_t time = 0;                 // tick when the record entered the ping cache

    bool SameServer(const ServerAddrItem& o) const {
        return ip == o.ip && port == o.port && addrType == o.addrType;
    }
};

}  // namespace SESSIONMGR
