// IPv4 helpers: dotted-decimal text, name resolution, the local address list, the
// private-address test and non-blocking sockets. An address is a u32 holding the four octets
// in memory order (first octet in the lowest byte), as the socket library stores it.
#pragma once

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

}  // namespace WBASELIB
