#include "keystone/wnetwork/ProxyChannel.h"

// TODO: the SOCKS4, SOCKS5 and HTTP handshakes are not built yet; until they are, every
// tunnel fails, so a configured proxy makes connects fail instead of going around it.

int Sock4CreateProxyChannel(const char*, uint16_t, const char*, uint16_t) {
    return -1;
}

int Sock5CreateTcpProxyChannel(const char*, uint16_t, const char*, const char*, const char*, uint16_t) {
    return -1;
}

int Sock5CreateUdpProxyChannel(uint16_t, const char*, uint16_t, const char*, const char*, char*, uint16_t&) {
    return -1;
}

int HttpCreateProxyChannel(const char*, uint16_t, const char*, const char*, const char*, uint16_t,
                           uint32_t&) {
    return -1;
}
