// Datagrams reach a UDP socket associated with a SOCKS5 relay from the relay (each behind the
// relay's 10-byte header: reserved 0 0, fragment, address type, IPv4 address, port) and from
// anyone else. Whatever their bytes, a relayed datagram must become an event from the address
// its header names with the payload behind the header, a short or non-IPv4 one must be
// dropped, any other sender's datagram must arrive whole, and a datagram longer than the
// receive buffer must be dropped rather than handed on cut.
//
// Input: records of flags(1) length(2, little-endian) datagram(length). Flags bit 0: sent
// from the relay, else from a stranger.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/GlobalConfig.h"
#include "keystone/wnetwork/UdpPacket.h"
#include "keystone/wnetwork/UdpSock.h"

namespace {

using WNET_NETWORK::kSocks5UdpHeader;
using WNET_NETWORK::kUdpRecvBufferSize;

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

// The socket as an association leaves it: datagrams from the relay's address carry the header.
class AssociatedSock : public WNET_NETWORK::CEventUdpSock {
public:
    void Associate(uint32_t ip, uint16_t port) {
        m_bAssociated = true;
        m_nRelayIp = ip;
        m_nRelayPort = port;
    }
};

// A loopback UDP socket on a free port.
int Bound(uint16_t& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        std::abort();
    port = ntohs(addr.sin_port);
    return fd;
}

struct Rig {
    WNET_NETWORK::CUdpPackAllocator packets;
    AssociatedSock sock;
    int relay = -1;
    int stranger = -1;
    uint16_t relayPort = 0;
    uint16_t strangerPort = 0;
    sockaddr_in to{};

    Rig() {
        if (WNET_NETWORK::CGlobalConfig::Init(1, nullptr) != WNET_OK) std::abort();
        relay = Bound(relayPort);
        stranger = Bound(strangerPort);
        // The socket's own port: a free one, found by binding and letting go.
        uint16_t port = 0;
        close(Bound(port));
        const WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Ignore, 0, 0);
        if (sock.Init(&packets) != WNET_OK ||
            sock.Create(htonl(INADDR_LOOPBACK), port, &notify, 0) != WNET_OK)
            std::abort();
        // The socket layer's worker makes every socket non-blocking when it starts watching it.
        const int fd = sock.GetSocket();
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        sock.Associate(htonl(INADDR_LOOPBACK), relayPort);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
    }
};

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    size_t at = 0;
    while (at + 3 <= size) {
        const bool fromRelay = data[at] & 1;
        const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        const size_t n = size - at < length ? size - at : length;
        const uint8_t* bytes = data + at;
        at += n;
        if (sendto(fromRelay ? rig->relay : rig->stranger, bytes, n, 0, reinterpret_cast<sockaddr*>(&rig->to),
                   sizeof rig->to) != ssize_t(n))
            continue;
        pollfd p{rig->sock.GetSocket(), POLLIN, 0};
        if (poll(&p, 1, 1000) != 1) Fail("a datagram sent on loopback did not arrive");
        rig->sock.OnRead();

        const bool wanted =
            n <= kUdpRecvBufferSize && (!fromRelay || (n >= kSocks5UdpHeader && bytes[3] == 1));
        WNET_EVENT* event = rig->sock.PopupMsg(0);
        if (!wanted) {
            if (event) Fail("a datagram that must be dropped became an event");
            continue;
        }
        if (!event) Fail("a datagram was lost");
        if (event->event != WNET_EVENT_UDP_RECV) Fail("not a receive event");
        const size_t offset = fromRelay ? kSocks5UdpHeader : 0;
        if (event->dataLen != n - offset || std::memcmp(event->data, bytes + offset, n - offset) != 0)
            Fail("the payload is not the datagram's");
        uint32_t ip = htonl(INADDR_LOOPBACK);
        uint16_t port = fromRelay ? rig->relayPort : rig->strangerPort;
        if (fromRelay) {
            std::memcpy(&ip, bytes + 4, 4);
            port = uint16_t(bytes[8] << 8 | bytes[9]);
        }
        if (event->remoteIp != ip || event->remotePort != port) Fail("the sender is not the one named");
        WNET_NETWORK::CGlobalConfig::FreeEvent(event);
        if (rig->sock.PopupMsg(0)) Fail("one datagram gave two events");
    }
    return 0;
}
