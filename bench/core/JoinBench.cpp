// Join latency on loopback, from Excute to the result 0, against service/servers/meeting_server.py
// with the real session manager on a Qt main loop (p50, p99 over 50 joins; each join is left
// with Cancel before the next one). And the longest time the main loop is kept from running
// during joins, with eight joining processes at once (this one and seven copies of itself),
// against the longest gap of the same loop idle beside them, with the configuration saving on
// the main thread (argument 0, as it did) and on its saver thread (1).
// The baseline, measured in the same run and interleaved with the joins, is the same traffic
// over raw loopback TCP: two connections to a C++ server thread, and on them the same
// request/answer exchanges with the same packet sizes (session request and acknowledgement,
// user login, room lookup and room login on the first; enter room on the second).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/joinpeer/JoinRig.h"
#include "platform/MainThreadPost.h"
#include "platform/qt/QtMainThreadPost.h"
#include "support/TestSupport.h"

#include "../support/BenchSupport.h"

namespace {

constexpr int kJoins = 50;
constexpr auto kJoinLimit = std::chrono::seconds(10);
// Session packet headers: 5 bytes, and 2 more for the sequence number of control data.
constexpr size_t kDataHeader = 7;
constexpr size_t kSessionHandshake = 10;
// Longest wait of the raw peers for one read.
constexpr int kRawWaitMs = 3000;

struct Exchange {
    uint32_t request, answer;
};
using Connection = std::vector<Exchange>;

bool readExactly(int fd, char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kRawWaitMs) != 1) return false;
        const ssize_t r = recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// Answers each request with as many bytes as the request's first 4 bytes ask for; the
// request's length is in its next 4.
class RawServer {
public:
    RawServer() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listen_, 16);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        close(listen_);
    }
    uint16_t port() const { return port_; }

private:
    void run() {
        std::vector<char> buffer(70000);
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) continue;
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            uint32_t head[2];
            while (!stop_ && readExactly(fd, reinterpret_cast<char*>(head), sizeof head)) {
                if (head[1] < sizeof head || head[1] > buffer.size() || head[0] > buffer.size()) break;
                if (!readExactly(fd, buffer.data(), head[1] - sizeof head)) break;
                if (send(fd, buffer.data(), head[0], MSG_NOSIGNAL) != ssize_t(head[0])) break;
            }
            close(fd);
        }
    }
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One join's traffic over raw TCP; false when the server did not answer.
bool rawJoin(uint16_t port, const std::vector<Connection>& connections) {
    std::vector<char> buffer(70000, 'x');
    for (const Connection& c : connections) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        for (const Exchange& e : c) {
            if (!ok) break;
            const uint32_t head[2] = {e.answer, std::max<uint32_t>(e.request, sizeof head)};
            std::memcpy(buffer.data(), head, sizeof head);
            ok = send(fd, buffer.data(), head[1], MSG_NOSIGNAL) == ssize_t(head[1]) &&
                 readExactly(fd, buffer.data(), e.answer);
        }
        close(fd);
        if (!ok) return false;
    }
    return true;
}

// The exchanges of one join as the server recorded them: each message received and the
// messages sent before the next one arrived, per session.
std::vector<Connection> joinTraffic(const std::vector<joinpeer::ServerEvent>& events) {
    std::vector<Connection> out;
    std::vector<int> sessions;
    for (const joinpeer::ServerEvent& e : events) {
        if (e.event == "open") {
            sessions.push_back(e.session);
            out.push_back({{uint32_t(kSessionHandshake), uint32_t(kSessionHandshake)}});
        }
        const auto at = std::find(sessions.begin(), sessions.end(), e.session);
        if (at == sessions.end()) continue;
        Connection& c = out[size_t(at - sessions.begin())];
        if (e.event == "recv") c.push_back({uint32_t(kDataHeader + e.hex.size() / 2), 0});
        if (e.event == "sent" && !c.empty()) c.back().answer += uint32_t(kDataHeader + e.hex.size() / 2);
    }
    for (Connection& c : out)  // messages the server only took (the logouts) are not part of the join
        c.erase(std::remove_if(c.begin(), c.end(), [](const Exchange& e) { return e.answer == 0; }), c.end());
    return out;
}

