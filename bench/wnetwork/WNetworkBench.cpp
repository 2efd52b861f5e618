// Loopback throughput, datagram rate and round-trip time of the socket layer, each against
// plain blocking POSIX sockets moving the same bytes in the same run (reported as a ratio).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchNet.h"
#include "../support/BenchSupport.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/WNetwork.h"

namespace {

using Clock = kvbench::Clock;

double Seconds(Clock::time_point start) {
    return kvbench::secondsSince(start);
}

using kvbench::BoundLoopback;
using kvbench::Loopback;

// Bytes each TCP measurement moves in total, split over its connections.
constexpr size_t kTcpBytes = 32u << 20;
constexpr size_t kSendPiece = 16384;
constexpr int kDatagramSize = 1440;
// Datagrams sent before waiting for all of them, so that none is lost to a full buffer.
constexpr int kDatagramBurst = 32;
constexpr int kDatagramBursts = 300;
constexpr int kPingPongs = 2000;
constexpr size_t kPingSize = 64;

// Wakes the owner thread when the layer reports something.
struct Waker {
    std::mutex m;
    std::condition_variable cv;
    uint64_t events = 0;
    std::atomic<uint64_t> sendComplete{0};

    static int Notify(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<Waker*>(user);
        if (event == WNET_EVENT_TCP_SEND_COMPLETE) self->sendComplete.fetch_add(1);
        {
            std::lock_guard<std::mutex> g(self->m);
            ++self->events;
        }
        self->cv.notify_one();
        return 1;
    }
    WBASE_NOTIFY Target() {
        return WBASELIB::MakeFunctionNotify(&Waker::Notify, 0, reinterpret_cast<uint64_t>(this));
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(1), [&] { return events > 0; });
        events = 0;
    }
};

int Listener(uint16_t& port) {
    return BoundLoopback(SOCK_STREAM, 128, port);
}

int ConnectPosix(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(port);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void SendAll(int fd, size_t bytes) {
    std::vector<char> buf(kSendPiece, 's');
    while (bytes > 0) {
        ssize_t n = send(fd, buf.data(), std::min(bytes, buf.size()), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes -= static_cast<size_t>(n);
    }
}

// Receives from every descriptor until `bytes` arrived in total (poll, then blocking reads).
void ReceiveAll(const std::vector<int>& fds, size_t bytes) {
    std::vector<pollfd> p;
    for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
    std::vector<char> buf(65536);
    size_t got = 0;
    while (got < bytes) {
        if (fds.size() == 1) {
            ssize_t n = recv(fds[0], buf.data(), buf.size(), 0);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
            continue;
        }
        if (poll(p.data(), p.size(), 1000) <= 0) return;
        for (pollfd& e : p) {
            if (!(e.revents & POLLIN)) continue;
            ssize_t n = recv(e.fd, buf.data(), buf.size(), 0);
            if (n > 0) got += static_cast<size_t>(n);
        }
    }
}

// The layer started for one benchmark run.
struct Layer {
    Layer() { WNET_Init(1, 1, 1000, 1000, nullptr); }
    ~Layer() { WNET_Release(); }
};

// Connects `count` layer sockets (ids 256 on, so 63 share the first worker) to a listener of
// the test; the accepted POSIX ends come back in `peers`.
std::vector<uint32_t> ConnectLayer(size_t count, WBASE_NOTIFY* notify, std::vector<int>& peers) {
    uint16_t port = 0;
    int listener = Listener(port);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < count; ++i) {
        ids.push_back(WNET_TCP_Connect(Loopback(), port, 3000, notify, 0));
        peers.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    }
    close(listener);
    return ids;
}

// Pops and frees every queued event of the sockets; the data bytes they carried.
size_t Drain(const std::vector<uint32_t>& ids) {
    size_t bytes = 0;
    for (uint32_t id : ids) {
        while (WNET_EVENT* ev = WNET_TCP_PopupMsg(id, 0)) {
            if (ev->event == WNET_EVENT_TCP_RECV) bytes += ev->dataLen;
            WNET_TCP_FreeMsg(id, ev);
        }
    }
    return bytes;
}

// POSIX senders push kTcpBytes into `connections` sockets; receiving is done by the layer
// (popping its events) and, as the baseline, by POSIX reads.
void BM_TcpReceive(benchmark::State& state) {
    const size_t connections = static_cast<size_t>(state.range(0));
    const size_t perConnection = kTcpBytes / connections;
    const size_t total = perConnection * connections;
    double layerSec = 0, posixSec = 0;
    for (auto _ : state) {
        // A fresh layer each time, so that the sockets get ids 256 on (63 on the first worker).
        Layer layer;
        Waker waker;
        WBASE_NOTIFY target = waker.Target();
        std::vector<int> senders;
        std::vector<uint32_t> ids = ConnectLayer(connections, &target, senders);
        Drain(ids);
        auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int fd : senders) threads.emplace_back(SendAll, fd, perConnection);
        size_t got = 0;
        while (got < total && Seconds(start) < 30) {
            waker.Wait();
            got += Drain(ids);
        }
        layerSec += Seconds(start);
        for (auto& t : threads) t.join();
        for (uint32_t id : ids) WNET_TCP_Close(id);
        for (int fd : senders) close(fd);

        uint16_t port = 0;
        int listener = Listener(port);
        std::vector<int> clients, servers;
        for (size_t i = 0; i < connections; ++i) {
            clients.push_back(ConnectPosix(port));
            servers.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        }
        close(listener);
        start = Clock::now();
        threads.clear();
        for (int fd : clients) threads.emplace_back(SendAll, fd, perConnection);
        ReceiveAll(servers, total);
        posixSec += Seconds(start);
        for (auto& t : threads) t.join();
        for (int fd : clients) close(fd);
        for (int fd : servers) close(fd);
    }
    const double mb = double(total) * double(state.iterations()) / 1e6;
    state.counters["layer_MB_per_s"] = mb / layerSec;
    state.counters["posix_MB_per_s"] = mb / posixSec;
    state.counters["ratio_vs_posix"] = posixSec / layerSec;
}

