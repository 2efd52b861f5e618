/*
 * Holds the process-wide proxy time limits, starting from the ProxyTimings defaults; each value is
 * atomic by itself, so threads need no lock, but the two are not read as a pair.
 */
#include <atomic>

#include "keystone/wnetwork/ProxyChannel.h"

namespace WNET_NETWORK {

namespace {
std::atomic<uint32_t> g_connectTimeoutMs{ProxyTimings{}.connectTimeoutMs};
std::atomic<uint32_t> g_replyTimeoutMs{ProxyTimings{}.replyTimeoutMs};
}  // namespace

void SetProxyTimings(const ProxyTimings& timings) {
    g_connectTimeoutMs = timings.connectTimeoutMs;
    g_replyTimeoutMs = timings.replyTimeoutMs;
}

ProxyTimings GetProxyTimings() {
    ProxyTimings t;
    t.connectTimeoutMs = g_connectTimeoutMs;
    t.replyTimeoutMs = g_replyTimeoutMs;
    return t;
}

}  // namespace WNET_NETWORK
