// The session layer's log lines. They go, at level 2, to the module's levelled logger: the
// identity FWInitPNLogger gave the module (the session manager asks for "PMNet" when its
// component is created; the first module to ask owns it, so in the whole program this is the
// framework's "Keystone"). Safe from any thread.
#pragma once

#include <cstdint>

namespace SESSIONMGR {

constexpr int kSessionLogLevel = 2;

// Writes one printf-style line when the logger is set and its level lets level 2 through.
void SessionWriteLog(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Dotted text of an IPv4 address in network byte order.
struct SessionIpText {
    char text[16];
};
SessionIpText SessionIpToText(uint32_t ip);

}  // namespace SESSIONMGR

#define SESSION_LOG(...) ::SESSIONMGR::SessionWriteLog(__FILE__, __LINE__, __VA_ARGS__)
