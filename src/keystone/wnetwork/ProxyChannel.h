// Tunnels through a proxy server for the socket layer. Each call blocks on the caller's
// thread and answers the descriptor of a connected, blocking TCP socket (the tunnel, or for
// UDP the control connection of the association), or -1. The caller owns and closes the
// descriptor. Reentrant: nothing is shared between calls but the time limits below.
//
// The proxy host may be dotted text or a name (resolved with getaddrinfo). The target host is
// dotted IPv4 text as the socket layer writes it; a name is passed on to the proxy instead
// (SOCKS5 domain address, SOCKS4a, or the HTTP request line).
#pragma once

#include <cstdint>

int Sock4CreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* targetHost,
                            uint16_t targetPort);
int Sock5CreateTcpProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user,
                               const char* password, const char* targetHost, uint16_t targetPort);
// On success `relayHost` (16 bytes) receives the relay's dotted address and `relayPort` its port.
int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, const char* proxyHost, uint16_t proxyPort,
                               const char* user, const char* password, char* relayHost, uint16_t& relayPort);
// `scheme` receives how the proxy let the tunnel through: 0 no authentication, 1 Basic, 2 NTLM.
int HttpCreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user, const char* password,
                           const char* targetHost, uint16_t targetPort, uint32_t& scheme);

namespace WNET_NETWORK {

// Time limits of every handshake: the connect to the proxy, and each reply awaited from it.
struct ProxyTimings {
    uint32_t connectTimeoutMs = 15000;
    uint32_t replyTimeoutMs = 15000;
};

// Replaces the limits for the calls that start afterwards (tests shorten them).
void SetProxyTimings(const ProxyTimings& timings);
ProxyTimings GetProxyTimings();

}  // namespace WNET_NETWORK
