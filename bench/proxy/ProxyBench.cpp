// Handshake time of each proxy tunnel next to a direct loopback connect to the same echo
// server, and the ping service's round-trip times next to iputils ping on the same address
// (the kernel on 127.0.0.1, and a replier that waits 20 ms inside a private namespace).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "PingTestSupport.h"
#include "ProxyTestSupport.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/wnetwork/Ping.h"
#include "keystone/wnetwork/ProxyChannel.h"
#include "keystone/wnetwork/WNetwork.h"
#include "support/LoopbackControl.h"

namespace {

using Clock = std::chrono::steady_clock;
using proxytest::Daemon;
using proxytest::Proxies;

// Returns double seconds on the steady clock, so wall clock adjustments cannot distort a measured
// span.
double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The target of every connection: accepts and closes at once, on a thread of its own, so the
// measurement is the handshake and not the target.
class Acceptor {
public:
    // The port in the address is left at 0, so the kernel picks a free one and getsockname reads
    // it back into port_. If bind, listen or getsockname fails, port_ stays 0.
    Acceptor() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 512) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            // The 50 ms poll timeout lets the loop look at stop_ regularly even when nobody
            // connects; a blocking accept could keep the destructor's join waiting for good.
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 50) != 1) continue;
                int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) close(c);
            }
        });
    }
    // The order matters: the thread uses fd_ until it has been joined, so the descriptor is closed
    // only afterwards. The join takes about one poll timeout, 50 ms, at most when no connection is
    // pending.
    ~Acceptor() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One row of the handshake table. `proxy` is a pointer to member, so the table can be built
// without a Proxies object; BM_Handshake applies it to the shared instance. `open` returns the
// connected socket, which the caller closes, or a negative value on failure.
struct Kind {
    const char* name;
    Daemon Proxies::*proxy;
    std::function<int(uint16_t proxyPort, uint16_t target)> open;
};

// The benchmark argument is an index into this table, so the order of the rows decides which
// argument runs which tunnel. The two plain SOCKS rows share one daemon.
const Kind kKinds[] = {
    {"socks4", &Proxies::danteOpen,
     [](uint16_t p, uint16_t t) { return Sock4CreateProxyChannel("127.0.0.1", p, "127.0.0.1", t); }},
    {"socks5", &Proxies::danteOpen,
     [](uint16_t p, uint16_t t) {
         return Sock5CreateTcpProxyChannel("127.0.0.1", p, "", "", "127.0.0.1", t);
     }},
    {"socks5_password", &Proxies::danteAuth,
     [](uint16_t p, uint16_t t) {
         return Sock5CreateTcpProxyChannel("127.0.0.1", p, proxytest::kSocksUser, proxytest::kSocksPassword,
                                           "127.0.0.1", t);
     }},
    {"http_tinyproxy", &Proxies::tinyOpen,
     [](uint16_t p, uint16_t t) {
         // Passed because the call takes it; the benchmark does not read it afterwards and judges
         // success by the returned descriptor alone.
         uint32_t s = 0;
         return HttpCreateProxyChannel("127.0.0.1", p, "", "", "127.0.0.1", t, s);
     }},
    {"http_squid", &Proxies::squidOpen,
     [](uint16_t p, uint16_t t) {
         uint32_t s = 0;
         return HttpCreateProxyChannel("127.0.0.1", p, "", "", "127.0.0.1", t, s);
     }},
    {"http_squid_basic", &Proxies::squidBasic,
     [](uint16_t p, uint16_t t) {
         uint32_t s = 0;
         return HttpCreateProxyChannel("127.0.0.1", p, proxytest::kHttpUser, proxytest::kHttpPassword,
                                       "127.0.0.1", t, s);
     }},
    {"http_ntlm", &Proxies::ntlm,
     [](uint16_t p, uint16_t t) {
         uint32_t s = 0;
         return HttpCreateProxyChannel("127.0.0.1", p, proxytest::kHttpUser, proxytest::kHttpPassword,
                                       "127.0.0.1", t, s);
     }},
};

// One tunnel opened and closed per iteration, next to one direct connect to the same server.
void BM_Handshake(benchmark::State& state) {
    const Kind& kind = kKinds[state.range(0)];
    Proxies& proxies = Proxies::Get();
    const Daemon& d = proxies.*(kind.proxy);
    // A non-empty missing() skips every kind, even one whose own daemon is up.
    if (!proxies.missing().empty() || !d.up) {
        state.SkipWithError((d.name + " is not running").c_str());
        return;
    }
    state.SetLabel(kind.name);
    // Created before the timed loop, so starting its thread and finding its port do not count
    // towards any handshake.
    Acceptor target;
    double proxySec = 0;
    double directSec = 0;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        int fd = kind.open(d.port, target.port());
        // The clock is read before close, so only opening the tunnel is counted. The framework's
        // own time per iteration spans both connects and both closes; the separate figures are in
        // the counters.
        proxySec += Seconds(t);
        if (fd < 0) {
            state.SkipWithError("handshake failed");
            return;
        }
        close(fd);
        t = Clock::now();
        fd = kvtest::connectLoopback(target.port());
        directSec += Seconds(t);
        if (fd >= 0) close(fd);
    }
    // Both sums cover the same number of iterations, so n cancels out of the ratio. With 0.030 s
    // through the proxy and 0.002 s direct over 10 iterations, the counters show 3 ms, 0.2 ms and
    // a ratio of 15.
    const double n = double(state.iterations());
    state.counters["proxy_ms"] = proxySec * 1000 / n;
    state.counters["direct_ms"] = directSec * 1000 / n;
    state.counters["ratio_vs_direct"] = proxySec / directSec;
}
// The range follows the table: seven rows give the arguments 0 to 6, and an added row is measured
// without a change here.
BENCHMARK(BM_Handshake)
    ->DenseRange(0, static_cast<int>(sizeof kKinds / sizeof kKinds[0]) - 1)
    ->Unit(benchmark::kMillisecond);