void BM_JoinLatencyOnLoopback(benchmark::State& state) {
    joinpeer::MeetingServer server;
    RawServer raw;
    if (!server.ready()) {
        state.SkipWithError("meeting server did not start");
        return;
    }
    joinpeer::JoinClient client(server.frontLink());
    if (!client.initialised()) {
        state.SkipWithError("client did not initialise");
        return;
    }
    auto joinOnce = [&]() -> double {
        const int before = client.notify().results;
        const auto start = kvbench::Clock::now();
        if (!client.join()) return -1;
        if (!joinpeer::JoinClient::spinUntil([&] { return client.notify().results > before; }, kJoinLimit))
            return -1;
        const double us = kvbench::secondsSince(start) * 1e6;
        client.action().Cancel();
        return client.notify().log.back() == "result 0,4" ? us : -1;
    };
    // A first join shows the traffic the baseline repeats.
    if (joinOnce() < 0) {
        state.SkipWithError("warm-up join failed");
        return;
    }
    const std::vector<Connection> traffic = joinTraffic(server.events());
    std::vector<double> joins, raws;
    for (auto _ : state) {
        for (int i = 0; i < kJoins; ++i) {
            const double us = joinOnce();
            if (us < 0) {
                state.SkipWithError("join failed");
                return;
            }
            joins.push_back(us);
            const auto start = kvbench::Clock::now();
            if (!rawJoin(raw.port(), traffic)) {
                state.SkipWithError("raw baseline failed");
                return;
            }
            raws.push_back(kvbench::secondsSince(start) * 1e6);
        }
    }
    const kvbench::Percentiles j = kvbench::reportPercentiles(state, "join", joins, "us");
    const kvbench::Percentiles r = kvbench::reportPercentiles(state, "rawtcp", raws, "us");
    state.counters["ratio_p50"] = kvbench::ratioOrZero(j.p50, r.p50);
    state.counters["ratio_p99"] = kvbench::ratioOrZero(j.p99, r.p99);
    state.counters["exchanges"] = double(traffic.size() > 1 ? traffic[0].size() + traffic[1].size() : 0);
}
BENCHMARK(BM_JoinLatencyOnLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Joining processes at once, this one included, and the joins each measures.
constexpr int kGapProcesses = 8;
constexpr int kGapJoins = 20;
// One frame of a 60 Hz display.
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr const char* kGapChildFlag = "--join-gap-child";

struct GapResult {
    double joinMs = 0;  // longest loop gap during the joins
    double idleMs = 0;  // longest loop gap of the idle loop before them
    int joins = 0;
    int saves = 0;  // files replaced during the joins
};

// The front server's room lookup answered with verify mode 2; the other answers are the
// built-in ones of a successful join.
const char* const kNumberPasswordRoom = R"({"rules": [{"server": "front", "on": 30004, "do": [{"send":
  "<cmd id=\"30005\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><RoomID val=\"4001\" /><UserRight val=\"3\" /><RoomVerifyMode val=\"2\" /><RoomUserID val=\"77\" /><RoomSrvNodeID val=\"srv\" /><Token val=\"tok\" /><Server><SrvAddr val=\"{room_addr}\" /><SrvName val=\"R1\" /></Server></cmd>"}]}]})";

