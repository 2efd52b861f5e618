// tests/peers/scripted_http_server.py driven from a test: the exact answers to give, in
// order, and the exact bytes of every request it received.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace kvtest {

// One scripted answer (see the peer's description of each field).
struct ScriptedAnswer {
    std::string statusLine = "HTTP/1.1 200 OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool length = true;  // add Content-Length
    int delayMs = 0;
    std::string mode = "answer";  // "answer", "silent" or "close"
    // A body sent in pieces, each after its pause, in place of `body`; with `hold` the
    // connection then stays open, the body unfinished when its length says more.
    struct Part {
        std::string bytes;
        int delayMs = 0;
    };
    std::vector<Part> parts;
    bool hold = false;
};

// An answer with `status` carrying `xml` as text/xml.
ScriptedAnswer xmlAnswer(const std::string& xml, const std::string& statusLine = "HTTP/1.1 200 OK");

// The members of a loginUser answer's "out" with code "0" and every field set (prefix r for
// ns2): displayName "Ada \xe6\x9d\x8e" (UTF-8), keyCode "KEY-42", serviceAddrs
// "10.0.0.1:1089", serviceAppId 3, userId 42.
std::string loginOut();
// A SOAP 1.1 loginUser answer with that "out".
ScriptedAnswer loginAnswer();

// A SOAP 1.1 Fault with the given fault code (e.g. "s:Server") and HTTP status 500.
ScriptedAnswer faultAnswer(const std::string& faultCode);

class ScriptedHttpPeer {
public:
    // Plain HTTP, or TLS with the given certificate chain and key (PEM files).
    ScriptedHttpPeer();
    ScriptedHttpPeer(const std::string& certFile, const std::string& keyFile);
    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:PORT/kvmeetingApi/kvService" (https with TLS).
    std::string endpoint() const;

    // Replaces the script: the next request gets answers[0], then answers[1], ...; the last repeats.
    void script(const std::vector<ScriptedAnswer>& answers);
    // Requests received so far (over the peer's whole life).
    int requestCount() const;
    // The bytes of request `n` (1 is the first).
    std::string request(int n) const;
    bool waitForRequests(int n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    void start(std::vector<std::string> argv);

    bool tls_ = false;
    TempDir dir_;
    std::unique_ptr<PeerProcess> peer_;
    int port_ = 0;
    int generation_ = 0;
};

// The request's header part (up to the blank line) and its body.
std::pair<std::string, std::string> splitRequest(const std::string& request);
// The value of header `name` (case-insensitive) in a request's header part; empty when absent.
std::string headerValue(const std::string& head, const std::string& name);

// Resident memory of this process in bytes.
long residentBytes();

}  // namespace kvtest