// The average round-trip time iputils ping reports for three requests, in ms; -1 on failure.
double IputilsAverage(const char* address) {
    const std::string ping = kvtest::findProgram("ping");
    if (ping.empty()) return -1;
    kvtest::TempDir dir;
    const std::string out = dir.file("ping.out");
    {
        // The inner block ends the process object's life before the output file is read. Three
        // requests 0.2 s apart normally finish in under a second; the polling gives up after 500
        // waits of 10 ms, about 5 s.
        kvtest::PeerProcess p({ping, "-n", "-q", "-c", "3", "-i", "0.2", "-W", "2", address}, out);
        for (int i = 0; i < 500 && p.running(); ++i) usleep(10000);
    }
    std::ifstream in(out);
    std::string line;
    for (int i = 0; i < 100 && std::getline(in, line); ++i) {
        // "rtt min/avg/max/mdev = 0.031/0.042/0.051/0.008 ms"
        const size_t eq = line.find(" = ");
        // Both tests are needed: the prefix picks the summary line, and the position of " = "
        // tells where the numbers start.
        if (line.rfind("rtt ", 0) != 0 || eq == std::string::npos) continue;
        // The minimum is parsed only to reach the second number. For the line shown above, mn
        // becomes 0.031 and 0.042 is returned.
        double mn = 0, avg = 0;
        if (std::sscanf(line.c_str() + eq + 3, "%lf/%lf", &mn, &avg) == 2) return avg;
    }
    return -1;
}

// The ping service's average of one burst, in ms; -1 when no reply came.
double ServiceAverage(WNET_NETWORK::CPing& ping, uint32_t ip) {
    // The notification takes a plain function, so the address of `flag` travels as the user value
    // and Deliver casts it back. The counter is atomic because it may be raised on another thread
    // while waitFor reads it.
    struct Flag {
        std::atomic<int> n{0};
        static int Deliver(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
            reinterpret_cast<Flag*>(user)->n++;
            return 1;
        }
    } flag;
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Flag::Deliver, 0, reinterpret_cast<uint64_t>(&flag));
    if (ping.Ping(ip, &notify) != 0) return -1;
    // Waits for the first notification only, for up to 3 s.
    if (!kvtest::waitFor([&] { return flag.n.load() > 0; }, std::chrono::seconds(3))) return -1;
    usleep(100000);  // the rest of the burst
    uint32_t mn = 0, mx = 0, avg = 0;
    ping.GetPingResult(ip, &mn, &mx, &avg);
    // The service reports an integer, so a fast reply can give 0. That is a valid average, which
    // is why callers treat only negative values as failure.
    return avg;
}

// An empty `delays` measures against the kernel in the current namespace; otherwise the value goes
// to a replier started inside a private one. Failures are gathered in `error` and reported once,
// after `measure` has returned.
void ComparePings(benchmark::State& state, const std::string& delays) {
    const uint32_t ip = inet_addr("127.0.0.1");
    double ours = 0;
    double theirs = 0;
    std::string error;
    // Holds the whole benchmark loop, so the replier and the ping service are set up once, before
    // the first iteration. Locals go in reverse order: first the service, then the replier, and
    // last the folder that holds its files.
    auto measure = [&] {
        kvtest::TempDir dir;
        std::unique_ptr<kvtest::PeerProcess> replier;
        if (!delays.empty()) {
            replier = std::make_unique<kvtest::PeerProcess>(
                std::vector<std::string>{"/usr/bin/python3",
                                         kvtest::sourceDir() + "/tests/peers/icmp_delay_replier.py",
                                         dir.file("ready"), delays, "600"},
                dir.file("replier.log"));
            // The ready file shows that the replier is up; pinging earlier could lose the first
            // requests and spoil the average.
            if (!kvtest::waitFor([&] { return std::ifstream(dir.file("ready")).good(); },
                                 std::chrono::seconds(10))) {
                error = "replier did not start";
                return;
            }
        }
        WNET_NETWORK::PingTimings timings;
        timings.reuseMs = 0;  // every iteration measures anew
        WNET_NETWORK::CPing ping(timings);
        if (!ping.Start()) {
            error = "no privilege for raw sockets";
            return;
        }
        for (auto _ : state) {
            const double a = ServiceAverage(ping, ip);
            const double b = IputilsAverage("127.0.0.1");
            if (a < 0 || b < 0) {
                error = "no reply";
                return;
            }
            ours += a;
            theirs += b;
        }
    };
    if (delays.empty()) {
        measure();
    } else {
        // A non-empty return is the reason the namespace run failed, and it replaces an error set
        // by `measure`.
        const std::string why = pingtest::RunInQuietNetns(measure);
        if (!why.empty()) error = why;
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double n = double(state.iterations());
    state.counters["service_avg_ms"] = ours / n;
    state.counters["iputils_avg_ms"] = theirs / n;
    // Negative when the service reports less than iputils: 20 ms against 20.4 ms gives -0.4.
    state.counters["difference_ms"] = (ours - theirs) / n;
}

void BM_PingLoopback(benchmark::State& state) {
    ComparePings(state, "");
}
// The count is fixed because each iteration takes a good part of a second: the service's 100 ms
// wait and three iputils requests 0.2 s apart.
BENCHMARK(BM_PingLoopback)->Iterations(5)->Unit(benchmark::kMillisecond);

// A replier that waits 20 ms: the service counts whole milliseconds, iputils microseconds.
void BM_PingDelayed20ms(benchmark::State& state) {
    ComparePings(state, "20");
}
BENCHMARK(BM_PingDelayed20ms)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