// The layer sends kTcpBytes on one connection to a POSIX reader, waiting for 0x1002 whenever
// a send answers "would block"; the baseline sends with a blocking POSIX socket.
void BM_TcpSend(benchmark::State& state) {
    double layerSec = 0, posixSec = 0;
    Layer layer;
    std::vector<char> piece(kSendPiece, 'p');
    for (auto _ : state) {
        Waker waker;
        WBASE_NOTIFY target = waker.Target();
        std::vector<int> readers;
        std::vector<uint32_t> ids = ConnectLayer(1, &target, readers);
        auto start = Clock::now();
        std::thread reader(ReceiveAll, std::vector<int>{readers[0]}, kTcpBytes);
        size_t sent = 0;
        while (sent < kTcpBytes && Seconds(start) < 30) {
            uint64_t completes = waker.sendComplete.load();
            uint32_t rc = WNET_TCP_Send(ids[0], piece.data(), static_cast<int>(piece.size()));
            if (rc == WNET_OK) {
                sent += piece.size();
            } else if (rc == WNET_WOULD_BLOCK) {
                while (waker.sendComplete.load() == completes && Seconds(start) < 30) waker.Wait();
            } else {
                break;
            }
            Drain(ids);
        }
        reader.join();
        layerSec += Seconds(start);
        WNET_TCP_Close(ids[0]);
        close(readers[0]);

        uint16_t port = 0;
        int listener = Listener(port);
        int client = ConnectPosix(port);
        int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        start = Clock::now();
        std::thread posixReader(ReceiveAll, std::vector<int>{server}, kTcpBytes);
        SendAll(client, kTcpBytes);
        posixReader.join();
        posixSec += Seconds(start);
        close(client);
        close(server);
    }
    const double mb = double(kTcpBytes) * double(state.iterations()) / 1e6;
    state.counters["layer_MB_per_s"] = mb / layerSec;
    state.counters["posix_MB_per_s"] = mb / posixSec;
    state.counters["ratio_vs_posix"] = posixSec / layerSec;
}

int BoundUdp(uint16_t& port) {
    return BoundLoopback(SOCK_DGRAM, 0, port);
}

uint16_t FreeUdpPort() {
    uint16_t port = 0;
    close(BoundUdp(port));
    return port;
}

