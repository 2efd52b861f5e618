/*
 * Runs socket I/O under time limits: Send, ReadExact, ReadHead and Skip each turn their limit into
 * one deadline, then alternate WaitReady with a non-waiting system call until the bytes are done,
 * so partial progress never extends the time. The shared state is fd_, which Connect must set
 * first; without it these calls return false. A failed transfer leaves the descriptor open and may
 * already have sent or consumed part of the data, so the stream position is then unknown to the
 * caller.
 */
#include "keystone/wnetwork/ProxyStream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace WNET_NETWORK {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads the flags first and changes O_NONBLOCK alone, so the descriptor's other status flags
// survive.
bool SetBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

constexpr const char kHeadEnd[] = "\r\n\r\n";
constexpr size_t kHeadEndLength = 4;

}  // namespace

ProxyStream::~ProxyStream() {
    Close();
}

void ProxyStream::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int ProxyStream::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

// The time left is worked out anew on each round, so interruptions by signals do not lengthen the
// wait. A deadline already reached gives false without polling, even if data is there: a limit of
// 0 therefore fails at once.
bool ProxyStream::WaitReady(short events, int64_t deadlineMs) {
    while (true) {
        const int64_t left = deadlineMs - NowMs();
        if (left <= 0) return false;
        pollfd p{fd_, events, 0};
        // poll takes an int, while a limit can be as large as 4294967295 ms, so long waits run in
        // slices of at most 1000000 ms. A slice that ends with r == 0 just starts another round.
        const int r = poll(&p, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
        if (r > 0) return true;  // errors and hang-ups show in the following call
        if (r < 0 && errno != EINTR) return false;
    }
}

bool ProxyStream::Connect(const char* host, uint16_t port, uint32_t timeoutMs) {
    Close();
    if (!host || !*host || port == 0) return false;
    const int64_t deadline = NowMs() + timeoutMs;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool connected = false;
    for (addrinfo* ai = found; ai && !connected; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in addr;
        std::memcpy(&addr, ai->ai_addr, sizeof addr);
        addr.sin_port = htons(port);
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) break;
        // In blocking mode connect would wait as long as the system likes; non-blocking, it
        // answers EINPROGRESS and WaitReady keeps the deadline.
        if (!SetBlocking(fd_, false)) {
            Close();
            continue;
        }
        int r = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (r != 0 && errno == EINPROGRESS && WaitReady(POLLOUT, deadline)) {
            // Writability alone does not say the connect worked; the pending error does.
            int err = 0;
            socklen_t len = sizeof err;
            r = (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) ? 0 : -1;
        }
        // Blocking mode comes back before success is reported, so Release hands over a blocking
        // descriptor; the transfers here pass MSG_DONTWAIT on each call instead.
        if (r == 0 && SetBlocking(fd_, true)) {
            connected = true;
        } else {
            Close();
        }
    }
    freeaddrinfo(found);
    return connected;
}

bool ProxyStream::Send(const void* data, size_t length, uint32_t timeoutMs) {
    if (fd_ < 0) return false;
    const int64_t deadline = NowMs() + timeoutMs;
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        if (!WaitReady(POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL makes a connection closed by the peer an error return instead of a SIGPIPE
        // that could end the process. MSG_DONTWAIT lets send take just what fits, where a blocking
        // send of a large block could outlast the deadline.
        const ssize_t n = send(fd_, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ProxyStream::ReadExact(void* out, size_t length, uint32_t timeoutMs) {
    if (fd_ < 0) return false;
    const int64_t deadline = NowMs() + timeoutMs;
    char* p = static_cast<char*>(out);
    while (length > 0) {
        if (!WaitReady(POLLIN, deadline)) return false;
        const ssize_t n = recv(fd_, p, length, MSG_DONTWAIT);
        // Since length is above 0 here, a result of 0 means the peer closed its side before all
        // bytes came.
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool ProxyStream::ReadHead(std::string& head, size_t limit, uint32_t timeoutMs) {
    head.clear();
    if (fd_ < 0) return false;
    const int64_t deadline = NowMs() + timeoutMs;
    char buf[2048];
    while (head.size() < limit) {
        if (!WaitReady(POLLIN, deadline)) return false;
        // Look before taking: bytes after the blank line belong to the tunnel.
        const size_t want = std::min(sizeof buf, limit - head.size());
        const ssize_t n = recv(fd_, buf, want, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        const size_t old = head.size();
        head.append(buf, static_cast<size_t>(n));
        // The blank line may be split between two reads, so the search backs up three bytes. With
        // old = 10 and head ending in "\r\n\r", from is 7; when "\n" arrives, end is 7 and take is
        // 7 + 4 - 10 = 1.
        const size_t from = old >= kHeadEndLength - 1 ? old - (kHeadEndLength - 1) : 0;
        const size_t end = head.find(kHeadEnd, from);
        size_t take = static_cast<size_t>(n);
        if (end != std::string::npos) {
            take = end + kHeadEndLength - old;
            head.resize(end + kHeadEndLength);
        }
        // The bytes were peeked, so they are there to be taken at once.
        if (recv(fd_, buf, take, MSG_DONTWAIT) != static_cast<ssize_t>(take)) return false;
        if (end != std::string::npos) return true;
    }
    // Reached when `limit` bytes hold no blank line: they stay in head and are gone from the
    // socket. A blank line ending exactly at the limit still succeeds above.
    return false;
}

bool ProxyStream::Skip(uint64_t length, uint32_t timeoutMs) {
    if (fd_ < 0) return false;
    const int64_t deadline = NowMs() + timeoutMs;
    char buf[4096];
    while (length > 0) {
        if (!WaitReady(POLLIN, deadline)) return false;
        // Compared as 64-bit values before narrowing, so a length beyond the range of size_t
        // cannot be cut short.
        const size_t want = length < sizeof buf ? static_cast<size_t>(length) : sizeof buf;
        const ssize_t n = recv(fd_, buf, want, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace WNET_NETWORK
