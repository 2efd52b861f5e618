// SOCKS4 and SOCKS5 (RFC 1928, user name and password per RFC 1929) tunnels.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "keystone/wnetwork/ProxyChannel.h"
#include "keystone/wnetwork/ProxyStream.h"

using WNET_NETWORK::ProxyStream;

namespace {

constexpr uint8_t kSocks4Version = 4;
constexpr uint8_t kSocks4Connect = 1;
// The reply code that grants a SOCKS4 request; any other value is treated as a refusal.
constexpr uint8_t kSocks4Granted = 0x5A;
constexpr size_t kSocks4ReplyLength = 8;

constexpr uint8_t kSocks5Version = 5;
// Authentication methods, offered in the greeting and compared with the proxy's choice.
constexpr uint8_t kMethodNone = 0;
constexpr uint8_t kMethodUserPassword = 2;
constexpr uint8_t kUserPasswordVersion = 1;
constexpr uint8_t kCommandConnect = 1;
constexpr uint8_t kCommandUdpAssociate = 3;
// Address types, which decide how many address bytes follow in a request or reply.
constexpr uint8_t kAddressIpv4 = 1;
constexpr uint8_t kAddressDomain = 3;
constexpr uint8_t kAddressIpv6 = 4;
// One length byte carries each of these.
constexpr size_t kSocks5FieldMax = 255;

// The target as the request carries it: an IPv4 address when the text is dotted, else a name.
struct Target {
    // Tells which of the two fields below holds the target: address when true, name when false.
    bool isAddress = false;
    in_addr address{};
    std::string name;
};

// Refuses null or empty text, and names that cannot be carried in a request. Text that is not a
// complete dotted address, such as "10.0.5", is taken as a name and left to the proxy to resolve.
bool ReadTarget(const char* text, Target& out) {
    if (!text || !*text) return false;
    // The address is stored in network byte order, so the callers copy its four bytes into the
    // request unchanged.
    if (inet_pton(AF_INET, text, &out.address) == 1) {
        out.isAddress = true;
        return true;
    }
    out.name = text;
    for (char c : out.name)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    // The limit comes from the SOCKS5 length byte but holds for SOCKS4 names too, as both callers
    // read their target here.
    return out.name.size() <= kSocks5FieldMax;
}

void PutPort(std::vector<uint8_t>& out, uint16_t port) {
    // High byte first, as the protocol wants it: 1080 is 0x0438 and goes out as 04 38.
    out.push_back(static_cast<uint8_t>(port >> 8));
    out.push_back(static_cast<uint8_t>(port));
}

// Reads a SOCKS5 reply whole: version, code, reserved, address type, then the bound address
// in the length its type gives (4, 1 + n or 16 bytes) and the port. True when the proxy
// granted the request; `bound` and `boundPort` receive an IPv4 bound address (else 0).
bool ReadSocks5Reply(ProxyStream& stream, uint32_t timeoutMs, uint8_t& addressType, uint32_t& bound,
                     uint16_t& boundPort) {
    uint8_t head[4];
    // The first four bytes have a fixed layout; the type in the last of them tells how much is
    // still to come.
    if (!stream.ReadExact(head, sizeof head, timeoutMs)) return false;
    if (head[0] != kSocks5Version) return false;
    addressType = head[3];
    size_t addressLength = 0;
    switch (addressType) {
        case kAddressIpv4:
            addressLength = 4;
            break;
        case kAddressIpv6:
            addressLength = 16;
            break;
        case kAddressDomain: {
            // A domain address starts with its own length byte, which has to be read before the
            // rest can be sized.
            uint8_t n = 0;
            if (!stream.ReadExact(&n, 1, timeoutMs)) return false;
            addressLength = n;
            break;
        }
        default:
            return false;
    }
    // Room for the longest case, a 255-byte name and the two port bytes, so no length a proxy
    // sends can overrun it.
    uint8_t rest[kSocks5FieldMax + 2];
    // The port is read together with the address. Bytes left unread here would later look like the
    // first data of the tunnel.
    if (!stream.ReadExact(rest, addressLength + 2, timeoutMs)) return false;
    bound = 0;
    // The bytes stay in network order, ready to be stored in an in_addr.
    if (addressType == kAddressIpv4) std::memcpy(&bound, rest, 4);
    // The port follows the address, high byte first: after an IPv4 address, 04 38 in rest[4] and
    // rest[5] gives 1080.
    boundPort = static_cast<uint16_t>((rest[addressLength] << 8) | rest[addressLength + 1]);
    return head[1] == 0;
}

// Greeting and, when the proxy picks it, the user name and password sub-negotiation.
bool Socks5Authenticate(ProxyStream& stream, const char* user, const char* password, uint32_t timeoutMs) {
    // The second byte is the number of methods that follow.
    const uint8_t greeting[] = {kSocks5Version, 2, kMethodNone, kMethodUserPassword};
    if (!stream.Send(greeting, sizeof greeting, timeoutMs)) return false;
    uint8_t choice[2];
    if (!stream.ReadExact(choice, sizeof choice, timeoutMs)) return false;
    if (choice[0] != kSocks5Version) return false;
    // The proxy asks for no credentials, so the connection is ready for the request and nothing
    // more is exchanged.
    if (choice[1] == kMethodNone) return true;
    if (choice[1] != kMethodUserPassword) return false;  // 0xFF: no method acceptable
    // A null user or password counts as empty and is sent with length 0.
    const size_t u = user ? std::strlen(user) : 0;
    const size_t p = password ? std::strlen(password) : 0;
    // Checked before the lengths are narrowed to one byte each; a longer value would otherwise be
    // sent with a wrong length.
    if (u > kSocks5FieldMax || p > kSocks5FieldMax) return false;
    std::vector<uint8_t> request;
    // User "bob" with password "pw" gives 01 03 62 6F 62 02 70 77.
    request.push_back(kUserPasswordVersion);
    request.push_back(static_cast<uint8_t>(u));
    request.insert(request.end(), user, user + u);
    request.push_back(static_cast<uint8_t>(p));
    request.insert(request.end(), password, password + p);
    const bool sent = stream.Send(request.data(), request.size(), timeoutMs);
    std::fill(request.begin(), request.end(), 0);
    if (!sent) return false;
    uint8_t status[2];
    if (!stream.ReadExact(status, sizeof status, timeoutMs)) return false;
    // The second byte is the verdict, and only zero lets the caller go on to its request.
    return status[1] == 0;
}

}  // namespace

