// IPv4 helpers: dotted-decimal text, name resolution, the local address list, the
// private-address test, non-blocking sockets, and the "host:port" text of a server setting. An address is a
// u32 holding the four octets in memory order (first octet in the lowest byte), as the socket library stores
// it.
#pragma once

#include <string>

namespace WBASELIB {

// Writes "a.b.c.d" (first octet first); returns the characters written.
int IPToString(unsigned int ip, char* out);
// The same as wide text of at most 16 characters.
int IPToWString(unsigned int ip, wchar_t* out);

// Writes the dotted address of `name` to `out` (16 bytes): dotted text is copied unchanged,
// anything else is resolved (blocking) and its first IPv4 address written. False when null
// or unresolved. Safe on any thread.
bool DNSToIPString(const char* name, char* out);

// True for 0.x, 10.x, 192.168.x, 169.254.x and 172.16.x to 172.31.x.
bool IsLanIP(unsigned int ip);

// Sets or clears O_NONBLOCK; false for -1 or when fcntl fails.
bool SetSockNonBlocking(unsigned int socket, bool nonBlocking);

// Fills `list` with the machine's IPv4 addresses (last interface first), at most `count` on
// entry; `count` returns the number stored. 255.255.255.255 is skipped, and 127.0.0.1 unless
// `withLoopback`. False for a null list, zero room, or when the interfaces cannot be read.
bool GetPhysicalIPList(unsigned int* list, unsigned int& count, bool withLoopback);

// Splits a server setting "host:port" at its last ':', so that an IPv6 host keeps its own
// colons; false, and nothing set, when there is no ':'. `port` is the decimal number after the
// colon (blanks around it allowed), or -1 when that is no number or does not fit an int: it is
// never cut to 16 bits, where it would name another port. Check it with IsPortNumber.
bool SplitHostPort(const std::string& addr, std::string* host, int* port);
// True for 1 to 65535, the ports a connection can be made to.
inline bool IsPortNumber(int port) {
    return port >= 1 && port <= 65535;
}

}  // namespace WBASELIB
