// SOCKS4 and SOCKS5 replies come from whatever answers on the proxy's port: the handshakes
// (greeting, user and password, the reply with its variable-length bound address) must read
// exactly what each step announces, however the proxy's bytes are cut, and never report a
// refused request as a tunnel.
//
// Input: mode(1) count(1) cuts(count % 9) reply. Mode bits 0-1: SOCKS4, SOCKS5 TCP, SOCKS5
// UDP association, SOCKS5 TCP; bit 2: the target is a name; bit 3: with user and password.
// Each cut byte is the length of one piece of the reply as the client reads it (0: whatever
// one read asks for).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ScriptedProxy.h"
#include "keystone/wnetwork/ProxyChannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzproxy::ScriptedProxy* proxy = fuzzproxy::Proxy();
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const size_t count = data[1] % 9;
    if (size < 2 + count) return 0;
    const std::string reply(reinterpret_cast<const char*>(data) + 2 + count, size - 2 - count);
    const char* target = (mode & 4) ? "meet.example.test" : "192.0.2.10";
    const char* user = (mode & 8) ? "user" : nullptr;
    const char* password = (mode & 8) ? "secret" : nullptr;

    proxy->Serve({reply});
    fuzzproxy::StartCutting(fuzzproxy::PiecesOf(data + 2, count));
    int fd = -1;
    switch (mode & 3) {
        case 0:
            fd = Sock4CreateProxyChannel("127.0.0.1", proxy->port(), target, 443);
            // A SOCKS4 reply grants with 0x5A in its second byte and nothing else.
            if (fd >= 0 && (reply.size() < 8 || uint8_t(reply[1]) != 0x5A)) std::abort();
            break;
        case 2: {
            char relay[16];
            uint16_t relayPort = 0;
            fd = Sock5CreateUdpProxyChannel(40000, "127.0.0.1", proxy->port(), user, password, relay,
                                            relayPort);
            if (fd >= 0 && strnlen(relay, sizeof relay) == sizeof relay) std::abort();
            break;
        }
        default:
            fd = Sock5CreateTcpProxyChannel("127.0.0.1", proxy->port(), user, password, target, 443);
            break;
    }
    fuzzproxy::StopCutting();
    if (fd >= 0) close(fd);
    proxy->Finish();
    return 0;
}
