// Session packets written and cut from a stream per second, against memcpy of the same bytes;
// and the time to open a session (parse, measure, sort, connect, SessionReq/SessionAck) with
// 1, 5 and 20 candidates, against a plain loopback TCP connect with the same two packets.
// Both measurements of a row run in the same iteration and are reported as a ratio.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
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

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/SessionConnector.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"
#include "keystone/sessionmanager/TcpPacketReader.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "BenchServices.h"

using namespace SESSIONMGR;

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time on the steady clock, which does not jump when the system time is set, so a
// difference is never negative.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Packets per timed batch, so that clock reads stay small next to the work.
constexpr int kPacketBatch = 2000;


// Stands where a session would receive its packets and only counts them, so the timed loop holds
// the reader's work and almost nothing else. The count is compared with the number written once
// the loop ends.
class CountingCallback final : public ITcpPacketCallback {
public:
    bool OnTcpPacket(uint16_t, WNET_EVENT*, IWBuffer*, uint64_t) override {
        ++packets;
        return true;
    }
    uint64_t packets = 0;
};

// Arguments: payload bytes, security type.
void BM_PacketsWriteAndParse(benchmark::State& state) {
    const uint32_t payloadSize = uint32_t(state.range(0));
    ISessionSecurity* security = CSessionSecurityFacroty::CreateSecurity(uint8_t(state.range(1)));
    CMemoryAllocator pool(nullptr, nullptr);
    pool.Init2(128, 0x800000, 10);
    // The writer only builds here; nothing is sent.
    CFWNetwork network(nullptr);
    CMsgWriter writer;
    writer.Init(&network, &pool);
    CountingCallback counter;
    CTcpPacketReader reader;
    reader.Init(&pool, &counter);
    std::vector<uint8_t> payload(payloadSize, 0x5a);
    const uint32_t packetSize = kSessionSequencedHeaderSize + payloadSize;
    std::vector<uint8_t> stage(packetSize), sink(packetSize);

    double sessionSec = 0, memcpySec = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The index doubles as the number passed to the writer. It runs from 0 to 1999 in each
        // batch, so the cast to 16 bits loses nothing.
        for (int i = 0; i < kPacketBatch; ++i) {
            IWBuffer* packet =
                writer.MakeSessionData(1, uint16_t(i), security, 0, payload.data(), payloadSize);
            uint8_t* bytes = nullptr;
            packet->GetBuffer(&bytes);
            // The event points straight into the packet's own buffer and spans one whole packet,
            // so what the writer built reaches the reader without a copy made here.
            WNET_EVENT event{};
            event.sockId = 1;
            event.data = bytes;
            event.dataLen = packetSize;
            reader.Process(&event, 1);
            // Released only after Process has returned, because the event's data pointer refers to
            // this buffer.
            packet->Release();
        }
        sessionSec += Seconds(t0);
        auto t1 = Clock::now();
        for (int i = 0; i < kPacketBatch; ++i) {
            // The baseline copies twice: the payload to its place behind the header space, then
            // header space and payload together to a second buffer. The header bytes are never
            // filled in, so this is the cost of moving the bytes alone.
            std::memcpy(stage.data() + kSessionSequencedHeaderSize, payload.data(), payloadSize);
            std::memcpy(sink.data(), stage.data(), packetSize);
            // Without this the compiler could see that the copies are never read and drop them,
            // leaving an empty loop to compare with.
            benchmark::DoNotOptimize(sink.data());
        }
        memcpySec += Seconds(t1);
    }
    const double packets = double(kPacketBatch) * double(state.iterations());
    // Each packet written must come back through the callback exactly once: 3 iterations need 3 *
    // 2000 = 6000 calls. Any other count turns the row into an error instead of reporting a rate
    // for lost packets.
    if (counter.packets != uint64_t(packets)) state.SkipWithError("packets lost");
    state.counters["session_packets_per_s"] = packets / sessionSec;
    state.counters["memcpy_packets_per_s"] = packets / memcpySec;
    // Both sides handled the same number of packets, so the inverted times give the ratio of the
    // rates: 0.1 s of memcpy against 0.4 s of session work is 0.25.
    state.counters["ratio_vs_memcpy"] = memcpySec / sessionSec;
    reader.Release();
    writer.Release();
}