// Builds the whole request before connecting, so a target that cannot be sent costs no connection.
// One request and one reply of fixed length complete the handshake.
int Sock4CreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* targetHost,
                            uint16_t targetPort) {
    if (!proxyHost || !targetHost) return -1;
    Target target;
    if (!ReadTarget(targetHost, target)) return -1;
    // Read once, so a change of the limits during the handshake does not affect it.
    const WNET_NETWORK::ProxyTimings timings = WNET_NETWORK::GetProxyTimings();
    // Version, command, port, address, the empty user id and its terminator; a name goes in
    // the 4a form: address 0.0.0.1 and the name after the user id.
    std::vector<uint8_t> request = {kSocks4Version, kSocks4Connect};
    PutPort(request, targetPort);
    if (target.isAddress) {
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&target.address);
        request.insert(request.end(), a, a + 4);
        request.push_back(0);
    } else {
        // An address of the form 0.0.0.x with x not zero tells a 4a proxy to look for a name.
        // Target "host" on port 80 gives 04 01 00 50 00 00 00 01 00 68 6F 73 74 00.
        const uint8_t invalid[4] = {0, 0, 0, 1};
        request.insert(request.end(), invalid, invalid + 4);
        request.push_back(0);
        request.insert(request.end(), target.name.begin(), target.name.end());
        request.push_back(0);
    }
    ProxyStream stream;
    if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
    if (!stream.Send(request.data(), request.size(), timings.replyTimeoutMs)) return -1;
    uint8_t reply[kSocks4ReplyLength];
    // The reply is taken in full although only its code matters, so that the next byte on the
    // socket belongs to the target.
    if (!stream.ReadExact(reply, sizeof reply, timings.replyTimeoutMs)) return -1;
    if (reply[1] != kSocks4Granted) return -1;
    return stream.Release();
}