// One process's part: joins with the watch running, then the watch on the idle loop for as
// long again.
bool measureGaps(bool saveInBackground, GapResult& r) {
    // A room that takes its own number as the password: the client stores its login settings
    // on every join, as it does for such rooms.
    joinpeer::MeetingServer server(kNumberPasswordRoom);
    if (!server.ready()) return false;
    joinpeer::JoinSetup setup;
    setup.saveInBackground = saveInBackground;
    joinpeer::JoinClient client(server.frontLink(), setup);
    if (!client.initialised()) return false;
    auto joinOnce = [&]() {
        const int before = client.notify().results;
        if (!client.join()) return false;
        if (!joinpeer::JoinClient::spinUntil([&] { return client.notify().results > before; }, kJoinLimit))
            return false;
        client.action().Cancel();
        return client.notify().log.back() == "result 0,4";
    };
    if (!joinOnce()) return false;  // warms threads and pools
    // The watch counts the file replacements too.
    joinpeer::LoopWatch watch;
    const auto start = kvbench::Clock::now();
    for (int i = 0; i < kGapJoins; ++i) {
        if (!joinOnce()) return false;
        ++r.joins;
    }
    // Gaps with a file replacement in them included: those are the ones a save on the main
    // thread makes.
    r.joinMs = std::max(watch.longestGapMs(), watch.longestStoreGapMs());
    const auto took = kvbench::Clock::now() - start;
    watch.reset();
    joinpeer::JoinClient::spinFor(std::chrono::duration_cast<std::chrono::milliseconds>(took));
    client.config().FlushSaves();
    r.idleMs = std::max(watch.longestGapMs(), watch.longestStoreGapMs());
    r.saves = watch.stores();
    return true;
}

void BM_JoinMainLoopGap(benchmark::State& state) {
    const bool background = state.range(0) != 0;
    GapResult worst;
    int processes = 0, joins = 0, saves = 0;
    for (auto _ : state) {
        kvtest::TempDir dir;
        std::vector<std::unique_ptr<kvtest::PeerProcess>> children;
        for (int i = 1; i < kGapProcesses; ++i)
            children.push_back(std::make_unique<kvtest::PeerProcess>(
                std::vector<std::string>{"/proc/self/exe", kGapChildFlag, background ? "1" : "0"},
                dir.file("child" + std::to_string(i))));
        GapResult own;
        const bool ok = measureGaps(background, own);
        std::vector<GapResult> all;
        if (ok) all.push_back(own);
        for (size_t i = 0; i < children.size(); ++i) {
            for (int tries = 0; tries < 6000 && children[i]->running(); ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));  // waits for the child's end
            children[i]->stop();
            // The child's line among what its libraries print.
            std::ifstream in(dir.file("child" + std::to_string(i + 1)));
            std::string line;
            while (std::getline(in, line)) {
                GapResult r;
                if (std::sscanf(line.c_str(), "gap %lf %lf %d %d", &r.joinMs, &r.idleMs, &r.joins, &r.saves) == 4) {
                    all.push_back(r);
                    break;
                }
            }
        }
        if (all.size() != size_t(kGapProcesses)) {
            state.SkipWithError("a joining process failed");
            return;
        }
        for (const GapResult& r : all) {
            worst.joinMs = std::max(worst.joinMs, r.joinMs);
            worst.idleMs = std::max(worst.idleMs, r.idleMs);
            joins += r.joins;
            saves += r.saves;
        }
        processes += int(all.size());
    }
    state.counters["longest_gap_ms"] = worst.joinMs;
    state.counters["idle_longest_gap_ms"] = worst.idleMs;
    state.counters["ratio_vs_idle"] = kvbench::ratioOrZero(worst.joinMs, worst.idleMs);
    state.counters["frame_ms"] = kFrameMs;
    state.counters["processes"] = processes;
    state.counters["saves_per_join"] = joins ? double(saves) / joins : 0;
}
BENCHMARK(BM_JoinMainLoopGap)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A copy started by BM_JoinMainLoopGap: its measurement on standard output.
int runGapChild(bool background) {
    GapResult r;
    if (!measureGaps(background, r)) return 1;
    std::printf("gap %f %f %d %d\n", r.joinMs, r.idleMs, r.joins, r.saves);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    int result = 0;
    if (argc == 3 && std::strcmp(argv[1], kGapChildFlag) == 0) {
        result = runGapChild(std::strcmp(argv[2], "1") == 0);
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    platform::setMainThreadPost(nullptr);
    return result;
}
