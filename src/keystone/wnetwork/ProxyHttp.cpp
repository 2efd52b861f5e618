// HTTP proxy tunnel: CONNECT, or the GET probe for proxies that refuse CONNECT, without
// authentication, with Basic, or with NTLM (NTLMv2 responses).
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "keystone/wnetwork/Base64.h"
#include "keystone/wnetwork/HttpProxyReply.h"
#include "keystone/wnetwork/NtlmAuth.h"
#include "keystone/wnetwork/ProxyChannel.h"
#include "keystone/wnetwork/ProxyStream.h"

using WNET_NETWORK::HttpProxyReply;
using WNET_NETWORK::ProxyStream;

namespace {

// A reply head longer than this is refused: proxies answer a CONNECT in a few hundred bytes.
constexpr size_t kReplyHeadMax = 10240;
// Bodies of replies that the exchange goes on after (a challenge, a probe's answer) are read
// and dropped up to this size; a larger one is refused.
constexpr uint64_t kReplyBodyMax = 65536;
// The workstation name sent with NTLM: the host name, cut to this many bytes.
constexpr size_t kWorkstationMax = 50;
// Room for an NTLM message in Base64.
constexpr int kNtlmTextMax = 4096;

constexpr const char kClosingBlock[] =
    "\r\nAccept: */*\r\nContent-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n";
constexpr const char kProbePath[] = "/httpproxy.ack";

enum class Form { kConnect, kGet };

enum : uint32_t { kSchemeNone = 0, kSchemeBasic = 1, kSchemeNtlm = 2 };

// "host:port" for the request line; the host must not be able to end the line or the header.
bool MakeAuthority(const char* host, uint16_t port, std::string& out) {
    if (!host || !*host) return false;
    for (const char* p = host; *p; ++p)
        if (static_cast<unsigned char>(*p) <= 0x20 || *p == 0x7F) return false;
    out = std::string(host) + ":" + std::to_string(port);
    return true;
}

// One request. `authorization` is the Proxy-Authorization value, empty for none.
std::string MakeRequest(Form form, const std::string& authority, const std::string& authorization,
                        const char* path) {
    if (form == Form::kConnect) {
        std::string r = "CONNECT " + authority + " HTTP/1.1\r\n";
        if (!authorization.empty()) r += "Proxy-Authorization: " + authorization + "\r\n";
        return r + "\r\n";
    }
    std::string r = "GET http://" + authority + path + " HTTP/1.1\r\nHost: " + authority;
    if (!authorization.empty()) r += "\r\nProxy-Authorization: " + authorization;
    return r + kClosingBlock;
}

// Sends `request` and reads the reply head; false when nothing usable came back.
bool Exchange(ProxyStream& stream, const std::string& request, uint32_t timeoutMs, HttpProxyReply& reply) {
    if (!stream.Send(request, timeoutMs)) return false;
    std::string head;
    if (!stream.ReadHead(head, kReplyHeadMax, timeoutMs)) return false;
    reply = WNET_NETWORK::ParseHttpProxyReply(head.data(), head.size());
    return reply.valid;
}

// Drops the body of a reply whose connection goes on (a challenge, or the target's answer
// to the probe). A body of unknown length cannot be told from what follows it.
bool SkipBody(ProxyStream& stream, const HttpProxyReply& reply, uint32_t timeoutMs) {
    if (reply.chunked) return false;
    if (!reply.hasContentLength || reply.contentLength == 0) return true;
    if (reply.contentLength > kReplyBodyMax) return false;
    return stream.Skip(reply.contentLength, timeoutMs);
}

std::string BasicCredentials(const char* user, const char* password) {
    const std::string plain = std::string(user) + ":" + (password ? password : "");
    CBase64 base64;
    std::vector<uint8_t> text(static_cast<size_t>(base64.GetEncodeLen(static_cast<int>(plain.size()))) + 1);
    const int n =
        base64.EncodeBase64(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()),
                            text.data(), static_cast<int>(text.size()));
    return "Basic " +
           std::string(reinterpret_cast<const char*>(text.data()), n > 0 ? static_cast<size_t>(n) : 0);
}

std::string Workstation() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    std::string w(name);
    if (w.size() > kWorkstationMax) w.resize(kWorkstationMax);
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
}

