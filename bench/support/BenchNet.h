// Loopback sockets the network benchmarks share. Header-only; include it by relative path.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kvbench {

inline uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

// 127.0.0.1:port.
inline sockaddr_in LoopbackAddress(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    return a;
}

// A socket of `type` bound to a port of 127.0.0.1 that the system chose, listening when
// `backlog` > 0; `port` receives the port.
inline int BoundLoopback(int type, int backlog, uint16_t& port) {
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(0);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (backlog > 0) listen(fd, backlog);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback port of `type` that was free a moment ago.
inline uint16_t FreeLoopbackPort(int type = SOCK_STREAM) {
    uint16_t port = 0;
    const int fd = BoundLoopback(type, 0, port);
    if (fd >= 0) close(fd);
    return port;
}

}  // namespace kvbench
