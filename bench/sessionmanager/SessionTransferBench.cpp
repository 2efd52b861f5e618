// Sessions between two session managers on loopback, each row against a plain socket doing
// the same work in the same iteration: control-session throughput against a raw TCP
// connection moving the same bytes; media packets of 1200 bytes per second over UDP with
// nothing lost against a raw UDP socket pair with the same window; and the memory of 1000
// idle media sessions against 1000 bare sockets of the socket layer.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/sessionmanager/SessionManager.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "../support/BenchNet.h"
#include "BenchServices.h"
#include "BenchSessions.h"

using namespace SESSIONMGR;

namespace {

using kvbench::Client;
using kvbench::Manager;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint16_t kApp = 0x0102;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using kvbench::Loopback;

uint16_t FreePort(int type) {
    return kvbench::FreeLoopbackPort(type);
}

// Bytes handed out by operator new and not yet given back, on every thread.
std::atomic<int64_t> g_liveBytes{0};

// Signed: memory that other threads give back during a measurement can make a difference
// negative, which an unsigned difference would turn into a huge figure.
int64_t HeapInUse() {
    return g_liveBytes.load();
}

// Bytes per item of a growth measured over `items` items; 0 when nothing grew.
double BytesPerItem(int64_t before, int64_t after, double items) {
    return items > 0 && after > before ? double(after - before) / items : 0;
}

// A server manager accepting the application and a client manager, each with its client.
struct Pair {
    explicit Pair(uint8_t security)
        : server(&services), client(&services), serverEvents(server.get()), clientEvents(client.get()) {
        tcpPort = FreePort(SOCK_STREAM);
        udpPort = FreePort(SOCK_DGRAM);
        server->AddTcpListen2(Loopback(), tcpPort, 1);
        server->AddUdpListen2(Loopback(), udpPort, 1);
        WBASE_NOTIFY notify = serverEvents.Notify();
        server->RegisterApplication(kApp, &notify, security);
    }
    ~Pair() {
        client->Stop();
        server->Stop();
    }
    // A session of the client manager once both ends report it (0 on failure).
    uint16_t Open(const std::string& list, SESSIONTYPE type, uint32_t udpListenId = 0) {
        WBASE_NOTIFY notify = clientEvents.Notify();
        size_t created = 0;
        clientEvents.Wait([&](Client& c) {
            created = c.events[SESSION_EVENT_CREATED];
            return true;
        });
        const uint16_t id = client->CreateSession2(list.c_str(), type, kApp, &notify, udpListenId);
        if (!id) return 0;
        if (!clientEvents.Wait([&](Client& c) { return c.events[SESSION_EVENT_CREATED] > created; }))
            return 0;
        return id;
    }
    std::string Tcp() const { return "TCP:127.0.0.1:" + std::to_string(tcpPort); }
    std::string Udp() const { return "UDP:127.0.0.1:" + std::to_string(udpPort); }