// N servers on 127.0.0.1 .. 127.0.0.N, each answering SessionPing over UDP and SessionReq
// over TCP on the same port, all served by one thread.
class Servers {
public:
    explicit Servers(int n) {
        for (int i = 0; i < n; ++i) {
            const std::string host = "127.0.0." + std::to_string(i + 1);
            // The kernel picks the port for the UDP socket, and that number may already be taken
            // for TCP. Both sockets are then closed and a new port is tried, up to 50 times.
            for (int tries = 0; tries < 50; ++tries) {
                int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = inet_addr(host.c_str());
                socklen_t len = sizeof a;
                bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
                // Bound with port 0, so the chosen port is known only now. It is written back into
                // the address that the TCP bind below uses.
                getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
                int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                int one = 1;
                setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                if (bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(tcp, 64) == 0) {
                    udp_.push_back(udp);
                    listen_.push_back(tcp);
                    list_ += (list_.empty() ? "" : ";") + std::string("TCP:") + host + ":" +
                             std::to_string(ntohs(a.sin_port));
                    addresses_.push_back(a);
                    break;
                }
                close(udp);
                close(tcp);
            }
        }
        // Started last, because Serve reads the descriptor vectors without a lock and they must
        // not change from here on.
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread is joined before any descriptor is closed; otherwise it could poll a closed
    // number, or one already reused elsewhere. The join may take one poll timeout, 20 ms.
    ~Servers() {
        run_ = false;
        thread_.join();
        for (int fd : udp_) close(fd);
        for (int fd : listen_) close(fd);
    }
    const std::string& list() const { return list_; }
    const sockaddr_in& first() const { return addresses_.front(); }

private:
    // The poll set is rebuilt every round in a fixed order: UDP sockets, listeners, connections.
    // The index alone tells the kind: with 5 servers, 0 to 4 are UDP, 5 to 9 are listeners and 10
    // onwards are connections.
    void Serve() {
        std::vector<int> conns;
        while (run_) {
            std::vector<pollfd> fds;
            for (int fd : udp_) fds.push_back({fd, POLLIN, 0});
            for (int fd : listen_) fds.push_back({fd, POLLIN, 0});
            for (int fd : conns) fds.push_back({fd, POLLIN, 0});
            // The timeout makes the loop look at run_ even when no traffic arrives.
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            const size_t firstListen = udp_.size(), firstConn = udp_.size() + listen_.size();
            std::vector<int> open;
            for (size_t i = 0; i < fds.size(); ++i) {
                // Hang-ups and errors count as ready, so that recv sees the end of the connection
                // and it gets closed. Ignored, they would make every later poll return at once.
                const bool ready = fds[i].revents & (POLLIN | POLLHUP | POLLERR);
                uint8_t b[64];
                if (i < firstListen) {
                    if (!ready) continue;
                    sockaddr_in from{};
                    socklen_t fl = sizeof from;
                    ssize_t n = recvfrom(fds[i].fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                    // The reply is the ping itself with only byte 4 changed: packet type in the
                    // high four bits, version in the low four. The other 12 bytes go back as they
                    // came.
                    if (n == 13 && (b[4] >> 4) == SESSION_PACKET_PING) {
                        b[4] = uint8_t((SESSION_PACKET_PINGREP << 4) | kSessionVersion);
                        sendto(fds[i].fd, b, 13, 0, reinterpret_cast<sockaddr*>(&from), fl);
                    }
                } else if (i < firstConn) {
                    if (!ready) continue;
                    int c = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0) open.push_back(c);
                } else if (!ready) {
                    // An idle connection must be carried over too, since this list replaces conns
                    // after the round and a descriptor left out would never be polled or closed.
                    open.push_back(fds[i].fd);
                } else {
                    ssize_t n = recv(fds[i].fd, b, sizeof b, 0);
                    if (n <= 0) {
                        close(fds[i].fd);
                        continue;
                    }
                    // Bytes 8 and 9 of the request are copied into the answer as the requester's
                    // id; for the request in RawConnect they are 0x00 0x07.
                    if (n >= 12 && (b[4] >> 4) == SESSION_PACKET_REQ) {
                        // SessionAck: 10 | requester's id | 0x22 | accepted, type 0 | own id 0x0101 | 0
                        uint8_t ack[10] = {0, 10, b[8], b[9], 0x22, 0x00, 0x01, 0x01, 0, 0};
                        send(fds[i].fd, ack, sizeof ack, MSG_NOSIGNAL);
                    }
                    open.push_back(fds[i].fd);
                }
            }
            conns.swap(open);
        }
        for (int fd : conns) close(fd);
    }

    std::vector<int> udp_, listen_;
    std::vector<sockaddr_in> addresses_;
    std::string list_;
    std::atomic<bool> run_{true};
    std::thread thread_;
};

// Turns the connector's callbacks into a blocking wait. A sock of 0 afterwards means failure,
// whether it was reported or the wait ran out.
class Outcome final : public IConnectorNotify {
public:
    void OnSessionConnectSucceed(ServerAddrItem&, ISessionSecurity*, uint8_t, uint16_t, uint32_t socketId,
                                 uint32_t, uint16_t) override {
        std::lock_guard<std::mutex> g(m_);
        sock = socketId;
        done = true;
        cv_.notify_all();
    }
    void OnSessionConnectFailed() override {
        std::lock_guard<std::mutex> g(m_);
        done = true;
        cv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_);
        // The predicate covers a callback that came before the wait began, as well as spurious
        // wake-ups.
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    }
    uint32_t sock = 0;
    bool done = false;

private:
    std::mutex m_;
    std::condition_variable cv_;
};

