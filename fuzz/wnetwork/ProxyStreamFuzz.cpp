// HTTP proxy replies read off the socket: the tunnel's handshake (CONNECT, the probe request,
// Basic and NTLM on fresh connections) reads each reply head through its blank line and not
// one byte beyond, drops the bodies it must, and goes on or gives up by the status line,
// however the proxy's bytes are cut. A tunnel it reports must be the connection the proxy
// granted, with the bytes behind the granting head still unread.
//
// Input: flags(1) count(1) cuts(count % 9), then the replies to the connections in order,
// separated by "\n#next#\n". Flags bit 0: the target is a name; bit 1: an empty password.
// Each cut byte is the length of one piece of the replies as the client reads them (0:
// whatever one read asks for).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScriptedProxy.h"
#include "keystone/wnetwork/ProxyChannel.h"

namespace {

constexpr char kSeparator[] = "\n#next#\n";

std::vector<std::string> Replies(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t cut; (cut = text.find(kSeparator, at)) != std::string::npos; at = cut + sizeof kSeparator - 1)
        out.push_back(text.substr(at, cut - at));
    out.push_back(text.substr(at));
    return out;
}

// What is left to read on the tunnel: the proxy has closed its side, so it ends.
std::string Rest(int fd) {
    std::string rest;
    char buf[4096];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        rest.append(buf, size_t(n));
    }
    return rest;
}

uint16_t LocalPort(int fd) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzproxy::ScriptedProxy* proxy = fuzzproxy::Proxy();
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const size_t count = data[1] % 9;
    if (size < 2 + count) return 0;
    const std::vector<std::string> replies =
        Replies(std::string(reinterpret_cast<const char*>(data) + 2 + count, size - 2 - count));
    const char* target = (flags & 1) ? "meet.example.test" : "192.0.2.10";
    const char* password = (flags & 2) ? "" : "secret";

    proxy->Serve(replies);
    fuzzproxy::StartCutting(fuzzproxy::PiecesOf(data + 2, count));
    uint32_t scheme = 99;
    const int fd = HttpCreateProxyChannel("127.0.0.1", proxy->port(), "user", password, target, 443, scheme);
    fuzzproxy::StopCutting();
    const uint16_t port = fd >= 0 ? LocalPort(fd) : 0;
    const std::vector<fuzzproxy::Served> served = proxy->Finish();
    if (fd < 0) return 0;

    if (scheme > 2) Fail("a tunnel without its scheme");
    const fuzzproxy::Served* granted = nullptr;
    for (const fuzzproxy::Served& s : served)
        if (s.clientPort == port) granted = &s;
    if (!granted || granted->reply >= replies.size()) Fail("a tunnel the proxy never answered");
    const std::string& reply = replies[granted->reply];
    const size_t head = reply.find("\r\n\r\n");
    if (head == std::string::npos) Fail("a tunnel granted without a whole reply head");
    const std::string rest = Rest(fd);
    close(fd);
    // What is left unread must be a tail of the connection's bytes that starts behind its
    // first head; after a CONNECT it starts right behind a head (the tunnel's first byte).
    if (rest.size() > reply.size()) Fail("the tunnel holds more than the proxy sent");
    const size_t tail = reply.size() - rest.size();
    if (reply.compare(tail, std::string::npos, rest) != 0)
        Fail("the tunnel holds bytes the proxy never sent there");
    if (tail < head + 4) Fail("the granting head was not read whole");
    const bool connect = granted->request.compare(0, 8, "CONNECT ") == 0;
    if (connect && reply.compare(tail - 4, 4, "\r\n\r\n") != 0)
        Fail("the tunnel starts inside a reply instead of behind its head");
    return 0;
}
