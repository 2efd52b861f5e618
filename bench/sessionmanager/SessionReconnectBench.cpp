// Reconnection of a control session with 1 MiB in flight: the session runs through a socat
// relay; the relay is frozen while 1 MiB is sent, killed, and a new relay restores the path.
// Reported: time from the path coming back to 4102 and to the last byte delivered, and the
// data bytes resent (read from the new relay's dump), against a fresh raw loopback TCP
// connection moving the same 1 MiB and answering, measured in the same iteration (the ratio
// is raw time over session time, of the medians).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "../support/BenchSupport.h"
#include "../support/BenchNet.h"
#include "BenchServices.h"
#include "BenchSessions.h"

using namespace SESSIONMGR;
using kvbench::Client;
using kvbench::Clock;
using kvbench::Manager;

namespace {

using std::chrono::milliseconds;

constexpr uint16_t kApp = 0x0102;
constexpr uint32_t kInFlight = 1u << 20;
constexpr uint32_t kChunk = 32768;
// The session's own parameter for its acknowledgement-buffer limit, raised so the whole
// 1 MiB may wait unacknowledged.
constexpr int kParamAckBufferLimit = 4098;

using kvbench::Loopback;

uint16_t FreePort() {
    return kvbench::FreeLoopbackPort();
}

// A socket whose local end is 127.0.0.1:`port` is in one of `states` (the kernel's two-digit
// codes: "0A" listening, "01" established).
bool LocalSocketIn(uint16_t port, std::initializer_list<const char*> states) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    char want[32];
    std::snprintf(want, sizeof want, " 0100007F:%04X ", unsigned(port));
    while (std::getline(in, line)) {
        // "sl: local remote st ...": the local address is the first after the slot number.
        const size_t at = line.find(want);
        if (at == std::string::npos || at > line.find(':') + 2) continue;
        for (const char* st : states)
            if (line.find(std::string(" ") + st + " ") != std::string::npos) return true;
    }
    return false;
}

bool Listening(uint16_t port) {
    return LocalSocketIn(port, {"0A"});
}

template <class P>
bool WaitFor(P pred, milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return pred();
}

// One socat process relaying one connection, its client-to-server bytes dumped to a file.
class Relay {
public:
    Relay(uint16_t listenPort, uint16_t targetPort, std::string dump)
        : port_(listenPort), dump_(std::move(dump)) {
        const std::string listen = "TCP4-LISTEN:" + std::to_string(listenPort) + ",bind=127.0.0.1,reuseaddr";
        const std::string target = "TCP4:127.0.0.1:" + std::to_string(targetPort);
        std::vector<std::string> args = {"/usr/bin/socat", "-r", dump_, listen, target};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // socat takes one connection and stops listening then: a reconnector that tries every
        // few milliseconds may be through before the first look, so a connection to the port
        // counts as ready too.
        ready_ = pid_ > 0 && WaitFor([&] { return LocalSocketIn(listenPort, {"0A", "01"}); },
                                     milliseconds(5000));
    }
    ~Relay() { Kill(); }
    bool ready() const { return ready_; }
    // Returns once the process is stopped.
    void Freeze() {
        if (pid_ <= 0) return;
        kill(pid_, SIGSTOP);
        WaitFor([&] { return State() == 'T'; }, milliseconds(5000));
    }
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        WaitFor([&] { return !Listening(port_); }, milliseconds(2000));
    }
    // Payload bytes of the SessionData packets (size | dst | type | seq | payload) it carried.
    uint64_t DataPayloadBytes() const {
        std::ifstream in(dump_, std::ios::binary);
        std::vector<uint8_t> s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint64_t bytes = 0;
        for (size_t at = 0; at + 5 <= s.size();) {
            const size_t size = size_t(s[at]) << 8 | s[at + 1];
            if (size < 5 || at + size > s.size()) break;
            if ((s[at + 4] >> 4) == 0 && size >= 7) bytes += size - 7;
            at += size;
        }
        return bytes;
    }

private:
    char State() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    }
    uint16_t port_;
    std::string dump_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// The baseline: a fresh loopback TCP connection that carries 1 MiB and a 10-byte answer.
double RawConnectExchangeSeconds() {
    uint16_t port = 0;
    int listener = kvbench::BoundLoopback(SOCK_STREAM, 1, port);
    sockaddr_in a = kvbench::LoopbackAddress(port);
    const auto start = Clock::now();
    std::thread server([&] {
        int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::vector<uint8_t> in(1 << 16);
        uint64_t got = 0;
        while (got < kInFlight) {
            const ssize_t n = recv(conn, in.data(), in.size(), 0);
            if (n <= 0) break;
            got += uint64_t(n);
        }
        send(conn, in.data(), 10, MSG_NOSIGNAL);
        close(conn);
    });
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<uint8_t> out(kChunk, 0x5a);
    for (uint64_t sent = 0; sent < kInFlight;) {
        const ssize_t w = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (w <= 0) break;
        sent += uint64_t(w);
    }
    uint8_t answer[10];
    recv(fd, answer, sizeof answer, MSG_WAITALL);
    const double took = kvbench::secondsSince(start);
    server.join();
    close(fd);
    close(listener);
    return took;
}

