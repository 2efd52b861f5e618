// Reading of an HTTP proxy's reply head: the status line decides, and only the
// Proxy-Authenticate headers say which authentication schemes the proxy offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace WNET_NETWORK {

struct HttpProxyReply {
    bool valid = false;        // a status line "HTTP/1.x NNN" and well-formed headers
    int status = 0;            // the status code of the status line
    bool offersNtlm = false;   // a "Proxy-Authenticate: NTLM ..." header
    bool offersBasic = false;  // a "Proxy-Authenticate: Basic ..." header
    std::string ntlmToken;     // the Base64 text of the first NTLM header that carries one
    bool hasContentLength = false;
    uint64_t contentLength = 0;
    bool chunked = false;  // "Transfer-Encoding: chunked": the body length is not known ahead

    bool Succeeded() const { return valid && status == 200; }
};

// The longest NTLM challenge text taken from a reply.
constexpr size_t kNtlmTokenMax = 1023;

// Reads the reply head `data` (through the blank line). Any byte sequence is accepted; what
// does not follow the form leaves `valid` false.
HttpProxyReply ParseHttpProxyReply(const char* data, size_t length);

}  // namespace WNET_NETWORK