// The NTLM exchange on a fresh connection: negotiate, read the challenge, authenticate.
bool NtlmExchange(ProxyStream& stream, Form form, const std::string& authority, const char* user,
                  const char* password, uint32_t timeoutMs) {
    const std::string workstation = Workstation();
    CNtlmAuth ntlm;
    std::vector<uint8_t> text(kNtlmTextMax);
    int n = ntlm.MakeRequest("", 0, workstation.data(), static_cast<int>(workstation.size()), text.data(),
                             kNtlmTextMax);
    if (n <= 0) return false;
    const std::string negotiate =
        "NTLM " + std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(n));
    HttpProxyReply reply;
    if (!Exchange(stream, MakeRequest(form, authority, negotiate, "/"), timeoutMs, reply)) return false;
    if (reply.ntlmToken.empty() || !SkipBody(stream, reply, timeoutMs)) return false;
    const std::string pass = password ? password : "";
    n = ntlm.MakeResponse(user, static_cast<int>(std::strlen(user)), pass.data(),
                          static_cast<int>(pass.size()), "", 0, workstation.data(),
                          static_cast<int>(workstation.size()), reply.ntlmToken.data(),
                          static_cast<int>(reply.ntlmToken.size()), text.data(), kNtlmTextMax);
    if (n <= 0) return false;
    const std::string authenticate =
        "NTLM " + std::string(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(n));
    if (!Exchange(stream, MakeRequest(form, authority, authenticate, kProbePath), timeoutMs, reply))
        return false;
    if (!reply.Succeeded()) return false;
    return form == Form::kConnect || SkipBody(stream, reply, timeoutMs);
}

// Answers the proxy's challenge of `offer` on a fresh connection in the given form.
// Basic credentials go only to a proxy that asked for Basic.
int Authenticate(const HttpProxyReply& offer, Form form, const char* proxyHost, uint16_t proxyPort,
                 const std::string& authority, const char* user, const char* password,
                 const WNET_NETWORK::ProxyTimings& timings, uint32_t& scheme) {
    ProxyStream stream;
    if (offer.offersNtlm) {
        if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
        if (!NtlmExchange(stream, form, authority, user, password, timings.replyTimeoutMs)) return -1;
        scheme = kSchemeNtlm;
        return stream.Release();
    }
    if (offer.offersBasic) {
        if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
        HttpProxyReply reply;
        if (!Exchange(stream, MakeRequest(form, authority, BasicCredentials(user, password), kProbePath),
                      timings.replyTimeoutMs, reply) ||
            !reply.Succeeded())
            return -1;
        if (form == Form::kGet && !SkipBody(stream, reply, timings.replyTimeoutMs)) return -1;
        scheme = kSchemeBasic;
        return stream.Release();
    }
    return -1;
}

}  // namespace

int HttpCreateProxyChannel(const char* proxyHost, uint16_t proxyPort, const char* user, const char* password,
                           const char* targetHost, uint16_t targetPort, uint32_t& scheme) {
    if (!user || !proxyHost || !targetHost) return -1;
    std::string authority;
    if (!MakeAuthority(targetHost, targetPort, authority)) return -1;
    const WNET_NETWORK::ProxyTimings timings = WNET_NETWORK::GetProxyTimings();

    // 1. A plain CONNECT.
    HttpProxyReply first;
    {
        ProxyStream stream;
        if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
        if (!Exchange(stream, MakeRequest(Form::kConnect, authority, "", ""), timings.replyTimeoutMs, first))
            return -1;
        if (first.Succeeded()) {
            scheme = kSchemeNone;
            return stream.Release();
        }
    }

    // 2. The proxy's challenge to the CONNECT, answered on a new connection.
    if (first.offersNtlm || first.offersBasic)
        return Authenticate(first, Form::kConnect, proxyHost, proxyPort, authority, user, password, timings,
                            scheme);

    // 3. No challenge: the probe request, which proxies that refuse CONNECT may forward.
    HttpProxyReply probe;
    {
        ProxyStream stream;
        if (!stream.Connect(proxyHost, proxyPort, timings.connectTimeoutMs)) return -1;
        if (!Exchange(stream, MakeRequest(Form::kGet, authority, "", kProbePath), timings.replyTimeoutMs,
                      probe))
            return -1;
        if (probe.Succeeded()) {
            if (!SkipBody(stream, probe, timings.replyTimeoutMs)) return -1;
            scheme = kSchemeNone;
            return stream.Release();
        }
    }
    return Authenticate(probe, Form::kGet, proxyHost, proxyPort, authority, user, password, timings, scheme);
}