void BM_ReconnectWithOneMegabyteInFlight(benchmark::State& state) {
    if (access("/usr/bin/socat", X_OK) != 0) {
        state.SkipWithError("needs socat");
        return;
    }
    BenchServices services(100);
    SessionManagerSettings s;
    // Tries follow each other closely, so the time measured is the reconnection's own.
    s.connect.reconnectPauseMs = 10;
    s.connect.reconnectWaitMs = 10;
    Manager server(&services), client(&services, s);
    Client serverEvents(server.get()), clientEvents(client.get());
    const uint16_t serverPort = FreePort(), relayPort = FreePort();
    server->AddTcpListen2(Loopback(), serverPort, 1);
    WBASE_NOTIFY notify = serverEvents.Notify();
    server->RegisterApplication(kApp, &notify, 1);
    char dir[] = "/tmp/kvbench-reconnect-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    int generation = 0;
    auto relay = std::make_unique<Relay>(relayPort, serverPort, std::string(dir) + "/up0");
    const std::string list = "TCP:127.0.0.1:" + std::to_string(relayPort);
    WBASE_NOTIFY clientNotify = clientEvents.Notify();
    const uint16_t id = client->CreateSession(list.c_str(), SESSIONTYPE_CONTROL, kApp, &clientNotify);
    if (!relay->ready() || !id ||
        !clientEvents.Wait([](Client& c) { return c.events[SESSION_EVENT_CREATED] > 0; })) {
        state.SkipWithError("no session");
        return;
    }
    const uint32_t limit = 4 * kInFlight;
    client->SetSessionParam(id, kParamAckBufferLimit, reinterpret_cast<const char*>(&limit), sizeof limit);
    std::vector<uint8_t> payload(kChunk, 0x5a);
    std::vector<double> toReconnectedMs, toDeliveredMs, rawMs;
    uint64_t delivered = 0, resent = 0;
    for (auto _ : state) {
        relay->Freeze();
        for (uint32_t sent = 0; sent < kInFlight; sent += kChunk)
            if (client->Send(id, reinterpret_cast<char*>(payload.data()), kChunk) != S_OK) {
                state.SkipWithError("send refused");
                return;
            }
        delivered += kInFlight;
        size_t reconnected = 0;
        clientEvents.Wait([&](Client& c) {
            reconnected = c.events[SESSION_EVENT_RECONNECTED];
            return true;
        });
        relay->Kill();
        if (!clientEvents.Wait(
                [&](Client& c) { return c.events[SESSION_EVENT_RECONNECTING] > reconnected; })) {
            state.SkipWithError("no 4101");
            return;
        }
        relay = std::make_unique<Relay>(relayPort, serverPort,
                                        std::string(dir) + "/up" + std::to_string(++generation));
        const auto back = Clock::now();
        if (!relay->ready() || !clientEvents.Wait([&](Client& c) {
                return c.events[SESSION_EVENT_RECONNECTED] > reconnected;
            })) {
            state.SkipWithError("no 4102");
            return;
        }
        const double reconnectedMs = kvbench::secondsSince(back) * 1000;
        if (!serverEvents.Wait([&](Client& c) { return c.dataBytes >= delivered; })) {
            state.SkipWithError("data lost");
            return;
        }
        const double took = kvbench::secondsSince(back);
        toReconnectedMs.push_back(reconnectedMs);
        toDeliveredMs.push_back(took * 1000);
        resent += relay->DataPayloadBytes();
        rawMs.push_back(RawConnectExchangeSeconds() * 1000);
    }
    relay.reset();
    for (int g = 0; g <= generation; ++g) std::remove((std::string(dir) + "/up" + std::to_string(g)).c_str());
    rmdir(dir);
    kvbench::reportPercentiles(state, "back_to_4102", toReconnectedMs, "ms");
    const kvbench::Percentiles toDelivered =
        kvbench::reportPercentiles(state, "back_to_delivered", toDeliveredMs, "ms");
    const kvbench::Percentiles raw = kvbench::reportPercentiles(state, "raw_connect_exchange", rawMs, "ms");
    state.counters["resent_bytes_per_reconnect"] = double(resent) / double(state.iterations());
    state.counters["in_flight_bytes"] = kInFlight;
    // Medians, so one slow iteration of either side does not decide the ratio.
    state.counters["ratio_vs_raw_connect_exchange"] = kvbench::ratioOrZero(raw.p50, toDelivered.p50);
}

}  // namespace

BENCHMARK(BM_ReconnectWithOneMegabyteInFlight)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
