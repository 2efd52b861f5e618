// What the proxy-handshake targets share: a proxy on loopback that answers each connection
// with the next scripted reply (and closes its sending side), and the cutting of what the
// client reads: while cutting is on, every recv of the calling thread returns at most the
// rest of the current piece, as a proxy's segments would arrive one by one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "keystone/wnetwork/ProxyChannel.h"

// The address sanitizer's own recv, which checks the bytes the kernel writes; absent in a
// build without it.
extern "C" ssize_t __interceptor_recv(int fd, void* buffer, size_t length, int flags) __attribute__((weak));

namespace fuzzproxy {

struct Cuts {
    std::vector<size_t> pieces;  // lengths; 0 lets one read take what it asks for
    size_t next = 0;
    size_t left = 0;  // of the current piece
    bool active = false;
    bool unlimited = false;
    bool on = false;
};

inline Cuts& ThreadCuts() {
    static thread_local Cuts cuts;
    return cuts;
}

// Reads on this thread follow `pieces` (cycled) until StopCutting.
inline void StartCutting(std::vector<size_t> pieces) {
    Cuts& c = ThreadCuts();
    c.pieces = std::move(pieces);
    c.next = 0;
    c.left = 0;
    c.active = false;
    c.on = !c.pieces.empty();
}

inline void StopCutting() {
    ThreadCuts().on = false;
}

// The pieces of an input's cut bytes: each byte is one piece of that many bytes.
inline std::vector<size_t> PiecesOf(const uint8_t* bytes, size_t n) {
    return std::vector<size_t>(bytes, bytes + n);
}

// One connection the proxy served: the client's port, which reply it got (its index; past
// the end when none was left), and the bytes the client sent.
struct Served {
    uint16_t clientPort = 0;
    size_t reply = 0;
    std::string request;
};

// The proxy side: listens on 127.0.0.1 (a free port), serves one input's replies.
class ScriptedProxy {
public:
    ScriptedProxy() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            std::abort();
        port_ = ntohs(addr.sin_port);
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) std::abort();
    }
    ~ScriptedProxy() {
        Finish();
        close(listener_);
        close(wake_);
    }
    ScriptedProxy(const ScriptedProxy&) = delete;
    ScriptedProxy& operator=(const ScriptedProxy&) = delete;

    uint16_t port() const { return port_; }

    // Answers the following connections with `replies` in order (later ones get nothing),
    // on a thread of its own, until Finish.
    void Serve(std::vector<std::string> replies) {
        Finish();
        stop_ = false;
        thread_ = std::thread([this, replies = std::move(replies)] { Run(replies); });
    }

    // Stops serving and closes the proxy's ends (call once the client is done with its
    // own), answering what was served.
    std::vector<Served> Finish() {
        if (!thread_.joinable()) return {};
        stop_ = true;
        const uint64_t one = 1;
        if (write(wake_, &one, sizeof one) != sizeof one) std::abort();
        thread_.join();
        uint64_t drained = 0;
        while (read(wake_, &drained, sizeof drained) > 0) {
        }
        // A connection the client gave up before it was served must not meet the next input.
        for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) close(fd);
        return std::move(served_);
    }

private:
    void Run(const std::vector<std::string>& replies) {
        std::vector<int> open;
        served_.clear();
        size_t served = 0;
        while (!stop_) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (poll(p, 2, 1000) <= 0 || !(p[0].revents & POLLIN)) continue;
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            open.push_back(fd);
            sockaddr_in peer{};
            socklen_t peerLength = sizeof peer;
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            served_.push_back(Served{ntohs(peer.sin_port), served, std::string()});
            if (served < replies.size()) {
                const std::string& reply = replies[served];
                for (size_t at = 0; at < reply.size();) {
                    const ssize_t n = send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    at += size_t(n);
                }
            }
            ++served;
            shutdown(fd, SHUT_WR);
        }
        for (size_t i = 0; i < open.size(); ++i) {
            // What the client sent is read first, so closing does not reset the connection.
            char drain[4096];
            for (ssize_t n; (n = recv(open[i], drain, sizeof drain, MSG_DONTWAIT)) > 0;)
                served_[i].request.append(drain, size_t(n));
            close(open[i]);
        }
    }

    int listener_ = -1;
    int wake_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<Served> served_;  // written by the thread, read after it ended
};

// The proxy of a target, made at its first input. Every reply ends with the proxy closing
// its side, so the handshakes never wait for their (shortened) limits.
inline ScriptedProxy* Proxy() {
    static ScriptedProxy* proxy = [] {
        WNET_NETWORK::ProxyTimings timings;
        timings.connectTimeoutMs = 2000;
        timings.replyTimeoutMs = 2000;
        WNET_NETWORK::SetProxyTimings(timings);
        return new ScriptedProxy();
    }();
    return proxy;
}

}  // namespace fuzzproxy

// Every recv of the process comes here (include this header in one source of a target);
// only a thread that cut its reads sees pieces. A peek sees the current piece, a read takes
// from it.
extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    fuzzproxy::Cuts& c = fuzzproxy::ThreadCuts();
    size_t want = length;
    if (c.on) {
        if (!c.active) {
            c.left = c.pieces[c.next];
            c.next = (c.next + 1) % c.pieces.size();
            c.unlimited = c.left == 0;
            c.active = true;
        }
        if (!c.unlimited && want > c.left) want = c.left;
    }
    const ssize_t n = __interceptor_recv
                          ? __interceptor_recv(fd, buffer, want, flags)
                          : ssize_t(syscall(SYS_recvfrom, fd, buffer, want, flags, nullptr, nullptr));
    if (c.on && n > 0 && !(flags & MSG_PEEK)) {
        if (!c.unlimited) c.left -= size_t(n);
        if (c.unlimited || c.left == 0) c.active = false;
    }
    return n;
}