// 1440-byte datagrams from one layer socket to another, in bursts that are all received
// before the next goes out (so nothing is lost to a full buffer); the baseline does the
// same with blocking POSIX sockets. Datagrams that never arrived are counted as lost.
void BM_UdpDatagrams(benchmark::State& state) {
    double layerSec = 0, posixSec = 0;
    int64_t lost = 0;
    Layer layer;
    std::vector<char> datagram(kDatagramSize, 'u');
    for (auto _ : state) {
        Waker waker;
        WBASE_NOTIFY target = waker.Target();
        const uint16_t rxPort = FreeUdpPort();
        const uint16_t txPort = FreeUdpPort();
        uint32_t rx = WNET_UDP_Create(Loopback(), rxPort, &target, 0);
        uint32_t tx = WNET_UDP_Create(Loopback(), txPort, &target, 0);
        auto start = Clock::now();
        for (int b = 0; b < kDatagramBursts; ++b) {
            for (int i = 0; i < kDatagramBurst; ++i)
                WNET_UDP_Send(tx, datagram.data(), kDatagramSize, Loopback(), rxPort);
            int got = 0;
            auto burstStart = Clock::now();
            while (got < kDatagramBurst && Seconds(burstStart) < 0.5) {
                waker.Wait();
                while (WNET_EVENT* ev = WNET_UDP_PopupMsg(rx, 0)) {
                    if (ev->event == WNET_EVENT_UDP_RECV) ++got;
                    WNET_UDP_FreeMsg(rx, ev);
                }
            }
            lost += kDatagramBurst - got;
        }
        layerSec += Seconds(start);
        WNET_UDP_Close(rx);
        WNET_UDP_Close(tx);

        uint16_t posixRxPort = 0, posixTxPort = 0;
        int posixRx = BoundUdp(posixRxPort);
        int posixTx = BoundUdp(posixTxPort);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = Loopback();
        to.sin_port = htons(posixRxPort);
        char buf[2048];
        start = Clock::now();
        for (int b = 0; b < kDatagramBursts; ++b) {
            for (int i = 0; i < kDatagramBurst; ++i)
                sendto(posixTx, datagram.data(), kDatagramSize, 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
            for (int i = 0; i < kDatagramBurst; ++i) recv(posixRx, buf, sizeof buf, 0);
        }
        posixSec += Seconds(start);
        close(posixRx);
        close(posixTx);
    }
    const double datagrams = double(kDatagramBurst) * kDatagramBursts * double(state.iterations());
    state.counters["layer_datagrams_per_s"] = datagrams / layerSec;
    state.counters["posix_datagrams_per_s"] = datagrams / posixSec;
    state.counters["ratio_vs_posix"] = posixSec / layerSec;
    state.counters["layer_lost"] = double(lost);
}

// Round trips of 64 bytes to an echoing POSIX thread: from a layer socket (send, wait for the
// event, pop) and, as the baseline, from a blocking POSIX socket.
void BM_TcpPingPong(benchmark::State& state) {
    double layerSec = 0, posixSec = 0;
    Layer layer;
    std::vector<char> ping(kPingSize, 'q');
    auto echo = [](int fd) {
        char buf[kPingSize];
        while (true) {
            size_t got = 0;
            while (got < kPingSize) {
                ssize_t n = recv(fd, buf + got, kPingSize - got, 0);
                if (n <= 0) return;
                got += static_cast<size_t>(n);
            }
            if (send(fd, buf, kPingSize, MSG_NOSIGNAL) != static_cast<ssize_t>(kPingSize)) return;
        }
    };
    for (auto _ : state) {
        Waker waker;
        WBASE_NOTIFY target = waker.Target();
        std::vector<int> peers;
        std::vector<uint32_t> ids = ConnectLayer(1, &target, peers);
        int one = 1;
        setsockopt(peers[0], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread echoThread(echo, peers[0]);
        auto start = Clock::now();
        for (int i = 0; i < kPingPongs; ++i) {
            WNET_TCP_Send(ids[0], ping.data(), static_cast<int>(ping.size()));
            size_t got = 0;
            while (got < kPingSize && Seconds(start) < 30) {
                got += Drain(ids);
                if (got < kPingSize) waker.Wait();
            }
        }
        layerSec += Seconds(start);
        WNET_TCP_Close(ids[0]);
        echoThread.join();
        close(peers[0]);

        uint16_t port = 0;
        int listener = Listener(port);
        int client = ConnectPosix(port);
        int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
        setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread posixEcho(echo, server);
        char buf[kPingSize];
        start = Clock::now();
        for (int i = 0; i < kPingPongs; ++i) {
            send(client, ping.data(), ping.size(), MSG_NOSIGNAL);
            size_t got = 0;
            while (got < kPingSize) {
                ssize_t n = recv(client, buf + got, kPingSize - got, 0);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
        }
        posixSec += Seconds(start);
        close(client);
        posixEcho.join();
        close(server);
    }
    const double trips = double(kPingPongs) * double(state.iterations());
    state.counters["layer_rtt_us"] = layerSec / trips * 1e6;
    state.counters["posix_rtt_us"] = posixSec / trips * 1e6;
    state.counters["ratio_vs_posix"] = posixSec / layerSec;
}

}  // namespace

BENCHMARK(BM_TcpReceive)->Arg(1)->Arg(63)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TcpSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UdpDatagrams)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TcpPingPong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