// Runs in a fixed order on one connection: greeting and authentication, then the request, then the
// reply. Any failing step ends the call with -1, and only a granted request hands the descriptor
// over.
int Sock5CreateTcpProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user,
                               const char* password, const char* targetHost, uint16_t targetPort) {
    if (!proxyHost || !targetHost) return -1;
    Target target;
    if (!ReadTarget(targetHost, target)) return -1;
    const WNET_NETWORK::ProxyTimings timings = WNET_NETWORK::GetProxyTimings();
    ProxyStream stream;
    if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
    if (!Socks5Authenticate(stream, user, password, timings.replyTimeoutMs)) return -1;
    // Version, command and a reserved zero; the address type, address and port follow.
    std::vector<uint8_t> request = {kSocks5Version, kCommandConnect, 0};
    if (target.isAddress) {
        request.push_back(kAddressIpv4);
        const uint8_t* a = reinterpret_cast<const uint8_t*>(&target.address);
        request.insert(request.end(), a, a + 4);
    } else {
        request.push_back(kAddressDomain);
        // The length fits one byte because ReadTarget refuses names over 255 bytes.
        request.push_back(static_cast<uint8_t>(target.name.size()));
        request.insert(request.end(), target.name.begin(), target.name.end());
    }
    PutPort(request, targetPort);
    if (!stream.Send(request.data(), request.size(), timings.replyTimeoutMs)) return -1;
    // A CONNECT needs only the verdict; the bound address and port are read to empty the reply and
    // then ignored.
    uint8_t type = 0;
    uint32_t bound = 0;
    uint16_t boundPort = 0;
    if (!ReadSocks5Reply(stream, timings.replyTimeoutMs, type, bound, boundPort)) return -1;
    return stream.Release();
}

// Asks the proxy for a UDP relay over a TCP control connection. The returned descriptor is that
// connection, and the association lasts only while it stays open, so the caller keeps it for as
// long as it sends datagrams.
int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, const char* proxyHost, uint16_t proxyPort,
                               const char* user, const char* password, char* relayHost, uint16_t& relayPort) {
    if (!proxyHost || !relayHost) return -1;
    const WNET_NETWORK::ProxyTimings timings = WNET_NETWORK::GetProxyTimings();
    ProxyStream stream;
    if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
    if (!Socks5Authenticate(stream, user, password, timings.replyTimeoutMs)) return -1;
    // The datagrams will come from this port of the address the control connection uses.
    std::vector<uint8_t> request = {kSocks5Version, kCommandUdpAssociate, 0, kAddressIpv4, 0, 0, 0, 0};
    PutPort(request, localUdpPort);
    if (!stream.Send(request.data(), request.size(), timings.replyTimeoutMs)) return -1;
    uint8_t type = 0;
    uint32_t bound = 0;
    uint16_t boundPort = 0;
    if (!ReadSocks5Reply(stream, timings.replyTimeoutMs, type, bound, boundPort)) return -1;
    // The socket layer relays IPv4 datagrams only.
    if (type != kAddressIpv4) return -1;
    in_addr a{};
    a.s_addr = bound;
    // Sixteen bytes hold the longest dotted address, 15 characters, and its terminator. The port
    // is written after this succeeds, so a failed call leaves relayPort unchanged.
    if (!inet_ntop(AF_INET, &a, relayHost, 16)) return -1;
    relayPort = boundPort;
    return stream.Release();
}