    BenchServices services{4000};
    Manager server, client;
    Client serverEvents, clientEvents;
    uint16_t tcpPort = 0, udpPort = 0;
};

// Raw TCP: the same bytes in the same write sizes over one loopback connection.
double RawTcpSeconds(uint64_t total, uint32_t chunk) {
    uint16_t port = 0;
    int listener = kvbench::BoundLoopback(SOCK_STREAM, 1, port);
    sockaddr_in a = kvbench::LoopbackAddress(port);
    int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(sender, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int receiver = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<uint8_t> out(chunk, 0x5a);
    const auto start = Clock::now();
    std::thread reader([&] {
        std::vector<uint8_t> in(1 << 16);
        uint64_t got = 0;
        while (got < total) {
            ssize_t n = recv(receiver, in.data(), in.size(), 0);
            if (n <= 0) break;
            got += uint64_t(n);
        }
    });
    for (uint64_t sent = 0; sent < total;) {
        const size_t n = size_t(std::min<uint64_t>(chunk, total - sent));
        ssize_t w = send(sender, out.data(), n, MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += uint64_t(w);
    }
    reader.join();
    const double took = Seconds(start);
    close(sender);
    close(receiver);
    close(listener);
    return took;
}

// Arguments: payload bytes per Send, security type.
void BM_ControlSessionThroughput(benchmark::State& state) {
    const uint32_t chunk = uint32_t(state.range(0));
    constexpr uint64_t kTotal = 64ull << 20;
    Pair pair(uint8_t(state.range(1)));
    const uint16_t id = pair.Open(pair.Tcp(), SESSIONTYPE_CONTROL);
    if (!id) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<uint8_t> payload(chunk, 0x5a);
    double sessionSec = 0, rawSec = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (uint64_t sent = 0; sent < kTotal;) {
            const uint32_t n = uint32_t(std::min<uint64_t>(chunk, kTotal - sent));
            size_t writable = 0;
            pair.clientEvents.Wait([&](Client& c) {
                writable = c.events[SESSION_EVENT_WRITABLE];
                return true;
            });
            const HRESULT hr = pair.client->Send(id, reinterpret_cast<char*>(payload.data()), n);
            if (hr == E_PENDING) {
                pair.clientEvents.Wait(
                    [&](Client& c) { return c.events[SESSION_EVENT_WRITABLE] > writable; });
                continue;
            }
            if (hr != S_OK) {
                state.SkipWithError("send failed");
                return;
            }
            sent += n;
        }
        delivered += kTotal;
        if (!pair.serverEvents.Wait([&](Client& c) { return c.dataBytes >= delivered; })) {
            state.SkipWithError("data lost");
            return;
        }
        sessionSec += Seconds(start);
        rawSec += RawTcpSeconds(kTotal, chunk);
    }
    const double bytes = double(kTotal) * double(state.iterations());
    state.counters["session_MBps"] = bytes / sessionSec / 1e6;
    state.counters["raw_tcp_MBps"] = bytes / rawSec / 1e6;
    state.counters["ratio_vs_raw_tcp"] = rawSec / sessionSec;
}

// Raw UDP: the same datagrams with the same window between two loopback sockets.
double RawUdpSeconds(uint32_t packets, uint32_t size, uint32_t window, uint32_t& received) {
    uint16_t port = 0;
    int rx = kvbench::BoundLoopback(SOCK_DGRAM, 0, port);
    int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = kvbench::LoopbackAddress(port);
    std::atomic<uint32_t> got{0};
    std::thread reader([&] {
        uint8_t in[2048];
        while (got.load() < packets) {
            pollfd p{rx, POLLIN, 0};
            if (poll(&p, 1, 200) != 1) break;
            if (recv(rx, in, sizeof in, 0) > 0) ++got;
        }
    });
    std::vector<uint8_t> out(size, 0x5a);
    const auto start = Clock::now();
    for (uint32_t sent = 0; sent < packets;) {
        if (sent - got.load() >= window) {
            std::this_thread::yield();
            continue;
        }
        sendto(tx, out.data(), size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ++sent;
    }
    reader.join();
    const double took = Seconds(start);
    received = got.load();
    close(rx);
    close(tx);
    return took;
}

// At most this many datagrams are in flight, so that neither side drops any: the listen's
// system receive buffer is 64 KiB, about 28 such datagrams on loopback.
constexpr uint32_t kMediaWindow = 16;

void BM_MediaPacketsPerSecond(benchmark::State& state) {
    constexpr uint32_t kSize = 1200;
    constexpr uint32_t kPackets = 20000;
    Pair pair(0);
    const uint16_t id = pair.Open(pair.Udp(), SESSIONTYPE_MEDIA);
    if (!id) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<uint8_t> payload(kSize, 0x5a);
    double sessionSec = 0, rawSec = 0;
    uint64_t delivered = 0, lost = 0, rawLost = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        uint64_t sent = delivered;
        const uint64_t target = delivered + kPackets;
        while (sent < target) {
            // A window that does not move within 200 ms lost a datagram.
            if (!pair.serverEvents.Wait([&](Client& c) { return sent - c.dataPackets < kMediaWindow; },
                                        milliseconds(200)))
                break;
            if (pair.client->Send(id, reinterpret_cast<char*>(payload.data()), kSize) == S_OK) ++sent;
        }
        uint64_t received = 0;
        pair.serverEvents.Wait(
            [&](Client& c) {
                received = c.dataPackets;
                return received >= sent;
            },
            milliseconds(2000));
        sessionSec += Seconds(start);
        lost += sent - received;
        delivered = received;
        uint32_t rawReceived = 0;
        rawSec += RawUdpSeconds(kPackets, kSize, kMediaWindow, rawReceived);
        rawLost += kPackets - rawReceived;
    }
    const double packets = double(kPackets) * double(state.iterations());
    state.counters["session_packets_per_s"] = packets / sessionSec;
    state.counters["raw_udp_packets_per_s"] = packets / rawSec;
    state.counters["ratio_vs_raw_udp"] = rawSec / sessionSec;
    state.counters["lost"] = double(lost);
    state.counters["raw_lost"] = double(rawLost);
}

// 1000 idle media sessions (both ends, on one shared UDP port of the client) against 1000
// UDP sockets of the socket layer, counting what operator new holds (the pools of sessions,
// queues and sockets all come from it).
void BM_IdleSessionMemory(benchmark::State& state) {
    constexpr int kSessions = 1000;
    for (auto _ : state) {
        Pair pair(0);
        const uint32_t shared = pair.client->AddUdpListen2(Loopback(), FreePort(SOCK_DGRAM), 0);
        // One session first, so the pools, the ping cache and the threads exist already.
        pair.Open(pair.Udp(), SESSIONTYPE_MEDIA, shared);
        std::this_thread::sleep_for(milliseconds(200));
        const int64_t before = HeapInUse();
        int opened = 0;
        for (int i = 0; i < kSessions; ++i) opened += pair.Open(pair.Udp(), SESSIONTYPE_MEDIA, shared) != 0;
        pair.serverEvents.Wait([&](Client& c) { return c.accepted.size() >= size_t(kSessions) + 1; });
        // The connectors have ended and been let go; the sessions are idle.
        std::this_thread::sleep_for(milliseconds(600));
        const int64_t after = HeapInUse();
        if (opened != kSessions) {
            state.SkipWithError("sessions failed");
            return;
        }

        WBASE_NOTIFY none = WBASELIB::MakeFunctionNotify(nullptr, 0, 0);
        std::vector<uint32_t> socks;
        const int64_t socketsBefore = HeapInUse();
        for (int i = 0; i < kSessions; ++i) {
            const uint32_t s =
                pair.services.network()->UDP_Create(Loopback(), FreePort(SOCK_DGRAM), &none, 0);
            if (s) socks.push_back(s);
        }
        const int64_t socketsAfter = HeapInUse();
        for (uint32_t s : socks) pair.services.network()->UDP_Close(s);

        const double perSession = BytesPerItem(before, after, 2.0 * kSessions);
        const double perSocket = BytesPerItem(socketsBefore, socketsAfter, double(socks.size()));
        state.counters["bytes_per_session"] = perSession;
        state.counters["bytes_per_udp_socket"] = perSocket;
        state.counters["ratio_vs_udp_socket"] = perSocket > 0 ? perSession / perSocket : 0;
    }
}

}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_liveBytes += int64_t(malloc_usable_size(p));
    return p;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    if (p) g_liveBytes += int64_t(malloc_usable_size(p));
    return p;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    if (!p) return;
    g_liveBytes -= int64_t(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}

BENCHMARK(BM_ControlSessionThroughput)
    ->Args({65528, 0})
    ->Args({65528, 1})
    ->Args({8192, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_MediaPacketsPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IdleSessionMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
