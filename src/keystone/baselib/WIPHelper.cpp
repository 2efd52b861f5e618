/*
 * Converts, resolves and classifies IPv4 addresses, and wraps the socket and interface calls
 * around them. Addresses stay in the byte order of s_addr throughout, so values from getaddrinfo
 * and getifaddrs go to the text and range functions without swapping.
 */
#include "keystone/baselib/WIPHelper.h"

#include <arpa/inet.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <vector>

namespace WBASELIB {

namespace {
// Octet i counts from the lowest byte: 0x0100007F gives 127, 0, 0, 1 for i = 0 to 3.
inline unsigned octet(unsigned int ip, int i) {
    return (ip >> (8 * i)) & 0xFFu;
}
constexpr size_t kDottedBytes = 16;  // "255.255.255.255" and its terminator
}  // namespace

int IPToString(unsigned int ip, char* out) {
    if (!out) return 0;
    return std::snprintf(out, kDottedBytes, "%u.%u.%u.%u", octet(ip, 0), octet(ip, 1), octet(ip, 2),
                         octet(ip, 3));
}

int IPToWString(unsigned int ip, wchar_t* out) {
    if (!out) return 0;
    return std::swprintf(out, kDottedBytes, L"%u.%u.%u.%u", octet(ip, 0), octet(ip, 1), octet(ip, 2),
                         octet(ip, 3));
}

bool DNSToIPString(const char* name, char* out) {
    if (!name || !out) return false;
    in_addr a{};
    // Address text other than the broadcast address is taken as it is (inet_addr's rule);
    // an overlong spelling of an address is written in its dotted form instead.
    if (inet_aton(name, &a) != 0 && a.s_addr != INADDR_NONE) {
        if (std::strlen(name) < kDottedBytes)
            std::memcpy(out, name, std::strlen(name) + 1);
        else
            IPToString(a.s_addr, out);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return false;
    bool found = false;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr) continue;
        IPToString(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr, out);
        found = true;
        break;
    }
    freeaddrinfo(res);
    return found;
}

bool IsLanIP(unsigned int ip) {
    const unsigned a = octet(ip, 0), b = octet(ip, 1);
    if (a == 0 || a == 10) return true;
    if ((a == 192 && b == 168) || (a == 169 && b == 254)) return true;
    return a == 172 && b >= 16 && b <= 31;
}

bool SetSockNonBlocking(unsigned int socket, bool nonBlocking) {
    const int fd = int(socket);
    if (fd == -1) return false;
    // F_SETFL replaces the whole flag set, so the present flags are read first and only O_NONBLOCK
    // changes.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags == -1) return false;
    const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0;
}

bool GetPhysicalIPList(unsigned int* list, unsigned int& count, bool withLoopback) {
    if (!list || count == 0) return false;
    ifaddrs* ifs = nullptr;
    if (getifaddrs(&ifs) != 0) return false;
    std::vector<unsigned int> found;
    for (ifaddrs* p = ifs; p; p = p->ifa_next) {
        // Interfaces can come without an address, so the null test must precede the family test.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
        found.push_back(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(ifs);
    const unsigned int loopback = htonl(INADDR_LOOPBACK);
    // `count` is both the room on entry and the result, so the room is saved before the counter
    // restarts at 0.
    const unsigned int room = count;
    count = 0;
    for (auto it = found.rbegin(); it != found.rend() && count < room; ++it) {
        if (*it == INADDR_NONE) continue;
        if (*it == loopback && !withLoopback) continue;
        list[count++] = *it;
    }
    // Also true when every address was skipped and `count` is 0.
    return true;
}

// True means only that a colon was found; "[::1]:80" gives host "[::1]", brackets kept, and port
// 80.
bool SplitHostPort(const std::string& addr, std::string* host, int* port) {
    const size_t colon = addr.rfind(':');
    if (colon == std::string::npos) return false;
    *host = addr.substr(0, colon);
    size_t begin = colon + 1;
    size_t end = addr.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (begin < end && blank(addr[begin])) ++begin;
    while (end > begin && blank(addr[end - 1])) --end;
    // -1 marks "no number" and ends the loop: " 80 " runs 0, 8, 80, while "8x" runs 0, 8, -1.
    long long value = begin < end ? 0 : -1;
    for (size_t i = begin; i < end && value >= 0; ++i) {
        const char c = addr[i];
        value = c >= '0' && c <= '9' ? value * 10 + (c - '0') : -1;
        // Checking after each digit keeps the next multiplication by ten well inside long long,
        // however long the text is.
        if (value > INT_MAX) value = -1;
    }
    *port = int(value);
    return true;
}

}  // namespace WBASELIB