// A plain loopback TCP connect that sends the SessionReq and reads the SessionAck.
void RawConnect(const sockaddr_in& to) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // Bytes 0 and 1 hold the length, 12. The high four bits of byte 4 must be the type Serve tests
    // for, or no answer comes and the read below blocks.
    const uint8_t req[12] = {0x00, 0x0c, 0x00, 0x00, 0x12, 0x20, 0x01, 0x02, 0x00, 0x07, 0x00, 0x01};
    send(fd, req, sizeof req, MSG_NOSIGNAL);
    uint8_t ack[10];
    size_t got = 0;
    // TCP may deliver the 10 bytes in pieces, say 4 and then 6, so reading goes on until all are
    // there or the connection ends.
    while (got < sizeof ack) {
        ssize_t n = recv(fd, ack + got, sizeof ack - got, 0);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
}

// Argument: candidates. Every session starts without measurements (a fresh shared state), so
// each open measures every candidate first.
void BM_ConnectCandidates(benchmark::State& state) {
    BenchServices services(1000);
    Servers servers(int(state.range(0)));
    double sessionSec = 0, rawSec = 0;
    for (auto _ : state) {
        CGlobalConfig config;
        config.Init(&services);
        std::vector<ServerAddrItem> items;
        // Declared before the connector, like items and config, so that all three outlive it: it
        // is given pointers to them.
        Outcome outcome;
        CSessionConnector connector;
        connector.Init(&config, &outcome);
        auto t0 = Clock::now();
        // The values 0x0102 and 7 also appear in bytes 6 to 9 of RawConnect's request.
        connector.Start(servers.list().c_str(), &items, SESSIONTYPE_CONTROL, 0x0102, 7, 0, 0);
        outcome.Wait();
        sessionSec += Seconds(t0);
        connector.Stop();
        if (!outcome.sock) {
            state.SkipWithError("connect failed");
            break;
        }
        // The socket is closed through the config's network, so this has to come before the config
        // is released.
        config.GetNetwork()->TCP_Close(outcome.sock);
        config.Release();

        auto t1 = Clock::now();
        // The baseline always connects to the first server, so it does the same work for 1, 5 and
        // 20 candidates.
        RawConnect(servers.first());
        rawSec += Seconds(t1);
    }
    const double n = double(state.iterations());
    // Mean per open: 0.010 s over 5 iterations gives 2 ms.
    state.counters["session_open_ms"] = sessionSec / n * 1e3;
    state.counters["raw_tcp_ms"] = rawSec / n * 1e3;
    state.counters["ratio_vs_raw_tcp"] = sessionSec > 0 ? rawSec / sessionSec : 0;
}

}  // namespace

BENCHMARK(BM_PacketsWriteAndParse)->Args({64, 0})->Args({1024, 0})->Args({1024, 1})->Args({16384, 1});
// Real time is used because an open is mostly spent waiting, which CPU time would not show.
BENCHMARK(BM_ConnectCandidates)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK_MAIN();
