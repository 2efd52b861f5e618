// The blocking connection to a proxy that a tunnel handshake runs on: every wait is bounded
// by a time limit, replies are read to their exact length, and the descriptor is closed on
// destruction unless the handshake hands it over. Used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace WNET_NETWORK {

class ProxyStream {
public:
    ProxyStream() = default;
    ~ProxyStream();
    ProxyStream(const ProxyStream&) = delete;
    ProxyStream& operator=(const ProxyStream&) = delete;

    // Resolves `host` (dotted text or a name, IPv4) and connects to the first address that
    // answers within `timeoutMs` in all. Closes any earlier connection first.
    bool Connect(const char* host, uint16_t port, uint32_t timeoutMs);
    // Sends every byte within `timeoutMs`.
    bool Send(const void* data, size_t length, uint32_t timeoutMs);
    bool Send(const std::string& text, uint32_t timeoutMs) {
        return Send(text.data(), text.size(), timeoutMs);
    }
    // Reads exactly `length` bytes within `timeoutMs`; false on time-out, close or error.
    bool ReadExact(void* out, size_t length, uint32_t timeoutMs);
    // Reads an HTTP reply head through its blank line ("\r\n\r\n"), at most `limit` bytes and
    // not one byte beyond it, within `timeoutMs`.
    bool ReadHead(std::string& head, size_t limit, uint32_t timeoutMs);
    // Reads and drops `length` bytes within `timeoutMs`.
    bool Skip(uint64_t length, uint32_t timeoutMs);

    // Gives the descriptor to the caller (-1 when not connected).
    int Release();
    void Close();
    int fd() const { return fd_; }

private:
    // Waits until the descriptor is ready for `events` or the deadline (ms of the monotonic
    // clock) passes.
    bool WaitReady(short events, int64_t deadlineMs);

    int fd_ = -1;
};

}  // namespace WNET_NETWORK
